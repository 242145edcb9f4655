/*
 * Keeps the client's parameter groups current and shares them with the rest of the app. At start
 * it reloads the last saved response from storagePath_, then asks the server over the BRAID
 * connection for every stored group with its hash. Answered groups are folded into per-type fields
 * that groupsMutex_ guards. An instance must come from create, so finishCreation fills groupTypes_
 * and weak_from_this works. startWithCompletionHandler runs once: it reports to the startup
 * handler once, posts kKRVClientParametersUpdated, and schedules refreshes on the timing clock.
 * Failures retry with backoff, and if nothing was ever loaded they keep retrying on network-found
 * notifications and, optionally, on a long timer. Queued callbacks hold weak pointers, so work
 * still pending after destruction does nothing.
 */
#include "services/client_parameters.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <sstream>

#include "base/file_io_queue.h"
#include "base/internal_report.h"
#include "base/platform_utils.h"
#include "platform/foundation/application.h"
#include "platform/foundation/dispatch_queue.h"
#include "proto/messages/paint_parameters.pb.h"
#include "proto/pb_mutable_array.h"
#include "proto/proto_files.h"
#include "services/braid_connection_protocol.h"
#include "services/braid_protobuffer_request.h"
#include "services/braid_request_ids.h"
#include "services/network_monitor.h"

namespace {

// Error code of a fetch whose answer did not hold one group per group asked for.
constexpr int64_t kIncompleteResponseErrorCode = 1;

// Types that updateTypedParamGroup handles and groupTypes() lists; incoming groups of any other
// type are dropped from groups_.
constexpr int32_t kEnableFeaturesType = 2;
constexpr int32_t kServerSettingType = 3;
constexpr int32_t kLoggingType = 16;

// Decimal type used as a notification userInfo key: 16 becomes "16".
std::string TypeKey(int32_t type) { return std::to_string(type); }

}  // namespace

std::shared_ptr<KRVClientParameters> KRVClientParameters::create(
    std::shared_ptr<KRVBRAIDConnectionProtocol> connection, std::string storagePath,
    std::shared_ptr<KRVTimingClock> timingClock) {
  // The object is built with new and owned at once by a shared_ptr, because later calls rely on
  // shared_from_this and weak_from_this.
  std::shared_ptr<KRVClientParameters> parameters(new KRVClientParameters(
      std::move(connection), std::move(storagePath), std::move(timingClock)));
  parameters->finishCreation();
  return parameters;
}

KRVClientParameters::KRVClientParameters(std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
                                         std::string storagePath,
                                         std::shared_ptr<KRVTimingClock> timingClock)
    : connection_(std::move(connection)),
      storagePath_(std::move(storagePath)),
      timingClock_(std::move(timingClock)) {}

// groupTypes_ is a cached copy that updateParamGroup and the reload read. It stays empty until
// this runs, so every group would be discarded without it.
void KRVClientParameters::finishCreation() { groupTypes_ = groupTypes(); }

KRVClientParameters::~KRVClientParameters() {
  // Timer and observer callbacks capture weak pointers, so cancelling and removing them here only
  // stops work that would otherwise find the object gone.
  if (timerTask_ && timingClock_) timingClock_->cancelTask(timerTask_);
  auto center = platform::NotificationCenter::defaultCenter();
  for (auto token : appObservers_) center->removeObserver(token);
  if (networkFoundObserver_) center->removeObserver(*networkFoundObserver_);
}

std::set<int32_t> KRVClientParameters::groupTypes() const {
  return {kEnableFeaturesType, kServerSettingType, kLoggingType};
}

void KRVClientParameters::startWithCompletionHandler(StartupHandler handler) {
  // A second call is ignored, and its handler is never called.
  if (started_) return;
  started_ = true;
  startupHandler_ = std::move(handler);
  performFirstUpdateFromLastSavedTime();
  // Posted after the reload, so it names every expected type, including empty placeholder groups.
  platform::NotificationCenter::defaultCenter()->post(notificationForAllGroups());

  std::weak_ptr<KRVClientParameters> weak = weak_from_this();
  auto center = platform::NotificationCenter::defaultCenter();
  // Resigning active stops only the refresh timer. Becoming active either retries desperately or
  // runs the due-check again, which re-arms the timer because stopAutoUpdates cleared it.
  appObservers_.push_back(center->addObserver(platform::kApplicationWillResignActiveNotification,
                                              nullptr, nullptr,
                                              [weak](const platform::Notification&) {
                                                if (auto self = weak.lock())
                                                  self->stopAutoUpdates();
                                              }));
  appObservers_.push_back(center->addObserver(platform::kApplicationDidBecomeActiveNotification,
                                              nullptr, nullptr,
                                              [weak](const platform::Notification&) {
                                                auto self = weak.lock();
                                                if (!self) return;
                                                if (self->desperatelyRetrying_) {
                                                  self->retryDesperately();
                                                } else {
                                                  self->performUpdateIfNeededOrForcingUpdate(false);
                                                }
                                              }));
}

