#pragma once

#include <memory>

#include "mapview/control_resources.h"
#include "services/resources.h"

// The controls' resources taken from a resources object of the services: the process's core
// resources, or any bundle laid out like them.
class KRVCoreControlResources : public KRVControlResources {
 public:
  explicit KRVCoreControlResources(std::shared_ptr<KRVResources> resources)
      : resources_(std::move(resources)) {}
  // Over the process's core resources; null while their bundle cannot be found.
  static std::shared_ptr<KRVCoreControlResources> core();

  std::shared_ptr<platform::Image> imageNamed(std::string_view name) const override;
  std::string stringForID(int32_t stringID) const override;
  std::optional<platform::TextFont> fontWithName(std::string_view name,
                                                 double pointSize) const override;

 private:
  std::shared_ptr<KRVResources> resources_;
};
