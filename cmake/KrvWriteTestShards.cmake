# Run after a test program links (see KrvTestShards.cmake): counts its cases and writes one
# CTest test per shard of SHARD_SIZE consecutive cases, and one per case of the suite that must
# run alone in a process (tests/support/own_process.h), which the shards leave out.
set(own_process_suite own_process)

# Sets <out> to the number of the program's cases that pass the filter <filter>.
function(count_cases filter out)
  execute_process(COMMAND ${PROGRAM} --list-test-cases --no-colors=true ${filter}
                  WORKING_DIRECTORY ${WORKING_DIRECTORY}
                  OUTPUT_VARIABLE listing
                  ERROR_VARIABLE errors
                  RESULT_VARIABLE result)
  string(REGEX MATCH "passing the current filters: ([0-9]+)" counted "${listing}")
  if(NOT result EQUAL 0 OR NOT counted)
    message(FATAL_ERROR "${PROGRAM} did not list its test cases (exit ${result}):\n${listing}${errors}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

set(content "")
# Appends a test named <name> that runs the cases <first> to <last> of those passing <filter>.
macro(add_shard name filter first last)
  string(APPEND content
         "add_test([==[${name}]==] [==[${PROGRAM}]==] ${filter} --first=${first} --last=${last})\n"
         "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
         " TIMEOUT ${TIMEOUT})\n")
endmacro()

set(shared_filter "--test-suite-exclude=${own_process_suite}")
count_cases(${shared_filter} count)
set(first 1)
while(first LESS_EQUAL count)
  math(EXPR last "${first} + ${SHARD_SIZE} - 1")
  if(last GREATER count)
    set(last ${count})
  endif()
  add_shard("${PREFIX}cases ${first}-${last}" ${shared_filter} ${first} ${last})
  math(EXPR first "${last} + 1")
endwhile()

set(alone_filter "--test-suite=${own_process_suite}")
count_cases(${alone_filter} alone)
set(case 1)
while(case LESS_EQUAL alone)
  add_shard("${PREFIX}alone ${case}" ${alone_filter} ${case} ${case})
  math(EXPR case "${case} + 1")
endwhile()
file(WRITE ${OUTPUT} "${content}")
