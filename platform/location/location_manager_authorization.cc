// The process-wide authorisation state behind LocationManager's static members, and the
// delivery of its changes to every manager.
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/foundation/dispatch_queue.h"
#include "platform/location/location_authorization_state.h"
#include "platform/location/location_manager.h"

namespace platform {
namespace {

struct State {
  std::mutex mutex;
  bool servicesEnabled = true;
  LocationAuthorizationStatus status = kLocationAuthorizationStatusNotDetermined;
  LocationManager::AuthorizationRequestHandler handler;
  std::vector<LocationManager*> managers;  // main thread adds and removes
};

State& Shared() {
  static State state;
  return state;
}

bool IsRegistered(LocationManager* manager) {
  auto& s = Shared();
  std::lock_guard lock(s.mutex);
  return std::find(s.managers.begin(), s.managers.end(), manager) != s.managers.end();
}

// Changes may come from any thread; managers live on the main thread, so they hear of them
// there. Each manager compares with what it last reported, so several changes in a row cost
// nothing extra.
void AnnounceChange() {
  {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    if (s.managers.empty()) return;
  }
  DispatchQueue::main()->async([] {
    std::vector<LocationManager*> snapshot;
    {
      auto& s = Shared();
      std::lock_guard lock(s.mutex);
      snapshot = s.managers;
    }
    // A delegate may destroy managers (its own or others) while it hears the change.
    for (auto* manager : snapshot) {
      if (IsRegistered(manager)) LocationAuthorizationState::announce(manager);
    }
  });
}

}  // namespace

int64_t LocationAuthorizationState::add(LocationManager* manager) {
  auto& s = Shared();
  std::lock_guard lock(s.mutex);
  s.managers.push_back(manager);
  return s.status;
}

void LocationAuthorizationState::remove(LocationManager* manager) {
  auto& s = Shared();
  std::lock_guard lock(s.mutex);
  std::erase(s.managers, manager);
}

void LocationAuthorizationState::announce(LocationManager* manager) {
  manager->authorizationDidChange();
}

bool LocationManager::locationServicesEnabled() {
  auto& s = Shared();
  std::lock_guard lock(s.mutex);
  return s.servicesEnabled;
}

LocationAuthorizationStatus LocationManager::authorizationStatus() {
  auto& s = Shared();
  std::lock_guard lock(s.mutex);
  return s.status;
}

bool LocationManager::isAuthorized(LocationAuthorizationStatus status) {
  return status == kLocationAuthorizationStatusAuthorizedAlways ||
         status == kLocationAuthorizationStatusAuthorizedWhenInUse;
}

void LocationManager::setLocationServicesEnabled(bool enabled) {
  {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    if (s.servicesEnabled == enabled) return;
    s.servicesEnabled = enabled;
  }
  AnnounceChange();
}

void LocationManager::setAuthorizationStatus(LocationAuthorizationStatus status) {
  {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    if (s.status == status) return;
    s.status = status;
  }
  AnnounceChange();
}

void LocationManager::setAuthorizationRequestHandler(AuthorizationRequestHandler handler) {
  auto& s = Shared();
  std::lock_guard lock(s.mutex);
  s.handler = std::move(handler);
}

void LocationManager::resetAuthorization() {
  bool changed = false;
  {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    changed = !s.servicesEnabled || s.status != kLocationAuthorizationStatusNotDetermined;
    s.servicesEnabled = true;
    s.status = kLocationAuthorizationStatusNotDetermined;
    s.handler = nullptr;
  }
  if (changed) AnnounceChange();
}

void LocationManager::request(LocationAuthorizationRequest request) {
  AuthorizationRequestHandler handler;
  {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    if (s.status != kLocationAuthorizationStatusNotDetermined || !s.handler) return;
    handler = s.handler;
  }
  // The prompt appears after the call returns, as the platform's does.
  DispatchQueue::main()->async([handler = std::move(handler), request] { handler(request); });
}

}  // namespace platform
