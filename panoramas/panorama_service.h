#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/coordinate.h"
#include "panoramas/listener_wrapper.h"

class KRVKerblineService;
class KRVServices;

// Finds panoramas near a coordinate or by identifier for the application and the panorama
// views; answers on the main queue. All services alive at once share one data service, and
// searches that found a panorama are remembered in the service graph's coordinate cache, so
// that the same search next goes out by identifier.
class KRVPanoramaService {
 public:
  using Callback = KRVListenerWrapper::Callback;
  static constexpr const char* kErrorDomain = KRVListenerWrapper::kErrorDomain;
  static constexpr uint64_t kDefaultRadius = 50;

  // Main thread ("KRVThreadException" elsewhere).
  KRVPanoramaService();

  void requestPanoramaNearCoordinate(KRVCoordinate coordinate, Callback callback);
  // Radius in metres; 0 leaves it to the server.
  void requestPanoramaNearCoordinate(KRVCoordinate coordinate, uint64_t radius, Callback callback);
  void requestPanoramaWithID(const std::string& panoramaID, Callback callback);

  const std::shared_ptr<KRVKerblineService>& kerblineService() const { return kerblineService_; }

  // The coordinate cache's key: the bytes of {latitude, longitude, radius}, so that only
  // bit-for-bit equal searches match.
  static std::string coordinateCacheKey(KRVCoordinate coordinate, uint64_t radius);

 private:
  std::shared_ptr<KRVServices> services_;
  std::shared_ptr<KRVKerblineService> kerblineService_;
};
