# Run with cmake -P by krv_add_resource_bundle (KrvResources.cmake). Rebuilds the bundle from
# scratch, so files removed from resources/ leave the bundle too.
#   SOURCE  the resources/ folder      PARENT  where OrvaneMaps.bundle goes
#   GZIP    the gzip program           STAMP   file touched when done

set(maps ${PARENT}/OrvaneMaps.bundle)
set(core ${maps}/KRVCoreResources.bundle)
file(REMOVE_RECURSE ${maps})
file(MAKE_DIRECTORY ${core})
# The kits' bundles sit beside the maps bundle.
file(GLOB kits RELATIVE ${SOURCE}/kits ${SOURCE}/kits/*.bundle)
foreach(kit IN LISTS kits)
  file(REMOVE_RECURSE ${PARENT}/${kit})
endforeach()

file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(file IN LISTS files)
  if(file MATCHES "^scripts/")
    continue()
  elseif(file MATCHES "^kits/(.*)$")
    get_filename_component(dir ${PARENT}/${CMAKE_MATCH_1} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(COPY_FILE ${SOURCE}/${file} ${PARENT}/${CMAKE_MATCH_1})
  elseif(file MATCHES "^OrvaneMaps/(.*)$")
    set(relative ${CMAKE_MATCH_1})
    get_filename_component(dir ${maps}/${relative} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    if(relative MATCHES "\\.txt$")
      # Texts (the licence notices) ship compressed; -n keeps names and dates out of the
      # stream, so the same text always gives the same bytes.
      execute_process(COMMAND ${GZIP} -9 -n -c ${SOURCE}/${file}
                      OUTPUT_FILE ${maps}/${relative}.gz
                      RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "gzip failed on ${file}")
      endif()
    else()
      file(COPY_FILE ${SOURCE}/${file} ${maps}/${relative})
    endif()
  else()
    get_filename_component(dir ${core}/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(COPY_FILE ${SOURCE}/${file} ${core}/${file})
  endif()
endforeach()
file(TOUCH ${STAMP})
