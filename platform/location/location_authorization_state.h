#pragma once

#include <cstdint>

namespace platform {

class LocationManager;

// The managers that hear authorisation changes; used by LocationManager only.
struct LocationAuthorizationState {
  // Answers the status at the moment of joining, read under the same lock as the registration,
  // so that a change made meanwhile on another thread is either seen here or announced.
  static int64_t add(LocationManager* manager);
  static void remove(LocationManager* manager);
  static void announce(LocationManager* manager);
};

}  // namespace platform
