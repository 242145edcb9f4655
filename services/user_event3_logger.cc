/*
 * Builds usage-log events, gives most of them a client event id and queues them until they are
 * sent to the server in one request. Most add methods build a message and pass it to
 * queueAndProcessEvent, which numbers it from the persisted sequence counter, links it to the
 * previous event and hands it to queueEvent. Camera and prefetch events skip that numbering and go
 * straight to queueEvent. Most shared state is read and written under mutex_, but the pending
 * impressions and the active page are not. Events that fail to send go to the retrier when one is
 * set, and back on the queue otherwise.
 */
#include "services/user_event3_logger.h"

#include "base/system_clock.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/notification_center.h"
#include "proto/messages/click_tracking_cgi.pb.h"
#include "proto/messages/eventid.pb.h"
#include "proto/messages/logged_feature.pb.h"
#include "proto/messages/logging_params.pb.h"
#include "proto/messages/p_x_h_user_event3.pb.h"
#include "proto/messages/user_event3.pb.h"
#include "proto/messages/user_event3_request.pb.h"
#include "proto/messages/visual_element_lite.pb.h"
#include "proto/pb_mutable_array.h"
#include "services/braid_connection_protocol.h"
#include "services/braid_protobuffer_request.h"
#include "services/click_tracking.h"

namespace {

// Interactions on these element types take the application's start time instead of the time they
// are queued.
constexpr int32_t kAppStartTypes[] = {8558, 8559};

std::shared_ptr<KRVx_LOGVisualElementLiteProto> LiteElement(int32_t uiType) {
  auto lite = KRVx_LOGVisualElementLiteProto::message();
  lite->setUiType(uiType);
  return lite;
}

// Creates and attaches the logged event when absent, so callers can always amend the sub-message
// that the event holds.
std::shared_ptr<KRVx_LOGPXHLoggedUserEvent3> LoggedEventOf(KRVx_PXHUserEvent3& event) {
  if (!event.hasLoggedUe3()) event.setLoggedUe3(KRVx_LOGPXHLoggedUserEvent3::message());
  return event.loggedUe3();
}

// Same create-if-absent rule for the logging params.
std::shared_ptr<KRVx_TVRRLoggingParams> LoggingParamsOf(KRVx_PXHUserEvent3& event) {
  if (!event.hasLoggingParams()) event.setLoggingParams(KRVx_TVRRLoggingParams::message());
  return event.loggingParams();
}

// Reuses the click tracking already on the params when there is one, so only its type changes; the
// result is set back on the params either way.
void SetClickTrackingType(KRVx_TVRRLoggingParams& params, int32_t veType) {
  auto clickTracking =
      params.hasClickTracking() ? params.clickTracking() : KRVx_LOGClickTrackingCGI::message();
  clickTracking->setVeType(veType);
  params.setClickTracking(clickTracking);
}

}  // namespace

// Ei and vzc are always stored. A type that is not valid for logging stops there. A valid type
// goes into the client element tree when there is a vzc, and into click tracking when there is
// none.
void KRVSetLoggingParams(KRVx_TVRRLoggingParams& params, const std::string& ei,
                         const std::string& vzc, int32_t veType) {
  params.setEi(ei);
  params.setVzc(vzc);
  if (!KRVx_TVCSIsTypeValidForLogging(veType)) return;
  if (!vzc.empty()) {
    params.clientVeTreeArray()->addObject(LiteElement(veType));
  } else {
    SetClickTrackingType(params, veType);
  }
}

// The sequence counter is read from userDefaults_, so it relies on userDefaults_ being initialised
// first. The impression set shares the logger's clock.
KRVUserEvent3Logger::KRVUserEvent3Logger(std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
                                         std::shared_ptr<KRVTimingClock> clock,
                                         std::shared_ptr<KRVLoggerDefaults> loggerDefaults)
    : connection_(std::move(connection)),
      clock_(std::move(clock)),
      userDefaults_(std::move(loggerDefaults)),
      nextSequenceID_(userDefaults_->nextLoggerSequenceID()),
      pendingImpressions_(clock_) {
  recentServerEventID_ = userDefaults_->recentServerEventID();
  // A stored id that does not decode as a server-generated id is dropped both here and in the
  // defaults, so it never prefixes client ids.
  if (recentServerEventID_ && !isServerGeneratedEI(*recentServerEventID_)) {
    recentServerEventID_.reset();
    userDefaults_->setRecentServerEventID(std::nullopt);
  }
}

