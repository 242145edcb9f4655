#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class KRVStyleTable;

namespace platform {
class DispatchQueue;
}

// What the vector tile providers need of the style table service, which lives above the vector
// drawing: whether global style tables are in use, the active epoch (0: none yet), the decoded
// table of a map style and epoch, and the object its change notifications are posted with.
class KRVGLStyleTableSource {
 public:
  // The service's notifications: its enabled state changed; its active epoch was set.
  static constexpr char kStateChangeNotification[] =
      "com.orvane.maps.KRVStyleTableServiceStateChange";
  static constexpr char kActiveEpochUpdateNotification[] =
      "com.orvane.maps.KRVStyleTableServiceActiveEpochUpdate";

  using TableHandler = std::function<void(std::shared_ptr<KRVStyleTable> table)>;

  virtual ~KRVGLStyleTableSource() = default;
  virtual bool enabled() const = 0;
  virtual int32_t activeEpoch() const = 0;
  // Delivers the table, or null, on the queue.
  virtual void loadStyleTableForMapStyle(int32_t mapStyle, int32_t epoch,
                                         std::shared_ptr<platform::DispatchQueue> callbackQueue,
                                         TableHandler handler) = 0;
  // The address the notifications above carry as their object.
  virtual const void* styleTableNotificationObject() const = 0;
};
