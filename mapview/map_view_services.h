#pragma once

#include <functional>
#include <memory>

#include <string>

#include "mapview/control_resources.h"
#include "mapview/styled_tile_services_maker.h"
#include "mapview/vector_map_resources.h"
#include "services/braid_connection_protocol.h"
#include "renderer/display_link.h"

class KRVCoreClientParameters;
class KRVServerResourceManager;
class KRVStyleTableService;
class KRVTileRequestCoordinator;
class KRVZoomTableQuadTreeSource;

// What a map view takes from the service graph. KRVGraphMapViewServices implements it over the
// process's graph, which serves every map view made without services of its own unless a test
// registers another builder.
class KRVMapViewServices {
 public:
  virtual ~KRVMapViewServices() = default;

  // The display link every map of the graph draws on.
  virtual std::shared_ptr<KRVDisplayLink> displayLink() const = 0;
  // The object whose network notifications the map listens for.
  virtual std::shared_ptr<void> networkMonitor() const = 0;
  // The shared sprite and texture-atlas cache, made on first use.
  virtual std::shared_ptr<KRVSharedResourceCache> resourceCache() = 0;
  // The server connection the map's billing recorder reports on; none: no billing recorder.
  virtual std::shared_ptr<KRVBRAIDConnectionProtocol> connection() const { return nullptr; }
  // The graph's (unstyled) tile services, and the maker of their styled form; none until the
  // tile services join the graph.
  virtual std::shared_ptr<KRVTileServiceRegistry> tileServiceRegistry() const { return nullptr; }
  virtual std::shared_ptr<const KRVStyledVectorTileServicesMaker> styledVectorTileServicesMaker()
      const {
    return nullptr;
  }
  // The process's tile request coordinator (at most 16 tile requests open), and the style table
  // service of the global style tables; none outside a service graph.
  virtual std::shared_ptr<KRVTileRequestCoordinator> tileRequestCoordinator() const {
    return nullptr;
  }
  virtual std::shared_ptr<KRVStyleTableService> styleTableService() const { return nullptr; }
  // The client parameters' zoom tables, which say which tiles a camera shows; none outside a
  // service graph.
  virtual std::shared_ptr<KRVZoomTableQuadTreeSource> zoomTableSource() const { return nullptr; }
  // The client parameters and the server resources the labeller reads; none outside a service
  // graph.
  virtual std::shared_ptr<KRVCoreClientParameters> clientParameters() const { return nullptr; }
  virtual std::shared_ptr<KRVServerResourceManager> resourceManager() const { return nullptr; }
  // The images, texts and fonts of the core bundle for the on-map controls; none: no images.
  virtual std::shared_ptr<const KRVControlResources> controlResources() const { return nullptr; }
  // Counts a usage event by its code on this graph alone.
  virtual void addAPIEvent(const std::string& /*code*/) {}

  // The shared graph: the registered builder's, else the process's service graph.
  static std::shared_ptr<KRVMapViewServices> sharedServicesSync();
  static void setSharedServicesBuilder(std::function<std::shared_ptr<KRVMapViewServices>()> builder);
};
