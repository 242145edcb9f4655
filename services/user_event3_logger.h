#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "services/user_event3_impression_set.h"
#include "services/visual_element.h"

class KRVBRAIDConnectionProtocol;
class KRVTimingClock;
class KRVx_LOGPXHAppEvent;
class KRVx_LOGPXHLoggedUserEvent3;
class KRVx_LOGPXHNavigationSession;
class KRVx_LOGPXHUserInteraction;
class KRVx_LOGPXHUserInteraction_Params;
class KRVx_PXHUserEvent3;
class KRVx_TVGEOMCamera;
class KRVx_TVRRLoggedFeature;
class KRVx_TVRRLoggingParams;
class KRVx_TVRRSContent;

// The persistent store of the logger's sequence and most recent server event id, supplied by
// its creator. It is called under the logger's lock and must never call back into the logger.
class KRVLoggerDefaults {
 public:
  virtual ~KRVLoggerDefaults() = default;
  virtual uint32_t nextLoggerSequenceID() = 0;
  virtual void setNextLoggerSequenceID(uint32_t sequenceID) = 0;
  virtual std::optional<std::string> recentServerEventID() = 0;
  virtual void setRecentServerEventID(const std::optional<std::string>& eventID) = 0;
};

using KRVUserEvent3Events = std::vector<std::shared_ptr<KRVx_PXHUserEvent3>>;

// Takes events whose request failed and offers them again later.
class KRVUserEvent3Retrier {
 public:
  virtual ~KRVUserEvent3Retrier() = default;
  virtual void saveUserEventsForRetrying(const KRVUserEvent3Events& events,
                                         std::function<void()> completionHandler) = 0;
  virtual void retryMostRecentUserEventsWithCompletionHandler(
      std::function<void()> completionHandler) = 0;
};

// Records what the user saw and did as UE3 events: interactions, impressions per page, page
// activations, checkpoints, camera changes and prefetch upgrades. Each processed event gets the
// client event id "<recent server event id>:<sequence>", the sequence surviving restarts through
// the defaults. Events wait until sendPendingEvents, which sends them as request 145.
class KRVUserEvent3Logger : public std::enable_shared_from_this<KRVUserEvent3Logger> {
 public:
  static constexpr const char kWillActivatePageNotification[] =
      "kKRVUserEvent3LoggerWillActivatePageNotification";
  static constexpr const char kDidQueueEventNotification[] =
      "kKRVUserEvent3LoggerDidQueueEventNotification";
  static constexpr int32_t kRequestID = 145;
  static constexpr int32_t kDefaultPageType = 5266;
  static constexpr int32_t kPrefetchUpgradeOncePerSend = 5;

  using SendCompletion = std::function<void(std::optional<platform::Error>)>;
  using DebugOutputFilter = std::function<bool(const KRVx_PXHUserEvent3&)>;

  // initWithConnection:clock:loggerDefaults:
  KRVUserEvent3Logger(std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
                      std::shared_ptr<KRVTimingClock> clock,
                      std::shared_ptr<KRVLoggerDefaults> loggerDefaults);

  void setRetrier(std::shared_ptr<KRVUserEvent3Retrier> retrier);
  std::shared_ptr<KRVUserEvent3Retrier> retrier() const;
  std::shared_ptr<const void> activePage() const { return activePage_.lock(); }
  int32_t activePageType() const { return activePageType_; }
  int32_t activePageId() const { return activePageId_; }
  KRVUserEvent3ImpressionSet& pendingImpressions() { return pendingImpressions_; }
  std::optional<std::string> recentServerEventID() const;
  std::optional<std::string> previousEventID() const;
  void setPreviousEventID(std::optional<std::string> eventID);
  DebugOutputFilter debugOutputFilter() const;
  void setDebugOutputFilter(DebugOutputFilter filter);

  // Interactions; each answers the new event's client event id.
  std::string addUserInteraction(
      int32_t action, int32_t veType,
      std::shared_ptr<KRVx_LOGPXHUserInteraction_Params> params = nullptr);
  std::string addUserInteraction(
      int32_t action, const KRVServerVisualElement& ve,
      int32_t veType = KRVx_kTVCSTypeForLoggingNone,
      std::shared_ptr<KRVx_LOGPXHUserInteraction_Params> params = nullptr);
  std::string addUserInteraction(int32_t action, const std::string& ei, const std::string& vzc,
                                 int32_t veType);
  std::string addPrimaryUserAction(int32_t userAction, int32_t veType);