void KRVClientParameters::refetchClientParameters() {
  // forceUpdateNotification_ makes the next handled answer post every group even when nothing
  // changed. Clearing the timer first lets the update schedule a full fresh interval. force also
  // bypasses the in-flight guard.
  forceUpdateNotification_ = true;
  stopAutoUpdates();
  performUpdateIfNeededOrForcingUpdate(true);
}

void KRVClientParameters::stopAutoUpdates() {
  if (timerTask_ && timingClock_) timingClock_->cancelTask(timerTask_);
  timerTask_.reset();
}

bool KRVClientParameters::areParamsFresh() const {
  // lastUpdateTime_ is in the timing clock's relative milliseconds, so freshness is measured on
  // that clock.
  if (lastUpdateTime_ == kKRVTimingClock_InvalidTime || !timingClock_) return false;
  return timingClock_->relativeTimeMillis() - lastUpdateTime_ < kFreshnessMillis;
}

platform::Value KRVClientParameters::notificationUserInfoForAllGroups() const {
  platform::Value::Dictionary info;
  // Keys only, each mapped to true; listeners learn which groups exist, not their contents.
  for (const auto& [type, group] : groups_) info[TypeKey(type)] = true;
  return platform::Value(std::move(info));
}

platform::Notification KRVClientParameters::notificationForAllGroups() {
  return platform::Notification{kKRVClientParametersUpdated, shared_from_this(),
                                notificationUserInfoForAllGroups()};
}

void KRVClientParameters::performFirstUpdateFromLastSavedTime() {
  std::optional<int64_t> savedMillis = reloadSavedClientParameters();
  if (savedMillis && timingClock_) {
    // The saved time is wall-clock; adding relative minus current moves it onto the relative
    // clock. Saved at 1,000,000 ms with the wall clock now at 1,005,000 and the relative clock at
    // 50,000, the offset is -955,000 and lastUpdateTime_ becomes 45,000, that is 5 s ago.
    const int64_t offset = timingClock_->relativeTimeMillis() - timingClock_->currentTimeMillis();
    lastUpdateTime_ = *savedMillis + offset;
  } else {
    lastUpdateTime_ = kKRVTimingClock_InvalidTime;
  }
  performUpdateIfNeededOrForcingUpdate(false);
}

// Returns the file's modification time only when every expected group came from the file and no
// refetch is needed; otherwise nullopt, which forces an immediate request.
std::optional<int64_t> KRVClientParameters::reloadSavedClientParameters() {
  std::optional<int64_t> savedMillis;
  if (!storagePath_.empty()) {
    platform::Date modTime;
    auto saved =
        std::static_pointer_cast<KRVx_PXHClientParametersResponseProto>(KRVLoadProtoModTime(
            KRVx_PXHClientParametersResponseProto::descriptor(), storagePath_, &modTime));
    if (saved) {
      // The modification time in seconds is turned into whole milliseconds, truncated.
      savedMillis = static_cast<int64_t>(std::trunc(modTime.timeIntervalSince1970() * 1000.0));
      if (auto array = saved->parameterGroupArray()) {
        for (const auto& object : array->objects()) {
          updateParamGroup(std::static_pointer_cast<KRVx_PXHParameterGroupProto>(object));
        }
      }
    }
  }
  if (needsRefetch()) savedMillis.reset();
  // Each missing type gets an empty group carrying only its type, so every expected type is stored
  // and asked for in every request.
  for (int32_t type : groupTypes_) {
    if (groups_.count(type)) continue;
    auto empty = KRVx_PXHParameterGroupProto::message();
    empty->setType(static_cast<KRVx_PXHParameterGroupProto_Type>(type));
    updateParamGroup(empty);
    savedMillis.reset();
  }
  return savedMillis;
}