void KRVUserEvent3Logger::setRetrier(std::shared_ptr<KRVUserEvent3Retrier> retrier) {
  std::lock_guard lock(mutex_);
  retrier_ = std::move(retrier);
}
std::shared_ptr<KRVUserEvent3Retrier> KRVUserEvent3Logger::retrier() const {
  std::lock_guard lock(mutex_);
  return retrier_;
}
std::optional<std::string> KRVUserEvent3Logger::recentServerEventID() const {
  std::lock_guard lock(mutex_);
  return recentServerEventID_;
}
std::optional<std::string> KRVUserEvent3Logger::previousEventID() const {
  std::lock_guard lock(mutex_);
  return previousEventID_;
}
void KRVUserEvent3Logger::setPreviousEventID(std::optional<std::string> eventID) {
  std::lock_guard lock(mutex_);
  previousEventID_ = std::move(eventID);
}
KRVUserEvent3Logger::DebugOutputFilter KRVUserEvent3Logger::debugOutputFilter() const {
  std::lock_guard lock(mutex_);
  return debugOutputFilter_;
}
void KRVUserEvent3Logger::setDebugOutputFilter(DebugOutputFilter filter) {
  std::lock_guard lock(mutex_);
  debugOutputFilter_ = std::move(filter);
}

// Takes the next sequence number and persists the following one at once, so numbers keep rising
// across launches. The result is the recent server id, a colon and the number: with no server id
// and sequence 7 it is ":7", and the next call gives ":8".
std::string KRVUserEvent3Logger::clientEventIdForLoggedEvent(
    KRVx_LOGPXHLoggedUserEvent3* loggedEvent) {
  std::lock_guard lock(mutex_);
  const uint32_t sequence = nextSequenceID_;
  nextSequenceID_ = sequence + 1;
  userDefaults_->setNextLoggerSequenceID(nextSequenceID_);
  // The sequence id is cast to int32, so values above INT32_MAX come out negative.
  if (loggedEvent) loggedEvent->setSequenceId(static_cast<int32_t>(sequence));
  return recentServerEventID_.value_or("") + ":" + std::to_string(sequence);
}

std::string KRVUserEvent3Logger::uniqueClientEventId() {
  return clientEventIdForLoggedEvent(nullptr);
}

// Counts as client-generated only when the id decodes and carries a client counter.
bool KRVUserEvent3Logger::isClientGeneratedEI(const std::string& eventID) {
  auto message = KRVx_DecodeClientEventIdMessage(eventID);
  return message && message->hasClientCounter();
}

// Server-generated means it decodes as an event id message but is not client-generated; an id that
// does not decode is neither.
bool KRVUserEvent3Logger::isServerGeneratedEI(const std::string& eventID) {
  return !isClientGeneratedEI(eventID) && KRVx_DecodeEventIdMessage(eventID) != nullptr;
}

// Gives the event its client id and sequence, sets its logical parent to the previous queued id,
// and then makes its own id the previous one so the next event chains to it.
std::string KRVUserEvent3Logger::queueAndProcessEvent(
    const std::shared_ptr<KRVx_PXHUserEvent3>& event) {
  std::lock_guard lock(mutex_);
  auto logged = LoggedEventOf(*event);
  const std::string id = clientEventIdForLoggedEvent(logged.get());
  event->setClientEventId(id);
  auto params = LoggingParamsOf(*event);
  if (previousEventID_) params->setLogicalParentId(*previousEventID_);
  // A timestamp put on the logged event, such as the application start time, is moved to the event
  // itself, so queueEvent keeps it instead of stamping the current time.
  if (logged->hasRawClientTimestampMs()) {
    event->setRawClientTimestampMs(logged->rawClientTimestampMs());
    logged->setHasRawClientTimestampMs(false);
  }
  queueEvent(event);
  previousEventID_ = id;
  return id;
}

// Events without a timestamp get the current time. The notification is posted outside the lock,
// with the event as its object.
void KRVUserEvent3Logger::queueEvent(const std::shared_ptr<KRVx_PXHUserEvent3>& event) {
  {
    std::lock_guard lock(mutex_);
    if (!event->hasRawClientTimestampMs()) {
      event->setRawClientTimestampMs(clock_->currentTimeMillis());
    }
    pendingEvents_.push_back(event);
  }
  platform::NotificationCenter::defaultCenter()->post(kDidQueueEventNotification, event);
}

