# Run after a test program links (see KrvTestShards.cmake): counts its cases and writes one
# CTest test per shard of SHARD_SIZE consecutive cases.
execute_process(COMMAND ${PROGRAM} --list-test-cases --no-colors=true
                WORKING_DIRECTORY ${WORKING_DIRECTORY}
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
string(REGEX MATCH "passing the current filters: ([0-9]+)" counted "${listing}")
if(NOT result EQUAL 0 OR NOT counted)
  message(FATAL_ERROR "${PROGRAM} did not list its test cases (exit ${result}):\n${listing}${errors}")
endif()
set(count ${CMAKE_MATCH_1})

set(content "")
set(first 1)
while(first LESS_EQUAL count)
  math(EXPR last "${first} + ${SHARD_SIZE} - 1")
  if(last GREATER count)
    set(last ${count})
  endif()
  set(name "${PREFIX}cases ${first}-${last}")
  string(APPEND content
         "add_test([==[${name}]==] [==[${PROGRAM}]==] --first=${first} --last=${last})\n"
         "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
         " TIMEOUT ${TIMEOUT})\n")
  math(EXPR first "${last} + 1")
endwhile()
file(WRITE ${OUTPUT} "${content}")
