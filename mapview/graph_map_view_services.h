#pragma once

#include <memory>
#include <string>

#include "mapview/map_view_services.h"

class KRVGraphTileServices;
class KRVServices;

// A map view's services taken from the process's service graph, which it holds for the view's
// life: the graph's display link, network monitor, connection and usage events, the core
// bundle's control resources, the graph's render resource cache, and its tile layer (the tile
// service registry with its styled form, the style table service, the cache stores) and tile
// request coordinator.
class KRVGraphMapViewServices : public KRVMapViewServices {
 public:
  explicit KRVGraphMapViewServices(std::shared_ptr<KRVServices> graph);
  // Over the shared graph, built on first use (main thread).
  static std::shared_ptr<KRVGraphMapViewServices> sharedGraphServices();

  std::shared_ptr<KRVDisplayLink> displayLink() const override;
  std::shared_ptr<void> networkMonitor() const override;
  // Raises "KRVBackgroundAppException" when the cache must be made in the background.
  std::shared_ptr<KRVSharedResourceCache> resourceCache() override;
  std::shared_ptr<KRVBRAIDConnectionProtocol> connection() const override;
  std::shared_ptr<const KRVControlResources> controlResources() const override;
  void addAPIEvent(const std::string& code) override;
  std::shared_ptr<KRVTileServiceRegistry> tileServiceRegistry() const override;
  std::shared_ptr<KRVZoomTableQuadTreeSource> zoomTableSource() const override;
  std::shared_ptr<KRVCoreClientParameters> clientParameters() const override;
  std::shared_ptr<KRVServerResourceManager> resourceManager() const override;
  std::shared_ptr<const KRVStyledVectorTileServicesMaker> styledVectorTileServicesMaker()
      const override;
  std::shared_ptr<KRVTileRequestCoordinator> tileRequestCoordinator() const override;
  std::shared_ptr<KRVStyleTableService> styleTableService() const override;
  // The graph's tile layer: also its cache stores and object caches.
  const std::shared_ptr<KRVGraphTileServices>& tileServices() const { return tileServices_; }

  const std::shared_ptr<KRVServices>& graph() const { return graph_; }

 private:
  std::shared_ptr<KRVServices> graph_;
  std::shared_ptr<KRVGraphTileServices> tileServices_;
};