// The interaction is handed back through the out parameter so callers can fill it in after it is
// attached. The leaf element is added only for a type valid for logging.
std::shared_ptr<KRVx_PXHUserEvent3> KRVUserEvent3Logger::newInteractionEvent(
    int32_t veType, std::shared_ptr<KRVx_LOGPXHUserInteraction>* interaction) {
  auto event = KRVx_PXHUserEvent3::message();
  auto logged = KRVx_LOGPXHLoggedUserEvent3::message();
  *interaction = KRVx_LOGPXHUserInteraction::message();
  if (KRVx_TVCSIsTypeValidForLogging(veType)) {
    (*interaction)->setClientLeafVe(LiteElement(veType));
  }
  logged->setUserInteraction(*interaction);
  event->setLoggedUe3(logged);
  return event;
}

std::string KRVUserEvent3Logger::addUserInteraction(
    int32_t action, int32_t veType, std::shared_ptr<KRVx_LOGPXHUserInteraction_Params> params) {
  std::shared_ptr<KRVx_LOGPXHUserInteraction> interaction;
  auto event = newInteractionEvent(veType, &interaction);
  interaction->setAction(static_cast<KRVx_PXHAction>(action));
  if (params) interaction->setParams(params);
  for (int32_t type : kAppStartTypes) {
    // These interactions are dated at the start of the application.
    if (veType == type) event->loggedUe3()->setRawClientTimestampMs(clock_->appStartTimeMillis());
  }
  return queueAndProcessEvent(event);
}

std::string KRVUserEvent3Logger::addUserInteraction(
    int32_t action, const KRVServerVisualElement& ve, int32_t veType,
    std::shared_ptr<KRVx_LOGPXHUserInteraction_Params> params) {
  std::shared_ptr<KRVx_LOGPXHUserInteraction> interaction;
  auto event = newInteractionEvent(veType, &interaction);
  interaction->setAction(static_cast<KRVx_PXHAction>(action));
  interaction->setContentEi(ve.ei());
  auto content = KRVx_LOGPXHVisualElement::message();
  content->setServerVzc(ve.vzc());
  interaction->setContentVe(content);
  // The fingerprint is logged only when present and not the none value.
  if (auto fprint = ve.fprint(); fprint && *fprint != kKRVVisualElementFingerprintNone) {
    interaction->setFeatureFprint(*fprint);
  }
  if (params) interaction->setParams(params);
  return queueAndProcessEvent(event);
}

std::string KRVUserEvent3Logger::addUserInteraction(int32_t action, const std::string& ei,
                                                    const std::string& vzc, int32_t veType) {
  std::shared_ptr<KRVx_LOGPXHUserInteraction> interaction;
  auto event = newInteractionEvent(veType, &interaction);
  interaction->setAction(static_cast<KRVx_PXHAction>(action));
  interaction->setContentEi(ei);
  auto content = KRVx_LOGPXHVisualElement::message();
  content->setServerVzc(vzc);
  interaction->setContentVe(content);
  return queueAndProcessEvent(event);
}

std::string KRVUserEvent3Logger::addPrimaryUserAction(int32_t userAction, int32_t veType) {
  std::shared_ptr<KRVx_LOGPXHUserInteraction> interaction;
  auto event = newInteractionEvent(veType, &interaction);
  interaction->setPrimaryUserAction(static_cast<KRVx_LOGUserAction>(userAction));
  return queueAndProcessEvent(event);
}

// The client id of the checkpoint event is not returned.
void KRVUserEvent3Logger::addAppCheckpoint(int32_t checkpoint) {
  auto appEvent = KRVx_LOGPXHAppEvent::message();
  appEvent->setAppCheckpoint(static_cast<KRVx_PXHAppCheckpoint>(checkpoint));
  addAppEvent(appEvent);
}

std::string KRVUserEvent3Logger::addAppEvent(std::shared_ptr<KRVx_LOGPXHAppEvent> appEvent) {
  auto event = KRVx_PXHUserEvent3::message();
  LoggedEventOf(*event)->setAppEvent(std::move(appEvent));
  return queueAndProcessEvent(event);
}

void KRVUserEvent3Logger::addNavigationSession(
    std::shared_ptr<KRVx_LOGPXHNavigationSession> session) {
  auto event = KRVx_PXHUserEvent3::message();
  LoggedEventOf(*event)->setNavigationSession(std::move(session));
  queueAndProcessEvent(event);
}

// Amends an existing viewport update when the event has one; a null camera or content leaves that
// field as it was.
void KRVUserEvent3Logger::addViewportUpdate(const std::shared_ptr<KRVx_PXHUserEvent3>& event,
                                            std::shared_ptr<KRVx_TVGEOMCamera> camera,
                                            std::shared_ptr<KRVx_TVRRSContent> content) {
  auto viewport =
      event->hasViewportUpdate() ? event->viewportUpdate() : KRVx_PXHViewportUpdate::message();
  if (camera) viewport->setSceneCamera(std::move(camera));
  if (content) viewport->setSceneContent(std::move(content));
  event->setViewportUpdate(viewport);
}

