# One static library per subsystem folder, one doctest binary per folder, and the shared
# library that bundles every subsystem.
#
#   krv_subsystem(<folder> [DEPS <targets>...] [TEST_DEPS <targets>...] [SOURCES_DIRS <dirs>...]
#                 [TEST_SHARD_SIZE <cases>] [UNITY_TESTS])
#
# Library sources are every *.cc below the folder except *_test.cc, compiled KRV_LIB_UNITY_BATCH
# at a time (KrvUnity.cmake): the headers a subsystem's sources share are parsed once a batch,
# which took the build's compile time down by more than the batches' loss of parallelism (16
# files to a unit compile about a fifth faster than two units of 8). Like test files, library
# sources keep their file-local names unique across their subsystem. The test binary is built
# from every *_test.cc. Its cases are registered with CTest in shards named "<folder>/cases
# <first>-<last>" (KrvTestShards.cmake) of TEST_SHARD_SIZE cases; a case that
# looks at what happens once a process runs alone instead (tests/support/own_process.h).
# UNITY_TESTS compiles the test files KRV_TEST_UNITY_BATCH at a time (KrvUnity.cmake), so that
# the precompiled header and the headers they share are read once a batch: a batch of 16 compiles
# about a fifth faster than two of 8. Every test file keeps its file-local names (anonymous
# namespaces, static functions, constants, macros) unique across all the test files of its
# program, so that they compile together in any grouping; helpers that two files share live in
# the folder's *_test_support.h headers.

include(KrvTestShards)
include(KrvUnity)

set(KRV_TEST_UNITY_BATCH 16 CACHE STRING
    "Test files per translation unit in folders with UNITY_TESTS (1: one by one)")
set(KRV_LIB_UNITY_BATCH 16 CACHE STRING
    "Library sources of a subsystem per translation unit (1: one by one)")

set_property(GLOBAL PROPERTY KRV_SUBSYSTEM_LIBS "")

# Every test binary reuses one precompiled header of doctest and the standard headers the tests
# use most. Its owner is a tiny program, so that it is compiled with exactly the flags of the test
# programs (position-independent executable code, no per-binary definitions). A build with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON compiles every test file on its own headers alone.
# Test files are half of what a build compiles and cost little at run time, where the work is in
# the libraries: they are compiled without optimisation in both builds (libraries -O1 in the
# sanitizer build, -O3 in the optimised one), which took the optimised build's test files from
# about half of its compile time to under two fifths. The faults that only an optimised build
# shows are in the libraries, which keep their level. The precompiled header's owner gets the
# same option, or the header could not be used.
function(krv_test_compile_options target)
  target_compile_options(${target} PRIVATE -O0)
  # The undefined-behaviour checks of null and misaligned pointers, made at every dereference of an
  # unoptimised test file, took a quarter of its compile time. The engine's own code, where
  # misaligned reads of tile and message buffers could happen, keeps them; in a test file a null
  # dereference still stops the case with AddressSanitizer's report of the fault and its stack.
  if(KRV_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=alignment,null)
  endif()
  # Every shard of test cases runs in a process of its own. Linked as a position-independent
  # executable, a sanitizer test program spent half of its start-up applying some 2.8 million
  # relative relocations; a fixed-address executable has them resolved by the linker.
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

function(krv_test_pch_owner)
  if(TARGET krv_test_pch)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/krv_test_pch.cc)
  file(WRITE ${source} "// Owns the test programs' precompiled header; the test main links it.\n")
  add_executable(krv_test_pch ${source})
  target_link_libraries(krv_test_pch PRIVATE krv_test_main)
  krv_test_compile_options(krv_test_pch)
  target_precompile_headers(krv_test_pch PRIVATE
      <doctest/doctest.h>
      <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring> <functional>
      <limits> <map> <memory> <mutex> <optional> <set> <string> <string_view> <thread>
      <utility> <vector>)
endfunction()

# Every subsystem library reuses one precompiled header of the standard headers the engine
# includes most, owned by a tiny library compiled with exactly the libraries' flags. A source
# whose command line differs in a way the compiler cannot accept (a package's definitions) just
# reads the headers itself. -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without it.
function(krv_lib_pch_owner)
  if(TARGET krv_lib_pch)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/krv_lib_pch.cc)
  file(WRITE ${source} "// Owns the libraries' precompiled header.\n")
  add_library(krv_lib_pch STATIC ${source})
  target_precompile_headers(krv_lib_pch PRIVATE
      <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring> <functional>
      <limits> <map> <memory> <mutex> <optional> <set> <string> <string_view> <unordered_map>
      <utility> <variant> <vector>)
endfunction()

