#pragma once

#include <string>

#include "tools/bundle_images/sampled_image.h"

namespace bundle_images {

// The vector map's images: the road alpha levels, the route colour textures and the sprite
// atlases (location dots, direction pointer, measles, navigation chevrons). The sprite
// rectangles are printed to standard output, for comparison with vector/sprite_atlas_tables.cc
// after any change of layout.
bool WriteVectorImages(const std::string& folder);

}  // namespace bundle_images
