#include "mapview/map_view_services.h"

#include "mapview/graph_map_view_services.h"

namespace {

std::function<std::shared_ptr<KRVMapViewServices>()>& SharedBuilder() {
  static std::function<std::shared_ptr<KRVMapViewServices>()> builder;
  return builder;
}

}  // namespace

// Main thread only, like the map views that ask. Without a builder of its own the process's
// service graph serves.
std::shared_ptr<KRVMapViewServices> KRVMapViewServices::sharedServicesSync() {
  const auto& builder = SharedBuilder();
  if (builder) return builder();
  return KRVGraphMapViewServices::sharedGraphServices();
}

void KRVMapViewServices::setSharedServicesBuilder(
    std::function<std::shared_ptr<KRVMapViewServices>()> builder) {
  SharedBuilder() = std::move(builder);
}
