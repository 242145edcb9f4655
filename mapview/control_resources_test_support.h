#pragma once

#include <map>
#include <memory>
#include <string>

#include "mapview/core_control_resources.h"
#include "platform/foundation/bundle.h"
#include "services/core_resources.h"

// The controls' resources read from a folder laid out as the core resource bundle (the
// repository's resources/). Images put in by a test win over the folder's.
class KRVTestControlResources : public KRVCoreControlResources {
 public:
  explicit KRVTestControlResources(const std::string& folder)
      : KRVCoreControlResources(std::make_shared<KRVResources>(
            platform::Bundle::bundleWithPath(folder), kKRVCoreStringTable, 0,
            kKRVCoreStringTableName, kKRVCoreResourcesImageCacheSize)) {}

  std::shared_ptr<platform::Image> imageNamed(std::string_view name) const override {
    if (auto it = images.find(std::string(name)); it != images.end()) return it->second;
    return KRVCoreControlResources::imageNamed(name);
  }

  std::map<std::string, std::shared_ptr<platform::Image>> images;
};