void KRVClientParameters::performUpdateIfNeededOrForcingUpdate(bool force) {
  // Seconds left until the next refresh. Elapsed milliseconds are divided by 1000, so 90,000 ms
  // elapsed leaves kRefreshIntervalSeconds − 90.
  int64_t remaining = kRefreshIntervalSeconds;
  if (lastUpdateTime_ != kKRVTimingClock_InvalidTime && timingClock_) {
    remaining =
        kRefreshIntervalSeconds - (timingClock_->relativeTimeMillis() - lastUpdateTime_) / 1000;
    // A known last update counts as a successful start. std::exchange empties startupHandler_, so
    // later calls to callStartupHandler do nothing.
    if (startupHandler_) {
      // Saved parameters count as a successful start.
      platform::DispatchQueue::main()->async(
          [handler = std::exchange(startupHandler_, nullptr)] { handler(std::nullopt); });
    }
    // A request is sent when the interval has run out or the update is forced, and the timer then
    // waits a full interval.
    if (remaining <= 0 || force) {
      sendClientParametersRequest(kStartRetries, force);
      remaining = kRefreshIntervalSeconds;
    }
  } else {
    // With no known last update, a request always goes out and the timer keeps the full interval.
    sendClientParametersRequest(kStartRetries, force);
  }
  // At most one timer exists; an armed timer is kept, so a plain due-check never reschedules it.
  if (!timingClock_ || timerTask_) return;
  std::weak_ptr<KRVClientParameters> weak = weak_from_this();
  // The first firing comes after the remaining seconds. It sends a request with no retries, then
  // replaces itself with a repeating task every kRefreshIntervalSeconds.
  timerTask_ = timingClock_->scheduleTaskAfterTimeInterval(static_cast<double>(remaining), [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->sendClientParametersRequest(0, false);
    self->timerTask_ = self->timingClock_->scheduleRepeatingTaskWithTimeInterval(
        kRefreshIntervalSeconds, kRefreshToleranceSeconds, [weak] {
          if (auto again = weak.lock()) again->sendClientParametersRequest(0, false);
        });
  });
}

void KRVClientParameters::sendClientParametersRequest(int retries, bool force) {
  // While a request is outstanding, only a forced call sends another.
  if (requestInFlight_ && !force) return;
  auto message = KRVx_PXHClientParametersRequestProto::message();
  auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  for (const auto& [type, stored] : groups_) {
    auto asked = KRVx_PXHParameterGroupProto::message();
    asked->setType(static_cast<KRVx_PXHParameterGroupProto_Type>(type));
    // Sending the stored hash lets the server answer a group without a hash when it is unchanged;
    // such groups are skipped when the answer is handled.
    if (stored->hasHash_p()) asked->setHash_p(stored->hash_p());
    array->addObject(asked);
  }
  message->setParameterGroupArray(array);
  auto info = KRVx_PXHClientParametersRequestInfoProto::message();
  info->setOpenglEs1XSupported(false);
  info->setOpenglEs2XSupported(true);
  info->setFullBaseZoomTableSupported(true);
  auto properties = KRVx_TVBNativeClientProperties::message();
  // This class leaves the properties empty.
  updateClientProperties(*properties);
  info->setBrushsvClientProperties(properties);
  message->setRequestInfo(info);
  // Set before sending and cleared first thing in the response handler, so retries and later
  // refreshes can send again.
  requestInFlight_ = true;

  std::weak_ptr<KRVClientParameters> weak = weak_from_this();
  auto request = KRVBRAIDProtobufferRequest::requestWithID(
      kKRVBRAIDRequestIDClientParameters, message,
      KRVx_PXHClientParametersResponseProto::descriptor(), platform::DispatchQueue::main(),
      [weak, retries, force](KRVx_PBMessagePtr response, std::optional<platform::Error> error) {
        if (auto self = weak.lock())
          self->handleClientParameterResponse(std::move(response), std::move(error), retries,
                                              force);
      });
  // The send is queued on the main queue, and the request delivers its answer on the main queue
  // too.
  platform::DispatchQueue::main()->async(
      [connection = connection_, request] { connection->sendRequest(request); });
}

