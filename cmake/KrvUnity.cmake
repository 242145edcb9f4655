# Unity builds whose generated files read the same in every checkout.
#
#   krv_unity_sources(<target> <batch> <name> <sources>...)
#
# Compiles <sources> of <target> in batches of <batch> consecutive files, each batch one
# translation unit: a generated file <name>_<n>.cc in the target's build folder that includes its
# sources by their path below the repository root or the generated-code folder (both on every
# subsystem's include path), so that the headers every source of a batch includes are parsed once
# a batch. CMake's own unity build includes sources by absolute path, which differs from checkout
# to checkout and makes every unity file miss the compiler cache in a second checkout.
#
# The sources stay in the target, marked as headers, so that editing one recompiles its batch and
# generated ones are made before the batch compiles. A batch of 1 (or less) leaves the sources as
# they are. The sources of one batch share a translation unit: a name of internal linkage
# (an anonymous namespace, a static function) must be unique among them.

function(krv_unity_sources target batch name)
  set(sources ${ARGN})
  list(LENGTH sources count)
  if(batch LESS_EQUAL 1 OR count LESS_EQUAL 1)
    return()
  endif()
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(unity_dir ${binary_dir}/CMakeFiles/${target}.dir/KrvUnity)
  set(generated_root ${CMAKE_BINARY_DIR}/generated/)
  set(index 0)
  set(batch_number 0)
  set(content "")
  set(unity_files "")
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endif()
    string(FIND "${source}" "${generated_root}" in_generated)
    if(in_generated EQUAL 0)
      file(RELATIVE_PATH include ${generated_root} ${source})
    else()
      file(RELATIVE_PATH include ${CMAKE_SOURCE_DIR} ${source})
    endif()
    if(include MATCHES "^\\.\\./")
      message(FATAL_ERROR "krv_unity_sources: ${source} is outside the repository and generated code")
    endif()
    string(APPEND content "#include \"${include}\"\n")
    set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR index "${index} + 1")
    math(EXPR in_batch "${index} % ${batch}")
    if(in_batch EQUAL 0 OR index EQUAL count)
      set(unity_file ${unity_dir}/${name}_${batch_number}.cc)
      file(CONFIGURE OUTPUT ${unity_file} CONTENT "// Generated: one translation unit of ${target}.\n${content}" @ONLY)
      list(APPEND unity_files ${unity_file})
      set(content "")
      math(EXPR batch_number "${batch_number} + 1")
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${unity_files})
endfunction()
