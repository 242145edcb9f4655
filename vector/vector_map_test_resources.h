#pragma once

// Test support (included by tests only): the core resource images as the source tree holds them.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/bundle.h"
#include "renderer/resource_finder.h"
#include "tests/support/test_paths.h"

namespace vector_test {

inline std::shared_ptr<const krvcore::renderer::ResourceFinder> CoreBundleFinder() {
  static const auto finder = std::make_shared<krvcore::renderer::ios::IOSResourceFinder>(
      platform::Bundle::bundleWithPath(krv_testing::RepoRoot() + "/resources"));
  return finder;
}

}  // namespace vector_test
