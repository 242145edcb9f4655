#pragma once

#include <string>

namespace krvcore::kerbline {

// A link of the scene's panorama: its world heading in radians, the panorama it leads to and the
// road name shown beside its arrow (may be empty).
struct KerblineLink {
  float heading = 0;
  std::string panoramaID;
  std::string label;
};

}  // namespace krvcore::kerbline
