#pragma once

#include <string>

namespace bundle_images {

// The kits' placeholder images (check boxes, cell parts, dividers, button backgrounds and the
// content views' warning sign), at 1x, into OrvaneKitCore.bundle and
// OrvaneKitContentViews.bundle below the folder, which the build assembles beside the maps
// bundle.
bool WriteKitImages(const std::string& folder);

// The kit list's editing controls an application ships in its own bundle (the reorder handle
// and the two selection marks, 24 x 24 points at 1x), into the folder.
bool WriteCellControlImages(const std::string& folder);

}  // namespace bundle_images
