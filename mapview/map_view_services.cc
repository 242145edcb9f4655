#include "mapview/map_view_services.h"

namespace {

std::function<std::shared_ptr<KRVMapViewServices>()>& SharedBuilder() {
  static std::function<std::shared_ptr<KRVMapViewServices>()> builder;
  return builder;
}

}  // namespace

// Main thread only, like the map views that ask.
std::shared_ptr<KRVMapViewServices> KRVMapViewServices::sharedServicesSync() {
  const auto& builder = SharedBuilder();
  return builder ? builder() : nullptr;
}

void KRVMapViewServices::setSharedServicesBuilder(
    std::function<std::shared_ptr<KRVMapViewServices>()> builder) {
  SharedBuilder() = std::move(builder);
}
