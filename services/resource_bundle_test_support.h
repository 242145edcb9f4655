#pragma once

// Test support (included by tests only): the resource bundle the build assembled.

#include <memory>
#include <string>

#include "platform/foundation/bundle.h"
#include "tests/support/test_paths.h"

namespace services_testing {

inline std::string MapsBundlePath() {
  return krv_testing::BuildRoot() + "/OrvaneMaps.bundle";
}

inline std::shared_ptr<platform::Bundle> MapsBundle() {
  return platform::Bundle::bundleWithPath(MapsBundlePath());
}

inline std::shared_ptr<platform::Bundle> CoreBundle() {
  return platform::Bundle::bundleWithPath(MapsBundlePath() + "/KRVCoreResources.bundle");
}

}  // namespace services_testing
