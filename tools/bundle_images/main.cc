// Draws the bundle's images as PNG files:
//   bundle_images <repository>/resources
// and, at build time, the kits' placeholder images into the folder that holds the maps bundle:
//   bundle_images --kits <folder>
// and the images a kit application ships itself into the application's folder:
//   bundle_images --app-images <folder>
// The shapes are described in points (or texels) in this program, so every checked-in image can
// be redrawn from it alone; the sprite rectangles it prints are those of
// vector/sprite_atlas_tables.cc.

#include <cstdio>
#include <string>

#include "tools/bundle_images/control_images.h"
#include "tools/bundle_images/kit_images.h"
#include "tools/bundle_images/point_images.h"
#include "tools/bundle_images/vector_images.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--kits") {
    if (!bundle_images::WriteKitImages(argv[2])) {
      std::fprintf(stderr, "could not draw or write the kit images into %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--app-images") {
    if (!bundle_images::WriteCellControlImages(argv[2])) {
      std::fprintf(stderr, "could not draw or write the application images into %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources folder> | --kits <folder> | --app-images <folder>\n",
                 argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  if (!bundle_images::WriteControlImages(folder) || !bundle_images::WritePointImages(folder) ||
      !bundle_images::WriteVectorImages(folder)) {
    std::fprintf(stderr, "could not draw or write the images into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
