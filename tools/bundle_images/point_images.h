#pragma once

#include <string>

#include "tools/bundle_images/sampled_image.h"

namespace bundle_images {

// The default marker, the my-location arrow and the info-window frame halves, at 1x and 2x.
bool WritePointImages(const std::string& folder);

}  // namespace bundle_images
