#pragma once

#include <array>

#include "renderer/render_pass.h"

namespace krvcore::kerbline {

// The render passes of a panorama view. Passes are told apart by the address of their text, so
// producers use these constants.
extern const char kPassPanorama1[];
extern const char kPassPanorama2[];
extern const char kPassPanoramaOverlay[];
extern const char kPassMarkers[];
extern const char kPassFloatingOverlay[];

// The two passes every tile is set up in; a panorama shows its tiles in one of them.
extern const std::array<krvcore::renderer::PassID, 2> kAllPanoramaPasses;

}  // namespace krvcore::kerbline
