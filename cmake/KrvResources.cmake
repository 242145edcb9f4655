# The resource bundle, assembled in the build tree from resources/:
#
#   <build>/OrvaneMaps.bundle/                 the maps bundle: resources/OrvaneMaps/, with every
#                                              text file there stored gzip-compressed (".gz")
#   <build>/OrvaneMaps.bundle/KRVCoreResources.bundle/
#                                              the core resources: the rest of resources/
#   <build>/OrvaneKitCore.bundle/ and the other kit bundles
#                                              the kits' resources: resources/kits/, with the
#                                              placeholder images tools/bundle_images draws
#
#   <build>/OrvaneMaps.bundle/KRVCoreResources.bundle/Tessly-*.ttf
#                                              the kits' eight Tessly faces, renamed copies of the
#                                              system's DejaVu faces (krv_make_tessly_fonts)
#   <build>/FabriqueTesslyFontLoader.bundle/Tessly-*.ttf
#                                              the same faces where the kits' font loader looks by
#                                              itself, for an application that shows kit views
#                                              without the services (which point the loader at
#                                              the core resources)
#
# The bundle sits beside libkrv.so, where the library looks for it. resources/scripts/ holds the
# tools that drew the committed images and is not part of the bundle.
#
#   krv_add_resource_bundle()   defines the target krv_resource_bundle
#   krv_add_kit_app_images(target)
#                               draws the images a kit application ships in its own bundle (the
#                               kit list's editing controls) into the target's build folder, the
#                               main bundle of a program run from there

# Debian's python3-fonttools installs for the system's Python, which a Python of the user's
# own earlier on PATH may not see.
find_program(KRV_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(KRV_TESSLY_FONT_SCRIPT ${CMAKE_SOURCE_DIR}/resources/scripts/make_tessly_fonts.py)

# The command line that writes the eight Tessly faces into each of the given directories.
function(krv_tessly_font_command out_var)
  set(${out_var} ${KRV_FONT_PYTHON} ${KRV_TESSLY_FONT_SCRIPT}
      ${CMAKE_SOURCE_DIR}/resources/fonts.json ${ARGN} PARENT_SCOPE)
endfunction()

# The Tessly faces in "FabriqueTesslyFontLoader.bundle" beside a program (where the font loader
# looks for them: the bundle of a program is the folder it runs from), made before the program.
function(krv_add_tessly_fonts_beside target)
  set(font_bundle ${CMAKE_CURRENT_BINARY_DIR}/FabriqueTesslyFontLoader.bundle)
  krv_tessly_font_command(fonts ${font_bundle})
  add_custom_command(
      OUTPUT ${font_bundle}/Tessly-Regular.ttf
      COMMAND ${fonts}
      DEPENDS ${KRV_TESSLY_FONT_SCRIPT} ${CMAKE_SOURCE_DIR}/resources/fonts.json
      COMMENT "Making the Tessly faces of ${target}"
      VERBATIM)
  add_custom_target(${target}_fonts DEPENDS ${font_bundle}/Tessly-Regular.ttf)
  add_dependencies(${target} ${target}_fonts)
endfunction()

function(krv_add_resource_bundle)
  set(source ${CMAKE_SOURCE_DIR}/resources)
  set(parent ${CMAKE_BINARY_DIR})
  set(stamp ${CMAKE_BINARY_DIR}/OrvaneMaps.bundle.stamp)
  find_program(KRV_GZIP_EXECUTABLE gzip REQUIRED)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${source}/*)
  krv_tessly_font_command(fonts ${parent}/OrvaneMaps.bundle/KRVCoreResources.bundle
                          ${parent}/FabriqueTesslyFontLoader.bundle)
  add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DPARENT=${parent}
              -DGZIP=${KRV_GZIP_EXECUTABLE} -DSTAMP=${stamp}
              -P ${CMAKE_SOURCE_DIR}/cmake/KrvAssembleBundle.cmake
      COMMAND ${fonts}
      COMMAND bundle_images --kits ${parent}
      DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/KrvAssembleBundle.cmake bundle_images
      COMMENT "Assembling OrvaneMaps.bundle"
      VERBATIM)
  add_custom_target(krv_resource_bundle ALL DEPENDS ${stamp})
endfunction()

function(krv_add_kit_app_images target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR})
  set(stamp ${folder}/vnt_cell_reorder.png)
  add_custom_command(
      OUTPUT ${stamp}
      COMMAND bundle_images --app-images ${folder}
      DEPENDS bundle_images
      COMMENT "Drawing the kit application images of ${target}"
      VERBATIM)
  add_custom_target(${target}_kit_app_images DEPENDS ${stamp})
  add_dependencies(${target} ${target}_kit_app_images)
endfunction()
