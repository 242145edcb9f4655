#include "panoramas/panorama_service.h"

#include <cstring>

#include "panoramas/kerbline_panorama_request.h"
#include "panoramas/kerbline_service.h"
#include "panoramas/panorama.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "services/services.h"
#include "tileservice/graph_tile_services.h"

namespace {

// The data service the panorama services alive at once share. Read and written on the main
// thread only.
std::weak_ptr<KRVKerblineService>& SharedKerblineService() {
  static std::weak_ptr<KRVKerblineService> service;
  return service;
}

}  // namespace

KRVPanoramaService::KRVPanoramaService() {
  if (!platform::RunLoop::isMainThread()) {
    throw platform::Exception("KRVThreadException",
                              "The API method must be called from the main thread");
  }
  // The graph's tile layer holds the panorama store: registered before the graph is asked for,
  // so that a graph built now makes it in its place.
  KRVGraphTileServices::registerWithServices();
  services_ = KRVServices::sharedServicesSync();
  // A data service that an earlier graph's panorama service still holds sends through that
  // graph's connection (its server, its authorizer) into that graph's store: a new graph gets
  // one of its own.
  std::shared_ptr<KRVKerblineService> shared = SharedKerblineService().lock();
  if (shared && shared->connection() == services_->connection()) kerblineService_ = shared;
  if (!kerblineService_) {
    // The graph's "Kerbline" store, wiped once when the core version crosses its boundary.
    std::shared_ptr<KRVGraphTileLayer> layer = services_->tileLayer();
    kerblineService_ = KRVKerblineService::create(
        services_->connection(), layer ? layer->kerblineStorageDescriptor() : nullptr);
    SharedKerblineService() = kerblineService_;
  }
}

std::string KRVPanoramaService::coordinateCacheKey(KRVCoordinate coordinate, uint64_t radius) {
  std::string key(sizeof(double) * 2 + sizeof(uint64_t), '\0');
  std::memcpy(key.data(), &coordinate.latitude, sizeof(double));
  std::memcpy(key.data() + sizeof(double), &coordinate.longitude, sizeof(double));
  std::memcpy(key.data() + 2 * sizeof(double), &radius, sizeof(uint64_t));
  return key;
}

void KRVPanoramaService::requestPanoramaNearCoordinate(KRVCoordinate coordinate,
                                                       Callback callback) {
  requestPanoramaNearCoordinate(coordinate, kDefaultRadius, std::move(callback));
}

void KRVPanoramaService::requestPanoramaNearCoordinate(KRVCoordinate coordinate, uint64_t radius,
                                                       Callback callback) {
  const std::string key = coordinateCacheKey(coordinate, radius);
  auto cache = services_->coordToPanoIDCache();
  if (auto panoramaID = cache->objectForKey(key)) {
    requestPanoramaWithID(*panoramaID, std::move(callback));
    return;
  }
  auto wrapper = KRVListenerWrapper::wrapBlock(
      [cache, key, callback = std::move(callback)](std::shared_ptr<KRVPanorama> panorama,
                                                   std::optional<platform::Error> error) {
        if (panorama) cache->setObject(std::make_shared<std::string>(panorama->panoramaID()), key);
        if (callback) callback(std::move(panorama), std::move(error));
      });
  kerblineService_->requestPanoramaForRequest(
      std::make_shared<const KRVKerblinePanoramaRequest>(std::nullopt, coordinate, radius), wrapper);
}

void KRVPanoramaService::requestPanoramaWithID(const std::string& panoramaID, Callback callback) {
  kerblineService_->requestPanoramaForRequest(
      std::make_shared<const KRVKerblinePanoramaRequest>(panoramaID, kKRVCoordinateInvalid, 0),
      KRVListenerWrapper::wrapCallback(std::move(callback)));
}