void KRVClientParameters::handleClientParameterResponse(KRVx_PBMessagePtr response,
                                                        std::optional<platform::Error> error,
                                                        int retries, bool force) {
  requestInFlight_ = false;
  auto typed = std::static_pointer_cast<KRVx_PXHClientParametersResponseProto>(response);
  // k is 0 when there is no typed response; success below requires exactly one answered group per
  // group asked for.
  const uint64_t k = typed ? typed->parameterGroupArray_Count() : 0;
  const uint64_t stored = groups_.size();
  if (typed && !error && k == stored) {
    // Without a timing clock, the last update is recorded as 0, which is still a valid time.
    lastUpdateTime_ = timingClock_ ? timingClock_->relativeTimeMillis() : 0;
    handleClientParametersResponse(*typed);
    callStartupHandler(std::nullopt);
    stopDesperateRetryAttempts();
    // When the answer leaves groups that need a refetch, the code logs and falls through to the
    // retry path below.
    if (!needsRefetch()) return;
    KRVCLog(
        "ClientParametersResponse contains invalid parameters, %d attempts remaining (%llu vs "
        "%llu). %s",
        retries, static_cast<unsigned long long>(k), static_cast<unsigned long long>(stored),
        "(null)");
  } else {
    KRVCLog("ClientParametersRequest failed, %d attempts remaining (%llu vs %llu). %s", retries,
            static_cast<unsigned long long>(k), static_cast<unsigned long long>(stored),
            error ? error->description().c_str() : "(null)");
  }
  if (retries >= 1) {
    std::weak_ptr<KRVClientParameters> weak = weak_from_this();
    // Backoff of 1 << (kStartRetries − retries) seconds: the first failure waits 1 s, then 2, then
    // 4, with one retry fewer each time, and force carried along.
    platform::DispatchQueue::main()->after(
        static_cast<double>(1 << (kStartRetries - retries)), [weak, retries, force] {
          if (auto self = weak.lock()) self->sendClientParametersRequest(retries - 1, force);
        });
    return;
  }
  // Once the retries are spent, a desperate mode already running is left to continue on its own.
  if (desperatelyRetrying_) return;
  // An answer that was not one group per group asked for is a failure too, even though the
  // transport reported none: the start must not be reported as a success.
  if (!error) error = KRVMakeClassError(className(), kIncompleteResponseErrorCode);
  callStartupHandler(error);
  // Desperate retrying starts only when no parameters were ever loaded, either from storage or
  // from a successful answer.
  if (lastUpdateTime_ == kKRVTimingClock_InvalidTime) startDesperateRetryAttempts();
}

void KRVClientParameters::handleClientParametersResponse(
    const KRVx_PXHClientParametersResponseProto& response) {
  platform::Value::Dictionary changed;
  if (auto array = response.parameterGroupArray()) {
    for (const auto& object : array->objects()) {
      auto group = std::static_pointer_cast<KRVx_PXHParameterGroupProto>(object);
      // A group without a hash is unchanged on the server's side.
      if (group->type() == 0 || !group->hasHash_p()) continue;
      if (updateParamGroup(group)) changed[TypeKey(group->type())] = true;
    }
  }
  if (!storagePath_.empty()) {
    const std::string path = storagePath_;
    // If anything changed, a snapshot of every stored group is saved on the file queue. Otherwise
    // only the file's modification time is moved to now, which the next reload reads as the last
    // update.
    if (!changed.empty()) {
      auto snapshot = storedGroupsMessage();
      KRVScheduleFileIOBlock([snapshot, path] { KRVSaveProto(*snapshot, path); });
    } else if (timingClock_) {
      const int64_t now = timingClock_->currentTimeMillis();
      KRVScheduleFileIOBlock([now, path] { setLastUpdateTimestamp(now, path); });
    }
  }
  platform::Value userInfo(std::move(changed));
  // A pending forced notification replaces the changed keys with every stored key. The flag is
  // cleared only once a non-empty notification is actually posted.
  if (forceUpdateNotification_) userInfo = notificationUserInfoForAllGroups();
  const auto* dictionary = userInfo.asDictionary();
  if (dictionary && !dictionary->empty()) {
    forceUpdateNotification_ = false;
    platform::NotificationCenter::defaultCenter()->post(kKRVClientParametersUpdated,
                                                        shared_from_this(), userInfo);
  }
}

std::shared_ptr<KRVx_PXHClientParametersResponseProto> KRVClientParameters::storedGroupsMessage()
    const {
  auto message = KRVx_PXHClientParametersResponseProto::message();
  auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  // Groups are stored in the map's order of ascending type.
  for (const auto& [type, group] : groups_) array->addObject(group);
  message->setParameterGroupArray(array);
  return message;
}

