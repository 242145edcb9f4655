# Registers a doctest program's cases with CTest in shards of consecutive cases, each shard one
# process running the cases `--first` to `--last` in the program's own order; each case of the
# suite that needs a process of its own (tests/support/own_process.h) is a shard alone.
#
#   krv_add_test_shards(<target> <prefix> [SHARD_SIZE <n>] [TIMEOUT <seconds>])
#
# Shards are named "<prefix>cases <first>-<last>"; a failing shard's output names the failing
# case, and `<program> --test-case=<name>` runs one case alone. Why shards and not one process per
# case: a test process of the sanitizer build spends a second or more starting (the sanitizer's
# globals, the GL driver and its compiler) for cases that mostly run in milliseconds; and cases are
# chosen by their place, never by a name filter, in which CTest's list separator ";" or doctest's
# wildcards would quietly select nothing and report success.
#
# The program lists its cases after every link; the list is written where CTest includes it.

set(KRV_TEST_SHARD_SIZE 10 CACHE STRING "Test cases run by one test process")
set(KRV_WRITE_TEST_SHARDS ${CMAKE_CURRENT_LIST_DIR}/KrvWriteTestShards.cmake)

function(krv_add_test_shards target prefix)
  cmake_parse_arguments(ARG "" "SHARD_SIZE;TIMEOUT" "" ${ARGN})
  if(NOT ARG_SHARD_SIZE)
    set(ARG_SHARD_SIZE ${KRV_TEST_SHARD_SIZE})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(shards_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_shards.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_shards_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND}
              -D PROGRAM=$<TARGET_FILE:${target}>
              -D PREFIX=${prefix}
              -D SHARD_SIZE=${ARG_SHARD_SIZE}
              -D TIMEOUT=${ARG_TIMEOUT}
              -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
              -D OUTPUT=${shards_file}
              -P ${KRV_WRITE_TEST_SHARDS}
      BYPRODUCTS ${shards_file}
      VERBATIM)
  file(WRITE ${include_file}
       "if(EXISTS \"${shards_file}\")\n"
       "  include(\"${shards_file}\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
