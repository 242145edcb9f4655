#pragma once

#include <cstdint>

// The state of the global style tables as tile consumers in this layer see it: network fetches
// of globally styled tiles wait while the style tables are enabled and no epoch is active. The
// style table service above implements it through the map view; it posts its state-change and
// active-epoch notifications with notificationSender() as object.
class KRVGlobalStyleGate {
 public:
  virtual ~KRVGlobalStyleGate() = default;
  virtual bool enabled() const = 0;
  // 0 while no epoch is active.
  virtual int32_t activeEpoch() const = 0;
  virtual const void* notificationSender() const = 0;
};

// The notifications of the style table service.
inline constexpr char kKRVGlobalStyleStateChangeNotification[] =
    "com.orvane.maps.KRVStyleTableServiceStateChange";
inline constexpr char kKRVGlobalStyleActiveEpochUpdateNotification[] =
    "com.orvane.maps.KRVStyleTableServiceActiveEpochUpdate";
