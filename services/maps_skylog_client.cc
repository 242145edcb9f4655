/*
 * Turns one counted API use into an uploaded usage-log event. addEventType fills an API event from
 * the count, the main bundle identifier, the SDK version, the device type and any cookie. It then
 * wraps that event's serialized bytes as the source extension of a log event stamped with the wall
 * clock, and hands the log event to the uploader with source 79 and no account. The enabled flag
 * and the uploader pointer both gate this path; the time, bundle and device lookups are separate
 * methods.
 */
#include "services/maps_skylog_client.h"

#include <utility>

#include "platform/foundation/bundle.h"
#include "platform/foundation/time_source.h"
#include "proto/messages/clientanalytics.pb.h"
#include "proto/messages/plot_api_log.pb.h"
#include "services/skylog_logger.h"
#include "services/system_info.h"

KRVMapsSkylogClient::KRVMapsSkylogClient(std::string sdkVersion)
    : KRVMapsSkylogClient(std::move(sdkVersion), KRVx_YQPSkylogLogger::sharedInstance()) {}

KRVMapsSkylogClient::KRVMapsSkylogClient(std::string sdkVersion,
                                         std::shared_ptr<KRVSkylogEventLogger> logger)
    : sdkVersion_(std::move(sdkVersion)), skylogLogger_(std::move(logger)) {}

void KRVMapsSkylogClient::addEventType(int32_t eventType, int32_t count) {
  if (!enabled_) return;
  auto event = KRVx_PlotApiEvent::message();
  event->setEventType(static_cast<KRVx_PlotApiEventType_EventName>(eventType));
  event->setCount(count);
  // A missing identifier leaves the application name unset and also makes the event count as not
  // first party.
  const std::optional<std::string> application = bundleIdentifier();
  if (application) event->setApplicationName(*application);
  event->setApiVersion(sdkVersion_);
  // First party only when an identifier exists and begins with the first-party prefix.
  event->setIsFirstParty(application && application->starts_with("com.orvane."));
  event->setDeviceType(static_cast<KRVx_PlotApiEvent_DeviceType>(deviceType()));
  if (brindleCookie_) event->setBrindleCookie(*brindleCookie_);

  auto logEvent = KRVx_LogEvent::message();
  logEvent->setEventTimeMs(timeIntervalSince1970Ms());
  // The API event is carried as its serialized bytes, so every field of it must be set before this
  // line; later changes would not reach the log event.
  logEvent->setSourceExtension(event->data());
  // Lost usage events are absorbed: without an uploader the event goes nowhere.
  if (skylogLogger_) skylogLogger_->logEvent(logEvent, kLogSource, std::nullopt);
}

int64_t KRVMapsSkylogClient::timeIntervalSince1970Ms() const {
  return platform::WallClockMillis();
}

std::optional<std::string> KRVMapsSkylogClient::bundleIdentifier() const {
  return platform::Bundle::mainBundle()->bundleIdentifier();
}

int32_t KRVMapsSkylogClient::deviceType() const {
  return deviceTypeForDeviceModel(KRVSystemInfo::deviceModel());
}

// The prefix checks are case-sensitive and tried in this order; for example "iPad6,3" gives 2 and
// "iphone" gives 0.
int32_t KRVMapsSkylogClient::deviceTypeForDeviceModel(const std::string& model) {
  if (model.starts_with("iPhone")) return 1;
  if (model.starts_with("iPod")) return 4;
  if (model.starts_with("iPad")) return 2;
  return 0;
}
