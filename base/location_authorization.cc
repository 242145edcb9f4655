#include "base/location_authorization.h"

#include <utility>

#include "platform/foundation/dispatch_queue.h"
#include "platform/location/location_manager.h"

// The state itself lives with the platform's location manager, so that managers hear of every
// change made here.

bool KRVLocationAuthorization::locationServicesEnabled() {
  return platform::LocationManager::locationServicesEnabled();
}

void KRVLocationAuthorization::setLocationServicesEnabled(bool enabled) {
  platform::LocationManager::setLocationServicesEnabled(enabled);
}

int64_t KRVLocationAuthorization::authorizationStatus() {
  return platform::LocationManager::authorizationStatus();
}

void KRVLocationAuthorization::setAuthorizationStatus(int64_t status) {
  platform::LocationManager::setAuthorizationStatus(
      static_cast<platform::LocationAuthorizationStatus>(status));
}

void KRVLocationAuthorization::reset() { platform::LocationManager::resetAuthorization(); }

void KRVx_GetCLAuthorizationStatusWithHandler(std::function<void(int64_t status)> handler) {
  // Asking the platform may block, so the question is asked off the main thread; callers
  // always get their answer on the main queue.
  platform::DispatchQueue::global(platform::DispatchQueuePriority::Default)
      ->async([handler = std::move(handler)]() mutable {
        const int64_t status = KRVLocationAuthorization::locationServicesEnabled()
                                   ? KRVLocationAuthorization::authorizationStatus()
                                   : int64_t{kKRVLocationAuthorizationDenied};
        if (!handler) return;
        platform::DispatchQueue::main()->async(
            [handler = std::move(handler), status] { handler(status); });
      });
}