  // Impressions, handed to the impression set.
  template <class T>
  bool addImpression(const T* object) {
    return pendingImpressions_.add(object);
  }
  template <class T>
  bool addImpression(const T* object, int32_t veType) {
    return pendingImpressions_.add(object, veType);
  }
  bool addImpressionVeType(int32_t veType) { return pendingImpressions_.addVeType(veType); }
  bool addImpressionEi(const std::string& ei, const std::string& vzc, int32_t veType) {
    return pendingImpressions_.addEi(ei, vzc, veType, true);
  }
  bool addImpressionVeType(int32_t veType, bool isVisible) {
    return pendingImpressions_.addEi(std::nullopt, std::nullopt, veType, isVisible);
  }

  void addAppCheckpoint(int32_t checkpoint);
  std::string addAppEvent(std::shared_ptr<KRVx_LOGPXHAppEvent> appEvent);
  void addNavigationSession(std::shared_ptr<KRVx_LOGPXHNavigationSession> session);
  void addCameraChange(std::shared_ptr<KRVx_TVGEOMCamera> camera,
                       std::shared_ptr<KRVx_TVRRSContent> content, int32_t veType);
  void addMapCameraChange(
      std::shared_ptr<KRVx_TVGEOMCamera> camera, std::shared_ptr<KRVx_TVRRSContent> content,
      std::shared_ptr<KRVx_TVRRLoggingParams> loggingParams,
      const std::vector<std::shared_ptr<KRVx_TVRRLoggedFeature>>* loggedFeatures, int32_t veType);
  void addPrefetchUpgrade(int32_t type, const std::string& ei);

  // Pages. The type is the page's own when it is a client visual element, else 5266.
  template <class T>
  void activatePage(const std::shared_ptr<T>& page, int32_t activationId) {
    const auto roles = KRVVisualElementRoles::of(page.get());
    activatePage(std::static_pointer_cast<const void>(page),
                 roles.client ? roles.client->veType() : kDefaultPageType, activationId);
  }
  void activatePage(std::shared_ptr<const void> page, int32_t veType, int32_t activationId);
  void queueImpressions();

  size_t queuedEventCount() const;
  KRVUserEvent3Events queuedEventsCopy() const;
  std::string uniqueClientEventId();
  std::string clientEventIdForLoggedEvent(KRVx_LOGPXHLoggedUserEvent3* loggedEvent);
  static bool isServerGeneratedEI(const std::string& eventID);
  static bool isClientGeneratedEI(const std::string& eventID);

  std::string queueAndProcessEvent(const std::shared_ptr<KRVx_PXHUserEvent3>& event);
  void queueEvent(const std::shared_ptr<KRVx_PXHUserEvent3>& event);

  void sendPendingEvents() { sendPendingEventsWithCompletionHandler(nullptr); }
  // With nothing queued the handler is never called: nothing pending means nothing sent.
  void sendPendingEventsWithCompletionHandler(SendCompletion completionHandler);
  size_t savePendingEventsWithCompletionHandler(std::function<void()> completionHandler);
  void handleFailedEvents(const KRVUserEvent3Events& events);
  // Appends events to the end of the queue, as a failed send without a retrier does.
  void requeueEvents(const KRVUserEvent3Events& events);
  void setRecentServerEventID(const std::string& eventID);
  void reset();

 private:
  std::shared_ptr<KRVx_PXHUserEvent3> newInteractionEvent(
      int32_t veType, std::shared_ptr<KRVx_LOGPXHUserInteraction>* interaction);
  void addViewportUpdate(const std::shared_ptr<KRVx_PXHUserEvent3>& event,
                         std::shared_ptr<KRVx_TVGEOMCamera> camera,
                         std::shared_ptr<KRVx_TVRRSContent> content);

  const std::shared_ptr<KRVBRAIDConnectionProtocol> connection_;
  const std::shared_ptr<KRVTimingClock> clock_;
  const std::shared_ptr<KRVLoggerDefaults> userDefaults_;

  // Guards the queue, the sequence, the event ids and the processed-EI set. Recursive: a
  // processed event is queued under the lock it was numbered under.
  mutable std::recursive_mutex mutex_;
  KRVUserEvent3Events pendingEvents_;
  uint32_t nextSequenceID_;
  std::set<std::string> tilePrefetchUpgradeProcessedEIs_;
  std::optional<std::string> recentServerEventID_;
  std::optional<std::string> previousEventID_;
  std::shared_ptr<KRVUserEvent3Retrier> retrier_;
  DebugOutputFilter debugOutputFilter_;

  // Main thread only.
  int32_t activePageType_ = 0;
  int32_t activePageId_ = 0;
  std::weak_ptr<const void> activePage_;
  KRVUserEvent3ImpressionSet pendingImpressions_;
};

// Fills logging params with an event id, a code and, when loggable, the type.
void KRVSetLoggingParams(KRVx_TVRRLoggingParams& params, const std::string& ei,
                         const std::string& vzc, int32_t veType);
