#include "base/location_authorization.h"

#include <atomic>
#include <utility>

#include "platform/foundation/dispatch_queue.h"

namespace {

std::atomic<bool> g_services_enabled{true};
std::atomic<int64_t> g_status{kKRVLocationAuthorizationNotDetermined};

}  // namespace

bool KRVLocationAuthorization::locationServicesEnabled() { return g_services_enabled.load(); }

void KRVLocationAuthorization::setLocationServicesEnabled(bool enabled) {
  g_services_enabled.store(enabled);
}

int64_t KRVLocationAuthorization::authorizationStatus() { return g_status.load(); }

void KRVLocationAuthorization::setAuthorizationStatus(int64_t status) { g_status.store(status); }

void KRVLocationAuthorization::reset() {
  g_services_enabled.store(true);
  g_status.store(kKRVLocationAuthorizationNotDetermined);
}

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
