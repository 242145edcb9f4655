# Message classes from proto2 schemas, generated at build time by tools/protogen.
#
#   krv_proto_generate(TARGET <target> PROTOS <schema.proto>... [IMPORTS <schema.proto>...] [TEST])
#
# Schemas are named relative to the calling folder; imports inside them are written relative to
# the repository root. IMPORTS names schemas of other calls that these import, so that a change
# there regenerates these too. The generated <schema>.pb.h and .pb.cc land in
# ${CMAKE_BINARY_DIR}/generated/<path> (on every subsystem's include path) and the sources join
# the target. With TEST the schemas are generated only when tests are built.
#
# The generated sources are compiled as a unity build (KrvUnity.cmake): KRV_PROTO_UNITY_BATCH
# files (default 16) of a call share one translation unit, so the runtime headers they all include
# are parsed once a batch. The generator gives every file-level name its file's root class name,
# so that files of one batch do not clash. Hand-written sources of the target stay separate.

include(KrvUnity)

set(KRV_PROTO_UNITY_BATCH 16 CACHE STRING "Generated message sources per unity translation unit")

function(krv_proto_generate)
  cmake_parse_arguments(ARG "TEST" "TARGET" "PROTOS;IMPORTS" ${ARGN})
  if(ARG_TEST AND NOT KRV_BUILD_TESTS)
    return()
  endif()
  set(all_protos "")
  foreach(proto IN LISTS ARG_PROTOS ARG_IMPORTS)
    list(APPEND all_protos ${CMAKE_CURRENT_SOURCE_DIR}/${proto})
  endforeach()
  set(outputs "")
  set(sources "")
  foreach(proto IN LISTS ARG_PROTOS)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${proto})
    string(REGEX REPLACE "\\.proto$" "" stem "${rel}")
    set(header ${CMAKE_BINARY_DIR}/generated/${stem}.pb.h)
    set(source ${CMAKE_BINARY_DIR}/generated/${stem}.pb.cc)
    # Every schema of the call counts as an input: one may import another.
    add_custom_command(
      OUTPUT ${header} ${source}
      COMMAND protogen --root ${CMAKE_SOURCE_DIR} --out ${CMAKE_BINARY_DIR}/generated ${rel}
      DEPENDS protogen ${all_protos}
      COMMENT "Generating messages of ${rel}"
      VERBATIM)
    list(APPEND outputs ${header} ${source})
    list(APPEND sources ${source})
  endforeach()
  target_sources(${ARG_TARGET} PRIVATE ${outputs})
  krv_unity_sources(${ARG_TARGET} ${KRV_PROTO_UNITY_BATCH} messages ${sources})
endfunction()