// Queued without a client id or sequence, and it does not become the previous event. Unlike
// KRVSetLoggingParams, the click-tracking type is set whatever its validity.
void KRVUserEvent3Logger::addCameraChange(std::shared_ptr<KRVx_TVGEOMCamera> camera,
                                          std::shared_ptr<KRVx_TVRRSContent> content,
                                          int32_t veType) {
  auto event = KRVx_PXHUserEvent3::message();
  auto params = LoggingParamsOf(*event);
  {
    std::lock_guard lock(mutex_);
    if (previousEventID_) params->setLogicalParentId(*previousEventID_);
  }
  SetClickTrackingType(*params, veType);
  addViewportUpdate(event, std::move(camera), std::move(content));
  queueEvent(event);
}

void KRVUserEvent3Logger::addMapCameraChange(
    std::shared_ptr<KRVx_TVGEOMCamera> camera, std::shared_ptr<KRVx_TVRRSContent> content,
    std::shared_ptr<KRVx_TVRRLoggingParams> loggingParams,
    const std::vector<std::shared_ptr<KRVx_TVRRLoggedFeature>>* loggedFeatures, int32_t veType) {
  auto event = KRVx_PXHUserEvent3::message();
  // A logical parent the caller already set is kept; only a missing one is filled from the
  // previous event.
  auto params = loggingParams ? loggingParams : KRVx_TVRRLoggingParams::message();
  // The event takes the caller's params object itself; later steps amend that object.
  event->setLoggingParams(params);
  if (!params->hasLogicalParentId()) {
    std::lock_guard lock(mutex_);
    if (previousEventID_) params->setLogicalParentId(*previousEventID_);
  }
  SetClickTrackingType(*params, veType);
  addViewportUpdate(event, std::move(camera), std::move(content));
  if (loggedFeatures) {
    // Exists here because addViewportUpdate has just set it.
    auto viewport = event->viewportUpdate();
    for (const auto& feature : *loggedFeatures) viewport->loggedFeatureArray()->addObject(feature);
  }
  queueEvent(event);
}

void KRVUserEvent3Logger::addPrefetchUpgrade(int32_t type, const std::string& ei) {
  // For this type, an ei is logged once until the next send or reset clears the set; a repeat
  // returns without queuing. Other types are queued every time.
  if (type == kPrefetchUpgradeOncePerSend) {
    std::lock_guard lock(mutex_);
    if (!tilePrefetchUpgradeProcessedEIs_.insert(ei).second) return;
  }
  auto event = KRVx_PXHUserEvent3::message();
  auto upgrade = KRVx_PXHPrefetchUpgrade::message();
  upgrade->setType(static_cast<KRVx_PXHPrefetchUpgrade_Type>(type));
  upgrade->setEi(ei);
  event->setPrefetchUpgrade(upgrade);
  queueEvent(event);
}

void KRVUserEvent3Logger::activatePage(std::shared_ptr<const void> page, int32_t veType,
                                       int32_t activationId) {
  // Activating the same type and activation id again does nothing: no notification, no impressions
  // sent and no event.
  if (veType == activePageType_ && activationId == activePageId_) return;
  platform::NotificationCenter::defaultCenter()->post(kWillActivatePageNotification,
                                                      std::const_pointer_cast<void>(page));
  activePage_ = page;
  activePageType_ = veType;
  activePageId_ = activationId;
  // The impressions gathered so far go out under the newly active page's type.
  queueImpressions();
  auto event = KRVx_PXHUserEvent3::message();
  auto activated = KRVx_LOGPXHPageActivatedEvent::message();
  activated->clientVeTreeArray()->addObject(LiteElement(veType));
  activated->setActivationId(activationId);
  LoggedEventOf(*event)->setPageActivatedEvent(activated);
  queueAndProcessEvent(event);
}

// Wraps the pending impressions under a root element of the active page type. The root lists the
// indexes of all earlier lite elements, highest first, and is appended after them: with 3
// impressions it holds 2, 1, 0 and sits at index 3.
void KRVUserEvent3Logger::queueImpressions() {
  if (auto event = pendingImpressions_.userEvent()) {
    auto root = LiteElement(activePageType_);
    auto impressions = event->loggedUe3()->impressions();
    // The copy goes into the impressions' element tree before the root gets its indexes.
    impressions->clientVeTreeArray()->addObject(root->copy());
    const uint64_t count = event->visualElementArray_Count();
    for (uint64_t index = count; index > 0; --index) {
      root->containsElementsArray()->addInt32(static_cast<int32_t>(index - 1));
    }
    event->visualElementArray()->addObject(root);
    queueAndProcessEvent(event);
  }
  // Runs whether or not an event was made.
  pendingImpressions_.removeAllObjects();
}

