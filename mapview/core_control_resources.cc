/*
 * Adapts a services resources object to the controls' resources interface, passing each image,
 * string and font lookup straight to it.
 */
#include "mapview/core_control_resources.h"

#include "services/core_resources.h"

std::shared_ptr<KRVCoreControlResources> KRVCoreControlResources::core() {
  auto resources = KRVCoreResources();
  // When there is no core resources object, the caller gets null rather than an adapter over
  // nothing.
  return resources ? std::make_shared<KRVCoreControlResources>(std::move(resources)) : nullptr;
}

std::shared_ptr<platform::Image> KRVCoreControlResources::imageNamed(std::string_view name) const {
  return resources_->imageNamed(name);
}

std::string KRVCoreControlResources::stringForID(int32_t stringID) const {
  return resources_->stringForID(stringID);
}

std::optional<platform::TextFont> KRVCoreControlResources::fontWithName(std::string_view name,
                                                                        double pointSize) const {
  return resources_->fontWithName(name, pointSize);
}
