/*
 * Defines the pass name constants. Each is its own array, so its address identifies the pass.
 * kAllPanoramaPasses lists the two tile passes, pass 1 before pass 2.
 */
#include "panoramas/engine/panorama_passes.h"

namespace krvcore::kerbline {

const char kPassPanorama1[] = "kPassPanorama1";
const char kPassPanorama2[] = "kPassPanorama2";
const char kPassPanoramaOverlay[] = "kPassPanoramaOverlay";
const char kPassMarkers[] = "kPassMarkers";
const char kPassFloatingOverlay[] = "kPassFloatingOverlay";

const std::array<krvcore::renderer::PassID, 2> kAllPanoramaPasses = {kPassPanorama1,
                                                                     kPassPanorama2};

}  // namespace krvcore::kerbline