void KRVClientParameters::callStartupHandler(std::optional<platform::Error> error) {
  if (!startupHandler_) return;
  // One-shot: the handler is moved out before it is called, so it runs at most once.
  std::exchange(startupHandler_, nullptr)(std::move(error));
}

void KRVClientParameters::startDesperateRetryAttempts() {
  if (desperatelyRetrying_) return;
  desperatelyRetrying_ = true;
  // forceUpdateNotification_ makes the eventual success post every group.
  forceUpdateNotification_ = true;
  std::weak_ptr<KRVClientParameters> weak = weak_from_this();
  networkFoundObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
      kKRVNetworkMonitorNetworkFound, nullptr, platform::DispatchQueue::main(),
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->retryDesperately();
      });
  // The network-found observer is always added; the periodic long retry runs only when
  // keepsTrying_ is set.
  if (keepsTrying_) scheduleLongRetry();
}

void KRVClientParameters::scheduleLongRetry() {
  std::weak_ptr<KRVClientParameters> weak = weak_from_this();
  // The generation is captured so that once stopDesperateRetryAttempts bumps it, this chain ends
  // even if desperate retrying restarts later.
  const uint64_t generation = desperateGeneration_;
  platform::DispatchQueue::main()->after(
      static_cast<double>(1 << (kStartRetries - 1)), [weak, generation] {
        auto self = weak.lock();
        if (!self || !self->desperatelyRetrying_ || generation != self->desperateGeneration_) {
          return;
        }
        self->retryDesperately();
        self->scheduleLongRetry();
      });
}

void KRVClientParameters::stopDesperateRetryAttempts() {
  desperatelyRetrying_ = false;
  // Bumping the generation stops any long-retry chain already scheduled.
  ++desperateGeneration_;
  if (networkFoundObserver_) {
    platform::NotificationCenter::defaultCenter()->removeObserver(*networkFoundObserver_);
    networkFoundObserver_.reset();
  }
}

// No backoff retries and not forced, so the call is dropped while another request is in flight.
void KRVClientParameters::retryDesperately() { sendClientParametersRequest(0, false); }

bool KRVClientParameters::updateParamGroup(const GroupPtr& group) {
  if (!group) return false;
  const int32_t type = group->type();
  // A known type is stored only after its typed fields accept it. An unknown type is erased, and
  // the result is true only if something was removed.
  if (groupTypes_.count(type)) {
    if (!updateTypedParamGroup(*group)) return false;
    groups_[type] = group;
    return true;
  }
  return groups_.erase(type) > 0;
}

bool KRVClientParameters::updateTypedParamGroup(const KRVx_PXHParameterGroupProto& group) {
  // The lock covers the three per-type fields that the accessors below return.
  std::lock_guard lock(groupsMutex_);
  switch (group.type()) {
    case kEnableFeaturesType:
      // Feature switches are merged with the earlier value instead of replaced; see
      // mergeEnabledFeatureParams.
      enableFeaturesParams_ =
          mergeEnabledFeatureParams(enableFeaturesParams_, group.enableFeatures());
      return true;
    case kServerSettingType:
      // Server settings are taken as given, but logging is replaced only when the group carries
      // it.
      serverSettingParams_ = group.serverSetting();
      return true;
    case kLoggingType:
      if (group.hasLogging()) loggingParams_ = group.logging();
      return true;
    default:
      return false;
  }
}

void KRVClientParameters::updateClientProperties(KRVx_TVBNativeClientProperties&) const {}

