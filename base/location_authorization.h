#pragma once

#include <cstdint>
#include <functional>

// Location authorisation statuses, with the values the platform reports.
enum KRVLocationAuthorizationStatus : int64_t {
  kKRVLocationAuthorizationNotDetermined = 0,
  kKRVLocationAuthorizationRestricted = 1,
  kKRVLocationAuthorizationDenied = 2,
  kKRVLocationAuthorizationAlways = 3,
  kKRVLocationAuthorizationWhenInUse = 4,
};

// What the host knows about the user's location permission: whether location services are
// switched on at all, and the status granted to this application. The state is the platform
// location manager's; the host (or a test) may set it here too, and managers hear of the change.
// Services start enabled with the status not yet determined. Readable and settable from any
// thread.
class KRVLocationAuthorization {
 public:
  static bool locationServicesEnabled();
  static void setLocationServicesEnabled(bool enabled);
  static int64_t authorizationStatus();
  static void setAuthorizationStatus(int64_t status);
  // Back to the starting state (for tests that changed it).
  static void reset();
};

// Works out the status on the default-priority global queue (denied while location services
// are off, the application's status otherwise) and then, when a handler is given, calls it with
// that status on the main queue.
void KRVx_GetCLAuthorizationStatusWithHandler(std::function<void(int64_t status)> handler);
