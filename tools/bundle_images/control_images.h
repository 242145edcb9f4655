#pragma once

#include <string>

namespace bundle_images {

// button_compass, ic_compass_needle and the two logo images, at 1x and 2x.
bool WriteControlImages(const std::string& folder);

}  // namespace bundle_images
