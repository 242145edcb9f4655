#pragma once

#include <functional>
#include <memory>

#include "renderer/display_link.h"

// What a map view takes from the service graph. The graph implements it; until a graph is
// registered as the shared one, a map view made without one of its own cannot be created.
class KRVMapViewServices {
 public:
  virtual ~KRVMapViewServices() = default;

  // The display link every map of the graph draws on.
  virtual std::shared_ptr<KRVDisplayLink> displayLink() const = 0;
  // The object whose network notifications the map listens for.
  virtual std::shared_ptr<void> networkMonitor() const = 0;

  // The shared graph, built on first use by the registered builder; null without one.
  static std::shared_ptr<KRVMapViewServices> sharedServicesSync();
  static void setSharedServicesBuilder(std::function<std::shared_ptr<KRVMapViewServices>()> builder);
};
