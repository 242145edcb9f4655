#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/system_clock.h"
#include "platform/foundation/error.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "proto/messages/client_parameters.pb.h"
// The update notification's name is shared with the tile pipeline, which observes it.
#include "tiles/tile_coordinate_generator.h"
// kKRVTimingClock_InvalidTime, the time of no valid set.
#include "tiles/tile_type_expirations.h"

class KRVBRAIDConnectionProtocol;
class KRVx_TVBNativeClientProperties;

// The server configures the client at run time through parameter groups. The client parameters
// fetch the groups their class knows with request 75, keep them in memory and in one file,
// refresh them every three hours while the application is active, retry with back-off when a
// fetch fails, and announce changes with kKRVClientParametersUpdated, whose user information maps
// the number of each changed group (as text) to true. Everything but the typed group accessors
// runs on the main thread; the accessors may be read from any thread.
class KRVClientParameters : public std::enable_shared_from_this<KRVClientParameters> {
 public:
  using StartupHandler = std::function<void(std::optional<platform::Error>)>;
  using GroupPtr = std::shared_ptr<KRVx_PXHParameterGroupProto>;

  static constexpr int64_t kRefreshIntervalSeconds = 10'800;
  static constexpr double kRefreshToleranceSeconds = 300;
  static constexpr int64_t kFreshnessMillis = 10'800'000;
  static constexpr int kStartRetries = 7;

  // Stores nothing in a file when the path is empty.
  static std::shared_ptr<KRVClientParameters> create(
      std::shared_ptr<KRVBRAIDConnectionProtocol> connection, std::string storagePath,
      std::shared_ptr<KRVTimingClock> timingClock);
  virtual ~KRVClientParameters();
  KRVClientParameters(const KRVClientParameters&) = delete;
  KRVClientParameters& operator=(const KRVClientParameters&) = delete;

  // Once only: loads the saved groups, announces every group, and fetches at once when the saved
  // set is missing, stale or incomplete. The handler runs once: with no error when a saved valid
  // set exists or the first fetch succeeds, else with the last error.
  void startWithCompletionHandler(StartupHandler handler);
  // Fetches now (with retries) and announces every group afterwards.
  void refetchClientParameters();
  void stopAutoUpdates();
  // Once the start's attempts have run out without an answer, the parameters wait for the
  // network to come back. With this set they also try again every 64 s (the longest of the
  // start's intervals): the service graph sets it, since it lives only while a map or another
  // user holds it, and a server that was away must not leave that map without styles for good.
  void setKeepsTryingAfterAttempts(bool keepsTrying) { keepsTrying_ = keepsTrying; }
  bool areParamsFresh() const;
  platform::Notification notificationForAllGroups();
  platform::Value notificationUserInfoForAllGroups() const;

  // The groups this class asks for.
  virtual std::set<int32_t> groupTypes() const;
  virtual bool needsRefetch() const { return false; }
  // Applies a group of any type; on success stores it (or, for a type the class does not ask
  // for, forgets a stored one).
  bool updateParamGroup(const GroupPtr& group);
  virtual void updateClientProperties(KRVx_TVBNativeClientProperties& properties) const;

  static std::shared_ptr<KRVx_PXHEnableFeatureParametersProto> mergeEnabledFeatureParams(
      const std::shared_ptr<const KRVx_PXHEnableFeatureParametersProto>& old,
      const std::shared_ptr<const KRVx_PXHEnableFeatureParametersProto>& newer);
  // Sets the file's modification date (milliseconds since 1970); answers whether it could.
  static bool setLastUpdateTimestamp(int64_t millisSince1970, const std::string& path);

  const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection() const { return connection_; }
  const std::string& storagePath() const { return storagePath_; }
  const std::shared_ptr<KRVTimingClock>& timingClock() const { return timingClock_; }
  bool isRequestInFlight() const { return requestInFlight_; }
  // Timing-clock milliseconds of the last complete answer; -1 without a valid set.
  int64_t lastUpdateTime() const { return lastUpdateTime_; }
  std::map<int32_t, GroupPtr> groupsByType() const;

  std::shared_ptr<const KRVx_PXHEnableFeatureParametersProto> enableFeaturesParams() const;
  std::shared_ptr<const KRVx_PXHLoggingParametersProto> loggingParams() const;
  std::shared_ptr<const KRVx_PXHServerSettingParametersProto> serverSettingParams() const;

  std::string description() const;

 protected:
  KRVClientParameters(std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
                      std::string storagePath, std::shared_ptr<KRVTimingClock> timingClock);
  // Fixes the group types; called by the factories once the object is whole.
  void finishCreation();
  // Applies a group of one of the class's types; false rejects it.
  virtual bool updateTypedParamGroup(const KRVx_PXHParameterGroupProto& group);
  virtual const char* className() const { return "KRVClientParameters"; }

  // Guards the typed groups, which other threads may read.
  mutable std::mutex groupsMutex_;

 private:
  void performFirstUpdateFromLastSavedTime();
  std::optional<int64_t> reloadSavedClientParameters();
  void performUpdateIfNeededOrForcingUpdate(bool force);
  void sendClientParametersRequest(int retries, bool force);
  void handleClientParameterResponse(KRVx_PBMessagePtr response,
                                     std::optional<platform::Error> error, int retries, bool force);
  void handleClientParametersResponse(const KRVx_PXHClientParametersResponseProto& response);
  void callStartupHandler(std::optional<platform::Error> error);
  void startDesperateRetryAttempts();
  void stopDesperateRetryAttempts();
  void retryDesperately();
  void scheduleLongRetry();
  std::shared_ptr<KRVx_PXHClientParametersResponseProto> storedGroupsMessage() const;

  const std::shared_ptr<KRVBRAIDConnectionProtocol> connection_;
  const std::string storagePath_;
  const std::shared_ptr<KRVTimingClock> timingClock_;
  std::set<int32_t> groupTypes_;
  int64_t lastUpdateTime_ = kKRVTimingClock_InvalidTime;
  std::map<int32_t, GroupPtr> groups_;
  bool started_ = false;
  StartupHandler startupHandler_;
  bool forceUpdateNotification_ = false;
  KRVTimingClockTask timerTask_;
  bool desperatelyRetrying_ = false;
  bool keepsTrying_ = false;
  // Tells a long retry that fires after the desperate attempts ended (or began anew) to stop.
  uint64_t desperateGeneration_ = 0;
  bool requestInFlight_ = false;
  std::vector<platform::NotificationObserverToken> appObservers_;
  std::optional<platform::NotificationObserverToken> networkFoundObserver_;

  std::shared_ptr<KRVx_PXHEnableFeatureParametersProto> enableFeaturesParams_;
  std::shared_ptr<KRVx_PXHLoggingParametersProto> loggingParams_;
  std::shared_ptr<KRVx_PXHServerSettingParametersProto> serverSettingParams_;
};
