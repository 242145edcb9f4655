#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "services/server_resource.h"

namespace platform {
class DispatchQueue;
}
class KRVServerResourceManager;

// Fetches a set of URLs through the manager and answers once, on the handler queue, with every
// resource by its URL string.
class KRVServerResourceCollector {
 public:
  using ResourceMap = std::map<std::string, std::shared_ptr<KRVServerResource>>;
  using Handler = std::function<void(const ResourceMap&)>;

  explicit KRVServerResourceCollector(std::shared_ptr<KRVServerResourceManager> resourceManager)
      : resourceManager_(std::move(resourceManager)) {}

  void collectResourcesWithURLStrings(const std::vector<std::string>& URLStrings,
                                      std::shared_ptr<platform::DispatchQueue> handlerQueue,
                                      Handler handler);

 private:
  const std::shared_ptr<KRVServerResourceManager> resourceManager_;
};