size_t KRVUserEvent3Logger::queuedEventCount() const {
  std::lock_guard lock(mutex_);
  return pendingEvents_.size();
}

// Each copy is parsed from the event's serialised data, so callers can change it without touching
// the queue.
KRVUserEvent3Events KRVUserEvent3Logger::queuedEventsCopy() const {
  std::lock_guard lock(mutex_);
  KRVUserEvent3Events copies;
  for (const auto& event : pendingEvents_) {
    copies.push_back(KRVx_PXHUserEvent3::parseFromData(event->data()));
  }
  return copies;
}

// Takes the whole queue under the lock and sends it as one request. An empty queue returns at once
// without calling the handler.
void KRVUserEvent3Logger::sendPendingEventsWithCompletionHandler(SendCompletion completionHandler) {
  KRVUserEvent3Events events;
  {
    std::lock_guard lock(mutex_);
    events.swap(pendingEvents_);
  }
  if (events.empty()) return;
  auto request = KRVx_PXHUserEvent3RequestProto::message();
  for (const auto& event : events) request->eventArray()->addObject(event);
  request->setClientSendTimestampMs(clock_->currentTimeMillis());
  // The callback holds the logger weakly: if the logger is gone, nothing is requeued or retried,
  // but the handler still runs.
  std::weak_ptr<KRVUserEvent3Logger> weak = weak_from_this();
  auto braidRequest = KRVBRAIDProtobufferRequest::requestWithID(
      kRequestID, request, KRVx_PXHUserEvent3ResponseProto::descriptor(),
      platform::DispatchQueue::main(),
      [weak, events, completionHandler](KRVx_PBMessagePtr, std::optional<platform::Error> error) {
        if (auto self = weak.lock()) {
          // On failure the sent events are saved or requeued; on success the retrier is asked to
          // resend events it saved earlier.
          if (error) {
            self->handleFailedEvents(events);
          } else if (auto retrier = self->retrier()) {
            retrier->retryMostRecentUserEventsWithCompletionHandler(nullptr);
          }
        }
        if (completionHandler) completionHandler(error);
      });
  connection_->sendRequest(braidRequest);
  std::lock_guard lock(mutex_);
  // Cleared after the request is handed over, so once-per-send prefetch upgrades can be logged
  // again for the next send.
  tilePrefetchUpgradeProcessedEIs_.clear();
}

void KRVUserEvent3Logger::handleFailedEvents(const KRVUserEvent3Events& events) {
  if (auto retrier = this->retrier()) {
    retrier->saveUserEventsForRetrying(events, nullptr);
  } else {
    // Requeued events go behind any queued since the send began.
    requeueEvents(events);
  }
}

void KRVUserEvent3Logger::requeueEvents(const KRVUserEvent3Events& events) {
  std::lock_guard lock(mutex_);
  pendingEvents_.insert(pendingEvents_.end(), events.begin(), events.end());
}

// Without a retrier nothing is taken and 0 is returned, leaving the queue as it was. Otherwise it
// returns how many events were handed over.
size_t KRVUserEvent3Logger::savePendingEventsWithCompletionHandler(
    std::function<void()> completionHandler) {
  auto retrier = this->retrier();
  if (!retrier) return 0;
  KRVUserEvent3Events events;
  {
    std::lock_guard lock(mutex_);
    events.swap(pendingEvents_);
  }
  retrier->saveUserEventsForRetrying(events, std::move(completionHandler));
  return events.size();
}

void KRVUserEvent3Logger::setRecentServerEventID(const std::string& eventID) {
  // Empty and non-server ids are ignored. An unchanged id is not written to the defaults again.
  if (eventID.empty() || !isServerGeneratedEI(eventID)) return;
  std::lock_guard lock(mutex_);
  if (recentServerEventID_ == eventID) return;
  recentServerEventID_ = eventID;
  userDefaults_->setRecentServerEventID(eventID);
}

// The sequence restarts at 0 and is persisted. Queued events, impressions and processed prefetch
// eis are dropped, while the recent server id and the previous event id are kept.
void KRVUserEvent3Logger::reset() {
  std::lock_guard lock(mutex_);
  nextSequenceID_ = 0;
  userDefaults_->setNextLoggerSequenceID(0);
  pendingEvents_.clear();
  pendingImpressions_.removeAllObjects();
  tilePrefetchUpgradeProcessedEIs_.clear();
}