std::shared_ptr<KRVx_PXHEnableFeatureParametersProto>
KRVClientParameters::mergeEnabledFeatureParams(
    const std::shared_ptr<const KRVx_PXHEnableFeatureParametersProto>& old,
    const std::shared_ptr<const KRVx_PXHEnableFeatureParametersProto>& newer) {
  // With no newer value, the result is a copy of the old one (or null); with no old value, a copy
  // of the newer one.
  if (!newer) return old ? old->copy() : nullptr;
  if (!old) return newer->copy();
  auto merged = old->copy();
  // Once any group switches these off they stay off for the life of the process.
#define KRV_AND_SWITCH(get, set) merged->set(old->get() && newer->get())
  // True only if both are true: an old true and a newer false give false, and an old false stays
  // false even if the newer value is true.
  KRV_AND_SWITCH(kestrelLogin, setKestrelLogin);
  KRV_AND_SWITCH(locationSharing, setLocationSharing);
  KRV_AND_SWITCH(userGeneratedContent, setUserGeneratedContent);
  KRV_AND_SWITCH(reportLocalIssue, setReportLocalIssue);
  KRV_AND_SWITCH(myPlots, setMyPlots);
  KRV_AND_SWITCH(starringSync, setStarringSync);
  KRV_AND_SWITCH(kmlSearch, setKmlSearch);
  KRV_AND_SWITCH(bicycling, setBicycling);
  KRV_AND_SWITCH(ratingsReviewtext, setRatingsReviewtext);
  KRV_AND_SWITCH(tilePrefetching, setTilePrefetching);
  KRV_AND_SWITCH(activePlaceSuggestions, setActivePlaceSuggestions);
  KRV_AND_SWITCH(checkinAddPlace, setCheckinAddPlace);
  KRV_AND_SWITCH(orvaneSocial, setOrvaneSocial);
  KRV_AND_SWITCH(downloadMapArea, setDownloadMapArea);
  KRV_AND_SWITCH(photoUpload, setPhotoUpload);
  KRV_AND_SWITCH(pertile, setPertile);
  KRV_AND_SWITCH(reviews, setReviews);
#undef KRV_AND_SWITCH
#define KRV_NEW_SWITCH(get, set) merged->set(newer->get())
  // These switches simply follow the newest value.
  KRV_NEW_SWITCH(promptToRateApp, setPromptToRateApp);
  KRV_NEW_SWITCH(spotlightPersonalizedDeftmaps, setSpotlightPersonalizedDeftmaps);
  KRV_NEW_SWITCH(spotlightPersonalizedDeftmapsStars, setSpotlightPersonalizedDeftmapsStars);
  KRV_NEW_SWITCH(iAmHere, setIAmHere);
  KRV_NEW_SWITCH(unifiedWireFormatTiles, setUnifiedWireFormatTiles);
  KRV_NEW_SWITCH(imageryViewerKerbline, setImageryViewerKerbline);
  KRV_NEW_SWITCH(imageryViewerKerblineSwipe, setImageryViewerKerblineSwipe);
  KRV_NEW_SWITCH(locationSharing55, setLocationSharing55);
  KRV_NEW_SWITCH(showRedoSearchButtonOnPan, setShowRedoSearchButtonOnPan);
  KRV_NEW_SWITCH(enableChainLeanUi, setEnableChainLeanUi);
  KRV_NEW_SWITCH(openHoursNextSevenDays, setOpenHoursNextSevenDays);
  KRV_NEW_SWITCH(enableIpxhSnaptileSnappingAndFetching, setEnableIpxhSnaptileSnappingAndFetching);
#undef KRV_NEW_SWITCH
  return merged;
}

bool KRVClientParameters::setLastUpdateTimestamp(int64_t millisSince1970, const std::string& path) {
  struct timespec times[2];
  // Both the access and the modification time are set: 1,234,567 ms gives 1234 s and 567,000,000
  // ns. The result is false when utimensat fails.
  times[0].tv_sec = static_cast<time_t>(millisSince1970 / 1000);
  times[0].tv_nsec = static_cast<long>((millisSince1970 % 1000) * 1'000'000);
  times[1] = times[0];
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::map<int32_t, KRVClientParameters::GroupPtr> KRVClientParameters::groupsByType() const {
  // Returns a copy of the map; the group objects themselves are shared with it.
  return groups_;
}

std::shared_ptr<const KRVx_PXHEnableFeatureParametersProto>
KRVClientParameters::enableFeaturesParams() const {
  // The pointer is copied under the lock; the caller then keeps that object even if a later update
  // replaces the field.
  std::lock_guard lock(groupsMutex_);
  return enableFeaturesParams_;
}

std::shared_ptr<const KRVx_PXHLoggingParametersProto> KRVClientParameters::loggingParams() const {
  std::lock_guard lock(groupsMutex_);
  return loggingParams_;
}

std::shared_ptr<const KRVx_PXHServerSettingParametersProto>
KRVClientParameters::serverSettingParams() const {
  std::lock_guard lock(groupsMutex_);
  return serverSettingParams_;
}

std::string KRVClientParameters::description() const {
  std::ostringstream out;
  out << className() << " " << static_cast<const void*>(this) << ": (\n";
  bool first = true;
  // Groups are listed in type order, separated by commas.
  for (const auto& [type, group] : groups_) {
    if (!first) out << ",\n";
    first = false;
    out << group->description();
  }
  out << "\n)";
  return out.str();
}