function(krv_subsystem folder)
  cmake_parse_arguments(ARG "UNITY_TESTS" "TEST_SHARD_SIZE" "DEPS;TEST_DEPS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  set(lib krv_${name})

  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cc ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(lib_sources "")
  set(test_sources "")
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_test\\.cc$")
      list(APPEND test_sources ${src})
    elseif(NOT src MATCHES "/testdata/")
      list(APPEND lib_sources ${src})
    endif()
  endforeach()

  if(lib_sources)
    add_library(${lib} STATIC ${lib_sources})
    krv_unity_sources(${lib} ${KRV_LIB_UNITY_BATCH} sources ${lib_sources})
    krv_lib_pch_owner()
    target_precompile_headers(${lib} REUSE_FROM krv_lib_pch)
    target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${lib} PUBLIC ${ARG_DEPS})
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${lib} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KRV_SUBSYSTEM_LIBS ${lib})
  set(KRV_CURRENT_LIB ${lib} PARENT_SCOPE)

  if(KRV_BUILD_TESTS AND test_sources)
    set(tests ${name}_tests)
    add_executable(${tests} ${test_sources})
    target_link_libraries(${tests} PRIVATE ${lib} ${ARG_TEST_DEPS} krv_test_main)
    krv_test_compile_options(${tests})
    if(ARG_UNITY_TESTS)
      krv_unity_sources(${tests} ${KRV_TEST_UNITY_BATCH} tests ${test_sources})
    endif()
    krv_test_pch_owner()
    target_precompile_headers(${tests} REUSE_FROM krv_test_pch)
    if(ARG_TEST_SHARD_SIZE)
      krv_add_test_shards(${tests} "${folder}/" SHARD_SIZE ${ARG_TEST_SHARD_SIZE})
    else()
      krv_add_test_shards(${tests} "${folder}/")
    endif()
  endif()
endfunction()

function(krv_add_bundle_library)
  get_property(libs GLOBAL PROPERTY KRV_SUBSYSTEM_LIBS)
  set(static_libs "")
  foreach(lib IN LISTS libs)
    get_target_property(kind ${lib} TYPE)
    if(kind STREQUAL "STATIC_LIBRARY")
      list(APPEND static_libs ${lib})
    endif()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/krv_bundle.cc "// libkrv.so is made of the subsystem archives.\n")
  add_library(krv SHARED ${CMAKE_BINARY_DIR}/krv_bundle.cc)
  # Every object of every subsystem archive goes into the shared library; the archives are
  # then listed once more as ordinary libraries so their own system dependencies follow.
  set(archives "")
  foreach(lib IN LISTS static_libs)
    list(APPEND archives "$<TARGET_FILE:${lib}>")
  endforeach()
  add_dependencies(krv ${static_libs})
  target_link_libraries(krv PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive
                        ${static_libs})
  target_link_options(krv PRIVATE -Wl,--no-undefined)
  # An application links the shared library alone: an archive linked beside it would be a second
  # copy of the engine, with state of its own. It compiles against the subsystems' headers,
  # rooted at the checkout and the generated messages, and the system headers those include
  # (Cairo, FreeType, HarfBuzz, EGL, ...), which the subsystems take from the packages they use.
  set(package_includes "")
  foreach(lib IN LISTS libs)
    get_target_property(kind ${lib} TYPE)
    if(kind STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(deps ${lib} LINK_LIBRARIES)
    endif()
    foreach(dep IN LISTS deps)
      if(TARGET ${dep})
        get_target_property(imported ${dep} IMPORTED)
        if(imported)
          list(APPEND package_includes "$<TARGET_PROPERTY:${dep},INTERFACE_INCLUDE_DIRECTORIES>")
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES package_includes)
  target_include_directories(krv INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_include_directories(krv SYSTEM INTERFACE ${package_includes})
endfunction()

# The target krv_tests builds every test program. In a build with KRV_TESTS_IN_ALL=OFF the test
# programs stay out of the default target: the optimised build serves the demo and the
# benchmarks as well as the tests, and `make release` should not wait for the tests. Test
# programs are known by their names (<folder>_tests, <target>_fuzz_replay, the link check and
# the precompiled header's owner); any other program stays in the default target.
function(krv_collect_test_programs)
  set(directories ${CMAKE_SOURCE_DIR})
  set(programs "")
  while(directories)
    list(POP_FRONT directories directory)
    get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${children})
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(kind ${target} TYPE)
      if(kind STREQUAL "EXECUTABLE" AND
         target MATCHES "(_tests|_fuzz_replay|_link_check)$|^krv_test_pch$")
        list(APPEND programs ${target})
      endif()
    endforeach()
  endwhile()
  add_custom_target(krv_tests)
  if(programs)
    add_dependencies(krv_tests ${programs})
  endif()
  if(NOT KRV_TESTS_IN_ALL)
    set_target_properties(${programs} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()
