#include "mapview/graph_map_view_services.h"

#include "mapview/core_control_resources.h"
#include "mapview/graph_resource_cache.h"
#include "services/braid_connection.h"
#include "services/network_monitor.h"
#include "services/services.h"

KRVGraphMapViewServices::KRVGraphMapViewServices(std::shared_ptr<KRVServices> graph)
    : graph_(std::move(graph)) {}

std::shared_ptr<KRVGraphMapViewServices> KRVGraphMapViewServices::sharedGraphServices() {
  // Registered before the graph is asked for, so its warm-up can make the cache ahead.
  KRVGraphResourceCache::registerWithServices();
  return std::make_shared<KRVGraphMapViewServices>(KRVServices::sharedServicesSync());
}

std::shared_ptr<KRVDisplayLink> KRVGraphMapViewServices::displayLink() const {
  return graph_->displayLink();
}

std::shared_ptr<void> KRVGraphMapViewServices::networkMonitor() const {
  return graph_->networkMonitor();
}

std::shared_ptr<KRVSharedResourceCache> KRVGraphMapViewServices::resourceCache() {
  return std::dynamic_pointer_cast<KRVGraphResourceCache>(graph_->ensureResourceCache());
}

std::shared_ptr<KRVBRAIDConnectionProtocol> KRVGraphMapViewServices::connection() const {
  return graph_->connection();
}

std::shared_ptr<const KRVControlResources> KRVGraphMapViewServices::controlResources() const {
  return KRVCoreControlResources::core();
}

void KRVGraphMapViewServices::addAPIEvent(const std::string& code) { graph_->addAPIEvent(code); }
