#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "services/skylog_event_logger.h"

// Turns counted uses of the public interface into usage-log events: each count is wrapped with
// the application's identity into an API event, carried in a log event of source 79. Used on
// the main thread.
class KRVMapsSkylogClient {
 public:
  static constexpr int32_t kLogSource = 79;

  // Enabled, with the process's uploader (KRVx_YQPSkylogLogger::sharedInstance).
  explicit KRVMapsSkylogClient(std::string sdkVersion);
  KRVMapsSkylogClient(std::string sdkVersion, std::shared_ptr<KRVSkylogEventLogger> logger);

  const std::string& sdkVersion() const { return sdkVersion_; }
  const std::optional<std::string>& brindleCookie() const { return brindleCookie_; }
  void setBrindleCookie(std::optional<std::string> cookie) { brindleCookie_ = std::move(cookie); }
  const std::shared_ptr<KRVSkylogEventLogger>& skylogLogger() const { return skylogLogger_; }
  void setSkylogLogger(std::shared_ptr<KRVSkylogEventLogger> logger) {
    skylogLogger_ = std::move(logger);
  }
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

  // Hands one API event (the event number and how often it happened) to the uploader; nothing
  // when disabled or without an uploader.
  void addEventType(int32_t eventType, int32_t count);

  // The wall clock in milliseconds since 1970, truncated.
  int64_t timeIntervalSince1970Ms() const;
  // The main bundle's identifier.
  std::optional<std::string> bundleIdentifier() const;
  // The device type of the platform's device model.
  int32_t deviceType() const;
  // 1 for a model beginning with "iPhone", 4 with "iPod", 2 with "iPad", else 0.
  static int32_t deviceTypeForDeviceModel(const std::string& model);

 private:
  std::string sdkVersion_;
  std::optional<std::string> brindleCookie_;
  std::shared_ptr<KRVSkylogEventLogger> skylogLogger_;
  bool enabled_ = true;
};
