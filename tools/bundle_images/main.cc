// Draws the bundle's images as PNG files:
//   bundle_images <repository>/resources
// The shapes are described in points (or texels) in this program, so every checked-in image can
// be redrawn from it alone; the sprite rectangles it prints are those of
// vector/sprite_atlas_tables.cc.

#include <cstdio>
#include <string>

#include "tools/bundle_images/control_images.h"
#include "tools/bundle_images/point_images.h"
#include "tools/bundle_images/vector_images.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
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
