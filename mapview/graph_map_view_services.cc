/*
 * Adapts the process's service graph to the map view's services interface. Most getters forward
 * straight to the graph. The tile registry and style table service come instead from the graph's
 * tile layer, which the constructor looks up once and keeps. sharedGraphServices registers the
 * resource cache maker and the tile layer maker with the services before it asks for the shared
 * graph, and that order must hold. The styled maker handed out compares registries by identity, so
 * a map style is only applied to the tile layer's own registry.
 */
#include "mapview/graph_map_view_services.h"

#include "mapview/core_control_resources.h"
#include "mapview/graph_resource_cache.h"
#include "services/braid_connection.h"
#include "services/core_client_parameters.h"
#include "services/network_monitor.h"
#include "services/services.h"
#include "tiles/tile_request_coordinator.h"
#include "tileservice/graph_tile_services.h"
#include "tileservice/style_table_service.h"
#include "tileservice/vector_tile_services.h"

namespace {

// Wraps the graph's registry in the styled view of a map style; any other registry is handed
// back as it is.
class GraphStyledTileServicesMaker : public KRVStyledVectorTileServicesMaker {
 public:
  // Keeps the tile layer's registry only to compare against it and to wrap it.
  explicit GraphStyledTileServicesMaker(std::shared_ptr<KRVVectorTileServices> registry)
      : registry_(std::move(registry)) {}
  std::shared_ptr<KRVTileServiceRegistry> initWithRegistry(
      const std::shared_ptr<KRVTileServiceRegistry>& registry,
      const std::optional<std::string>& mapStyle) const override {
    // Identity, not equality, decides. A registry from any other source is returned unchanged and
    // gets no styling.
    if (registry != registry_) return registry;
    // Makes a new styled wrapper on each call. The test shows the registry's use count for the
    // style at 1 while the wrapper lives and back at 0 once it is released.
    return std::make_shared<KRVStyledVectorTileServices>(registry_, mapStyle);
  }

 private:
  const std::shared_ptr<KRVVectorTileServices> registry_;
};

}  // namespace

// tileServices_ is declared after graph_, so it is initialized after graph_ has taken the pointer
// and *graph_ is valid here. Swapping the member order would dereference a moved-from pointer. The
// graph passed in must not be null.
KRVGraphMapViewServices::KRVGraphMapViewServices(std::shared_ptr<KRVServices> graph)
    : graph_(std::move(graph)), tileServices_(KRVGraphTileServices::forGraph(*graph_)) {}

std::shared_ptr<KRVGraphMapViewServices> KRVGraphMapViewServices::sharedGraphServices() {
  // Registered before the graph is asked for, so its warm-up can make the cache ahead and its
  // build makes the tile layer in its place.
  KRVGraphResourceCache::registerWithServices();
  KRVGraphTileServices::registerWithServices();
  // sharedServicesSync supplies the graph, building it if needed. Each call returns a new wrapper
  // over that graph; the wrapper itself is not cached.
  return std::make_shared<KRVGraphMapViewServices>(KRVServices::sharedServicesSync());
}

std::shared_ptr<KRVDisplayLink> KRVGraphMapViewServices::displayLink() const {
  return graph_->displayLink();
}

std::shared_ptr<void> KRVGraphMapViewServices::networkMonitor() const {
  return graph_->networkMonitor();
}

std::shared_ptr<KRVSharedResourceCache> KRVGraphMapViewServices::resourceCache() {
  // The graph's cache is narrowed to KRVGraphResourceCache. A cache of any other type comes back
  // as null rather than as itself.
  return std::dynamic_pointer_cast<KRVGraphResourceCache>(graph_->ensureResourceCache());
}

std::shared_ptr<KRVBRAIDConnectionProtocol> KRVGraphMapViewServices::connection() const {
  return graph_->connection();
}

std::shared_ptr<const KRVControlResources> KRVGraphMapViewServices::controlResources() const {
  return KRVCoreControlResources::core();
}

void KRVGraphMapViewServices::addAPIEvent(const std::string& code) { graph_->addAPIEvent(code); }

std::shared_ptr<KRVTileServiceRegistry> KRVGraphMapViewServices::tileServiceRegistry() const {
  // Null when the graph has no tile layer; the same holds for the style table service below.
  return tileServices_ ? tileServices_->tileServiceRegistry() : nullptr;
}

std::shared_ptr<KRVZoomTableQuadTreeSource> KRVGraphMapViewServices::zoomTableSource() const {
  // The client parameters also serve as the zoom table source, so this returns the same object as
  // clientParameters().
  return graph_ ? graph_->clientParameters() : nullptr;
}

std::shared_ptr<KRVCoreClientParameters> KRVGraphMapViewServices::clientParameters() const {
  return graph_ ? graph_->clientParameters() : nullptr;
}

std::shared_ptr<KRVServerResourceManager> KRVGraphMapViewServices::resourceManager() const {
  return graph_ ? graph_->resourceManager() : nullptr;
}

std::shared_ptr<const KRVStyledVectorTileServicesMaker>
KRVGraphMapViewServices::styledVectorTileServicesMaker() const {
  // Binds a new maker to the registry held at the time of this call. Later callers get separate
  // maker objects.
  if (!tileServices_) return nullptr;
  return std::make_shared<GraphStyledTileServicesMaker>(tileServices_->tileServiceRegistry());
}

std::shared_ptr<KRVTileRequestCoordinator> KRVGraphMapViewServices::tileRequestCoordinator()
    const {
  return graph_->tileRequestCoordinator();
}

std::shared_ptr<KRVStyleTableService> KRVGraphMapViewServices::styleTableService() const {
  return tileServices_ ? tileServices_->styleTableService() : nullptr;
}
