#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/system_clock.h"
#include "fetcher/session_fetcher_service.h"
#include "fetcher/string_encoding.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch_group.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/url.h"
#include "services/braid_client_description.h"
#include "services/braid_client_state.h"
#include "services/braid_connection_protocol.h"
#include "services/braid_connection_request.h"
#include "services/braid_request_group.h"

class KRVBRAIDStreamingBody;
class KRVBRAIDStreamingReply;
class KRVx_LOCULocationDescriptor;
namespace krvcore::utils {
class JavaDataInput;
}

// Posted on the main thread before each POST starts, and after the server URL changed; the
// object is the connection.
inline constexpr const char kBRAIDConnectionStartingSendNotification[] =
    "BRAIDConnectionStartingSendNotification";
inline constexpr const char kBRAIDConnectionServerURLChanged[] = "BRAIDConnectionServerURLChanged";
// The path of the map server's batch endpoint.
inline constexpr const char kBRAIDConnectionEndpointPath[] = "/vqd/mmap";

// The one channel between the system and the map server. Requests are grouped by (authorizer,
// X-Geo version); up to batchSize of a group share one HTTP POST, whose body is built only when
// the URL session first reads it, so requests that arrive meanwhile still join. Every body
// starts with the client's identity and the client-properties request (62), and, while the
// client has no user cookie, the user-cookie request (15) before that. The reply is read
// request by request while it streams in, on a global queue, one reader per POST; every
// request hears exactly once: its response, or asyncRequestFailed with the fetcher's error or
// the connection's error 100 (unusable reply) or 101 (a frame that does not inflate or parse).
class KRVBRAIDConnection : public KRVBRAIDConnectionProtocol,
                           public std::enable_shared_from_this<KRVBRAIDConnection> {
  struct Passkey {};

 public:
  using Request = std::shared_ptr<KRVBRAIDConnectionRequest>;
  using LocationDescriptors = std::vector<std::shared_ptr<const KRVx_LOCULocationDescriptor>>;

  static constexpr int16_t kProtocolVersion = 24;
  static constexpr size_t kBatchSize = 50;
  // How long a reader waits, after the last response, for its fetch to complete.
  static constexpr double kCompletionWaitSeconds = 120;

  // Null when an argument is missing. Sending starts out not suspended.
  static std::shared_ptr<KRVBRAIDConnection> connectionWithServerURL(
      const platform::URL& serverURL, std::shared_ptr<const KRVBRAIDClientDescription> description,
      std::shared_ptr<KRVBRAIDClientState> clientState,
      std::shared_ptr<KRVx_QXBSessionFetcherService> fetcherService,
      std::shared_ptr<KRVTimingClock> timingClock);
  // "<application identifier> <SDK identifier> <system version> (gzip)": the bundle's
  // application identifier (the main bundle when null), a blank and the SDK identifier unless
  // that is empty, then the system part. The ending tells the servers that the client takes
  // gzip-framed replies.
  static std::string userAgentForBundle(std::shared_ptr<platform::Bundle> bundle,
                                        const std::string& SDKIdentifier);
  // A fetcher service with the user agent whose session delegate queue runs one operation at a
  // time ("KRVBraidConnectionFetcherDelegateQueue").
  static std::shared_ptr<KRVx_QXBSessionFetcherService> fetcherServiceWithUserAgent(
      const std::string& userAgent);

  KRVBRAIDConnection(Passkey, const platform::URL& serverURL,
                     std::shared_ptr<const KRVBRAIDClientDescription> description,
                     std::shared_ptr<KRVBRAIDClientState> clientState,
                     std::shared_ptr<KRVx_QXBSessionFetcherService> fetcherService,
                     std::shared_ptr<KRVTimingClock> timingClock);
  ~KRVBRAIDConnection() override;

  // Configuration.
  platform::URL serverURL() const;
  // Later batches go to the new URL; posts "BRAIDConnectionServerURLChanged".
  void setServerURL(const platform::URL& url);
  // A different list starts a new batch partition.
  void setLocationDescriptors(LocationDescriptors descriptors);
  LocationDescriptors locationDescriptors() const;
  // Requests sent from now on never join a group formed before.
  void startNewBatch();
  std::vector<int32_t> experimentIDs() const;
  void setExperimentIDs(std::vector<int32_t> ids);
  bool hasLocationFix() const { return hasLocationFix_; }
  void setHasLocationFix(bool value) { hasLocationFix_ = value; }
  void setNavUsage(int32_t value) { navUsage_ = value; }
  bool suppressUserState() const { return suppressUserState_; }
  void setSuppressUserState(bool value) { suppressUserState_ = value; }
  void setVoiceSearchEnabled(bool value) { voiceSearchEnabled_ = value; }
  std::shared_ptr<KRVx_QXBSessionFetcherService> fetcherService() const;
  // Null is ignored.
  void setCustomFetcherService(std::shared_ptr<KRVx_QXBSessionFetcherService> service);

  // Sending.
  void sendRequest(Request request) override;
  void enqueueRequest(Request request) override;
  void suspendSending();
  void resumeSending();
  // Sends a batch of only the requests the connection adds itself, without an X-Geo header;
  // the callback gets, on the main queue, whether the reply was read without error.
  void checkConnection(std::function<void(bool)> callback);

  // Queries.
  size_t pendingRequestCount() const;
  size_t pendingEnqueueCount() const;
  size_t numberOfBatchesInSuspension() const;
  int64_t numberOfConnectionsInProgress() const { return connectionsInProgress_; }
  bool isWaitingForCookies() const;
  // -1 before any reply completed, 0 while a POST is in progress, else the milliseconds since
  // the last reply completed.
  int64_t connectionIdleTimeMS() const;
  std::string legalCountry() const;
  void getOutgoingByteCount(int64_t* outgoing, int64_t* incoming) const;
  // Whether every reply reader finished within the time-out (whole milliseconds).
  bool waitOnCurrentStreamingConnectionsWithTimeout(double seconds);
  const std::shared_ptr<const KRVBRAIDClientDescription>& clientDescription() const {
    return clientDescription_;
  }
  const std::shared_ptr<KRVBRAIDClientState>& clientState() const { return clientState_; }
  const std::shared_ptr<KRVTimingClock>& timingClock() const { return timingClock_; }
  size_t batchSize() const { return kBatchSize; }
  int64_t lastRequestCompletedTime() const { return lastRequestCompletedTime_; }

  // Steps of a POST, used by the body and the reply.
  Request clientPropertiesRequestForRequests(const std::vector<Request>& requests);
  Request userCookieRequest();
  // Takes the requests of one body from the group (once per body).
  std::vector<Request> requestsForStreamingBodyForGroupID(const KRVBRAIDRequestGroupID& groupID);
  // Puts 62 (and 15 while there is no cookie) in front of the requests and writes the body.
  platform::Data buildServerPayloadForRequests(std::vector<Request>& requests);
  void internalStartConnectionWithGroupID(const KRVBRAIDRequestGroupID& groupID,
                                          bool asConnectionCheck,
                                          std::function<void(bool)> serverCallback);
  // Reads the echoed id and the request's response; false when the stream is out of step.
  bool readRequest(const Request& request, krvcore::utils::JavaDataInput& input);
  std::string XGeoHeaderValueFromLocationDescriptors(const LocationDescriptors& descriptors);
  void updateWaitingForCookies();
  void startConnectionsIfNeeded();

 private:
  class TaskID;
  void startConnectionWithParams(const KRVBRAIDRequestGroupID& groupID,
                                 const std::shared_ptr<TaskID>& taskID);
  // The X-Geo value of a group: the connection's descriptors merged with the group's overrides.
  std::string XGeoHeaderValueForGroupID(const KRVBRAIDRequestGroupID& groupID);
  // Under the lock.
  int64_t issueNewXGeoVersion() { return nextXGeoVersion_++; }
  std::shared_ptr<KRVBRAIDRequestGroup> findGroupLocked(
      const KRVBRAIDRequestGroupID& groupID) const;
  void readReply(krvcore::utils::JavaDataInput& input, std::optional<platform::Error> error,
                 KRVBRAIDStreamingReply& reply, const std::shared_ptr<KRVBRAIDStreamingBody>& body,
                 bool asConnectionCheck, const std::function<void(bool)>& serverCallback);

  mutable std::recursive_mutex mutex_;
  platform::URL serverURL_;
  const std::shared_ptr<const KRVBRAIDClientDescription> clientDescription_;
  const std::shared_ptr<KRVBRAIDClientState> clientState_;
  std::shared_ptr<KRVx_QXBSessionFetcherService> fetcherService_;
  const std::shared_ptr<KRVTimingClock> timingClock_;
  // The fetchers' callback queue: reply chunks are fed to the readers from here, in order.
  const std::shared_ptr<platform::DispatchQueue> delegateQueue_;
  const std::shared_ptr<platform::DispatchGroup> readerGroup_;

  std::optional<std::vector<Request>> suspendQueue_;
  std::optional<std::vector<Request>> suspendedEnqueueQueue_;
  std::vector<std::shared_ptr<KRVBRAIDRequestGroup>> pendingGroups_;
  std::vector<Request> enqueuedRequests_;
  const std::shared_ptr<KRVx_QXBStringEncoding> webSafeEncoder_;
  const bool hasCellularVoice_;
  const bool hasCellularData_;
  bool waitingForCookies_ = false;
  std::atomic<int64_t> outgoingByteCount_{0};
  std::atomic<int64_t> incomingByteCount_{0};
  std::atomic<int64_t> connectionsInProgress_{0};
  int64_t defaultXGeoVersion_ = 0;
  int64_t nextXGeoVersion_ = 1;
  std::vector<int32_t> experimentIDs_;
  std::atomic<bool> hasLocationFix_{false};
  std::atomic<bool> suppressUserState_{false};
  std::atomic<bool> voiceSearchEnabled_{false};
  std::atomic<int32_t> navUsage_{0};
  LocationDescriptors locationDescriptors_;
  std::atomic<int64_t> lastRequestCompletedTime_{-1};
};
