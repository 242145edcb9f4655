#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fetcher/fetcher_authorization_protocol.h"
#include "fetcher/session_fetcher_service_protocol.h"
#include "platform/foundation/data.h"
#include "platform/foundation/date.h"
#include "platform/foundation/dispatch_group.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/error.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/net/http_url_response.h"
#include "platform/net/input_stream.h"
#include "platform/net/url_authentication.h"
#include "platform/net/url_request.h"
#include "platform/net/url_session.h"
#include "platform/net/url_session_configuration.h"
#include "platform/net/url_session_delegate.h"
#include "platform/net/url_session_task.h"

// The fetcher's own failures.
inline constexpr const char KRVx_kQXBSessionFetcherErrorDomain[] = "com.orvane.QXBSessionFetcher";
enum : int64_t {
  // No URL, or begun while its task still runs.
  kKRVx_QXBSessionFetcherErrorDownloadFailed = -1,
  // A restored background session had no task.
  kKRVx_QXBSessionFetcherErrorBackgroundFetchFailed = -4,
  // The insecure-request rule refused the request.
  kKRVx_QXBSessionFetcherErrorInsecureRequest = -5,
  // The session gave no task.
  kKRVx_QXBSessionFetcherErrorTaskCreationFailed = -6,
};

// HTTP status failures: the code is the status, the reply body is under "data".
inline constexpr const char KRVx_kQXBSessionFetcherStatusDomain[] = "com.orvane.HTTPStatus";
inline constexpr const char KRVx_kQXBSessionFetcherStatusDataKey[] = "data";
inline constexpr const char KRVx_kQXBSessionFetcherNumberOfRetriesDoneKey[] =
    "kQXBSessionFetcherNumberOfRetriesDoneKey";
inline constexpr const char KRVx_kQXBSessionFetcherElapsedIntervalWithRetriesKey[] =
    "kQXBSessionFetcherElapsedIntervalWithRetriesKey";

// Notifications, posted on the main thread with the fetcher as object.
inline constexpr const char KRVx_kQXBSessionFetcherStartedNotification[] =
    "kQXBSessionFetcherStartedNotification";
inline constexpr const char KRVx_kQXBSessionFetcherStoppedNotification[] =
    "kQXBSessionFetcherStoppedNotification";
inline constexpr const char KRVx_kQXBSessionFetcherRetryDelayStartedNotification[] =
    "kQXBSessionFetcherRetryDelayStartedNotification";
inline constexpr const char KRVx_kQXBSessionFetcherRetryDelayStoppedNotification[] =
    "kQXBSessionFetcherRetryDelayStoppedNotification";
inline constexpr const char KRVx_kQXBSessionFetcherCompletionInvokedNotification[] =
    "kQXBSessionFetcherCompletionInvokedNotification";
inline constexpr const char KRVx_kQXBSessionFetcherCompletionDataKey[] = "data";
inline constexpr const char KRVx_kQXBSessionFetcherCompletionErrorKey[] = "error";

// Session identifiers of background sessions begin with the error domain.
inline constexpr const char KRVx_kQXBSessionIdentifierPrefix[] = "com.orvane.QXBSessionFetcher";

// A credential and the protection space it was given for: it answers challenges of that space
// only (scheme, host, port and, when set, realm).
struct KRVx_QXBBoundCredential {
  platform::URLCredential credential;
  std::string protocol;
  std::string host;
  int port = 0;
  std::optional<std::string> realm;

  bool matches(const platform::URLProtectionSpace& space) const;
};

// One HTTP or HTTPS fetch on a task of a URL session: the request and its body (bytes, a file or
// a stream supplied on demand), the insecure-request rule, the session (own, shared through a
// service), the reply (kept, handed out in chunks or written to a file), redirects, challenges,
// retries, the authoriser, and blocks that run on one callback queue.
//
// Every owner block runs on the callback queue (the main queue unless set), outside the
// fetcher's lock; session callbacks arrive on the session's delegate queue. Any thread may begin,
// stop, set or read.
class KRVx_QXBSessionFetcher : public platform::URLSessionDelegate,
                               public std::enable_shared_from_this<KRVx_QXBSessionFetcher> {
 public:
  using Data = platform::Data;
  using Error = platform::Error;
  using URLRequest = platform::URLRequest;
  using HTTPURLResponse = platform::HTTPURLResponse;

  using CompletionHandler = std::function<void(std::optional<Data>, std::optional<Error>)>;
  // Gets each chunk of the reply; nothing means "throw away what you have, a new response came".
  using AccumulateDataBlock = std::function<void(std::optional<Data>)>;
  using BodyStreamProvider =
      std::function<void(std::function<void(std::shared_ptr<platform::InputStream>)>)>;
  using ReceivedProgressBlock = std::function<void(int64_t bytesReceived, int64_t totalReceived)>;
  using TransferProgressBlock =
      std::function<void(int64_t bytes, int64_t totalBytes, int64_t totalBytesExpected)>;
  using ResumeDataBlock = std::function<void(Data)>;
  using DidReceiveResponseBlock = std::function<void(
      const HTTPURLResponse&, std::function<void(platform::ResponseDisposition)>)>;
  using ChallengeCompletion = std::function<void(platform::AuthChallengeDisposition,
                                                 std::optional<platform::URLCredential>)>;
  using ChallengeBlock =
      std::function<void(const std::shared_ptr<KRVx_QXBSessionFetcher>&,
                         const platform::URLAuthenticationChallenge&, ChallengeCompletion)>;
  using WillRedirectBlock = std::function<void(const HTTPURLResponse&, URLRequest,
                                               std::function<void(std::optional<URLRequest>)>)>;
  using WillCacheBlock = std::function<void(const HTTPURLResponse&,
                                            std::function<void(std::optional<HTTPURLResponse>)>)>;
  using RetryBlock =
      std::function<void(bool suggestedWillRetry, std::optional<Error>, std::function<void(bool)>)>;
  using ConfigurationBlock =
      std::function<void(KRVx_QXBSessionFetcher&, platform::URLSessionConfiguration&)>;
  // The testing hook's answer: all three empty lets the real request go out.
  using TestResponse = std::function<void(std::optional<HTTPURLResponse>, std::optional<Data>,
                                          std::optional<Error>)>;
  using TestBlock =
      std::function<void(const std::shared_ptr<KRVx_QXBSessionFetcher>&, TestResponse)>;

  // servicePriority value that skips the service's admission.
  static constexpr int64_t kPriorityNeverDelayed = std::numeric_limits<int64_t>::min();

  static std::shared_ptr<KRVx_QXBSessionFetcher> fetcherWithRequest(std::optional<URLRequest> request);
  static std::shared_ptr<KRVx_QXBSessionFetcher> fetcherWithURL(const platform::URL& url);
  static std::shared_ptr<KRVx_QXBSessionFetcher> fetcherWithURLString(std::string_view text);
  static std::shared_ptr<KRVx_QXBSessionFetcher> fetcherWithDownloadResumeData(Data resumeData);
  // The fetcher of a background session identifier: the live one, or a new fetcher without a
  // request given the identifier; nothing for an identifier of someone else.
  static std::shared_ptr<KRVx_QXBSessionFetcher> fetcherWithSessionIdentifier(
      const std::string& identifier);

  KRVx_QXBSessionFetcher(std::optional<URLRequest> request,
                         std::optional<platform::URLSessionConfiguration> configuration);
  ~KRVx_QXBSessionFetcher() override;
  KRVx_QXBSessionFetcher(const KRVx_QXBSessionFetcher&) = delete;
  KRVx_QXBSessionFetcher& operator=(const KRVx_QXBSessionFetcher&) = delete;

  // Beginning and ending.
  virtual void beginFetchWithCompletionHandler(CompletionHandler handler);
  void beginFetchMayDelay(bool mayDelay, bool mayAuthorize);
  virtual void stopFetching();
  virtual void stopFetchReleasingCallbacks(bool shouldReleaseCallbacks);
  // Blocks until the fetch is over; false when the time runs out.
  virtual bool waitForCompletionWithTimeout(double seconds);
  virtual bool isFetching();
  bool userStoppedFetching();

  // Request and response.
  std::optional<URLRequest> request();
  // Ignored while fetching.
  void setRequest(std::optional<URLRequest> request);
  // Applies at any time.
  void setMutableRequest(std::optional<URLRequest> request);
  void setRequestValue(std::optional<std::string> value, std::string_view field);
  void updateRequestValue(std::optional<std::string> value, std::string_view field);
  std::optional<HTTPURLResponse> response();
  int statusCode();
  virtual std::optional<platform::HTTPHeaderFields> responseHeaders();
  std::optional<Data> downloadedData();
  void setDownloadedData(std::optional<Data> data);
  int64_t downloadedLength();
  int64_t bodyLength();

  // Settings.
  std::optional<Data> bodyData();
  void setBodyData(std::optional<Data> data);
  std::optional<platform::URL> bodyFileURL();
  void setBodyFileURL(std::optional<platform::URL> url);
  void setBodyStreamProvider(BodyStreamProvider provider);
  bool useUploadTask();
  void setUseUploadTask(bool use);
  std::optional<platform::URL> destinationFileURL();
  void setDestinationFileURL(std::optional<platform::URL> url);
  std::optional<Data> downloadResumeData();
  void setDownloadResumeData(std::optional<Data> data);
  std::optional<platform::URLSessionConfiguration> configuration();
  void setConfiguration(std::optional<platform::URLSessionConfiguration> configuration);
  void setConfigurationBlock(ConfigurationBlock block);
  std::shared_ptr<platform::URLSessionCookieStore> cookieStorage();
  void setCookieStorage(std::shared_ptr<platform::URLSessionCookieStore> storage);
  std::shared_ptr<platform::DispatchQueue> sessionDelegateQueue();
  void setSessionDelegateQueue(std::shared_ptr<platform::DispatchQueue> queue);
  std::shared_ptr<platform::DispatchQueue> callbackQueue();
  void setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue);
  std::shared_ptr<platform::URLSession> session();
  void setSession(std::shared_ptr<platform::URLSession> session);
  std::shared_ptr<platform::URLSessionTask> sessionTask();
  void setSessionTask(std::shared_ptr<platform::URLSessionTask> task);
  bool canShareSession();
  void setCanShareSession(bool share);
  std::string taskDescription();
  void setTaskDescription(std::string description);
  float taskPriority() const { return taskPriority_; }
  void setTaskPriority(float priority) { taskPriority_ = priority; }

  std::optional<KRVx_QXBBoundCredential> credential();
  void setCredential(std::optional<KRVx_QXBBoundCredential> credential);
  std::optional<platform::URLCredential> proxyCredential();
  void setProxyCredential(std::optional<platform::URLCredential> credential);
  std::vector<std::string> allowedInsecureSchemes();
  void setAllowedInsecureSchemes(std::vector<std::string> schemes);
  bool allowLocalhostRequest() const { return allowLocalhostRequest_; }
  void setAllowLocalhostRequest(bool allow) { allowLocalhostRequest_ = allow; }
  // Accepts any server certificate the platform let through. The platform verifies every peer
  // itself, so this can refuse nothing more and accept nothing less; tests only.
  bool allowInvalidServerCertificates() const { return allowInvalidServerCertificates_; }
  void setAllowInvalidServerCertificates(bool allow) { allowInvalidServerCertificates_ = allow; }

  void setCompletionHandler(CompletionHandler handler);
  CompletionHandler completionHandler();
  void setAccumulateDataBlock(AccumulateDataBlock block);
  void setReceivedProgressBlock(ReceivedProgressBlock block);
  void setDownloadProgressBlock(TransferProgressBlock block);
  void setSendProgressBlock(TransferProgressBlock block);
  void setResumeDataBlock(ResumeDataBlock block);
  void setDidReceiveResponseBlock(DidReceiveResponseBlock block);
  void setChallengeBlock(ChallengeBlock block);
  void setWillRedirectBlock(WillRedirectBlock block);
  void setWillCacheURLResponseBlock(WillCacheBlock block);

  std::shared_ptr<QXBSessionFetcherServiceProtocol> service();
  void setService(std::shared_ptr<QXBSessionFetcherServiceProtocol> service);
  std::string serviceHost();
  void setServiceHost(std::string host);
  int64_t servicePriority();
  void setServicePriority(int64_t priority);
  std::optional<platform::Date> initialBeginFetchDate();

  // Free for the owner.
  platform::Value propertyForKey(std::string_view key);
  void setProperty(platform::Value value, std::string key);
  platform::Value properties();
  void setProperties(platform::Value properties);
  std::string comment();
  void setComment(std::string comment);
  std::string description();

  // Older callers: 2 takes the process-wide store, 3 a private store, others nothing.
  void setCookieStorageMethod(int64_t method);
  // The in-memory store every fetcher given none shares.
  static std::shared_ptr<platform::URLSessionCookieStore> staticCookieStorage();

  // Completion, retry and authorisation.
  std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer();
  void setAuthorizer(std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer);
  bool isRetryEnabled();
  void setRetryEnabled(bool enabled);
  void setRetryBlock(RetryBlock block);
  double maxRetryInterval();
  void setMaxRetryInterval(double seconds);
  double minRetryInterval();
  void setMinRetryInterval(double seconds);
  double retryFactor() const { return retryFactor_; }
  void setRetryFactor(double factor) { retryFactor_ = factor; }
  uint64_t retryCount();
  bool hasRetryTimer();
  double nextRetryInterval();
  // The delay a "Retry-After" header asks for, in seconds (0 without one).
  double retryAfterInterval();
  bool hasRetryAfterInterval();
  static bool isRetryError(const Error& error);
  virtual bool shouldReleaseCallbacksUponCompletion() { return true; }

  // Background sessions. Their tasks run like any other and end with the process: no service
  // here carries a transfer past it. What is kept is the list of the identifiers of running
  // background fetches in user defaults; a process that ended mid-transfer leaves it behind, and
  // the next process restores a fetcher for each identifier at the first use of this class,
  // finds no task and fails it (code -4), which empties the list. canFetchWithBackgroundSession
  // answers false, so a background request runs as an ordinary one unless a subclass answers
  // true.
  virtual bool canFetchWithBackgroundSession() { return false; }
  virtual bool useBackgroundSession();
  virtual void setUseBackgroundSession(bool use);
  bool isUsingBackgroundSession();
  std::optional<std::string> sessionIdentifier();
  void setSessionIdentifier(const std::string& identifier);
  std::string createSessionIdentifierWithMetadata(const platform::Value& metadata);
  platform::Value sessionIdentifierMetadata();
  platform::Value sessionUserInfo();
  void setSessionUserInfo(platform::Value userInfo);
  bool wasCreatedFromBackgroundSession() const { return wasCreatedFromBackgroundSession_; }

  // User defaults key of the identifiers of running background fetches.
  static constexpr const char kPersistedBackgroundSessionsKey[] =
      "com.orvane.KRVx_QXBSessionFetcher.downloads";
  static std::shared_ptr<platform::UserDefaults> fetcherUserDefaults();
  // The identifiers of the persisted list that have a live fetcher, in list order.
  static std::vector<std::string> activePersistedBackgroundSessions();
  // Adding writes the active identifiers (one whose fetcher is gone leaves the list) with this
  // fetcher's appended when it is not among them; removing writes them without it, or removes
  // the key when none is left. Both write only when something changes.
  void addPersistedBackgroundSessionToDefaults();
  void removePersistedBackgroundSessionFromDefaults();
  // The fetchers of the persisted list: the live one of each identifier, else a new one made for
  // the identifier and begun at once without a completion handler.
  static std::vector<std::shared_ptr<KRVx_QXBSessionFetcher>> fetchersForBackgroundSessions();
  // What a host passes on when it is told that a background session has events: the fetcher of
  // the identifier gets the handler, called once the session's events are all delivered.
  static void handleEventsForBackgroundURLSession(const std::string& identifier,
                                                  std::function<void()> completionHandler);
  std::function<void()> systemCompletionHandler();
  void setSystemCompletionHandler(std::function<void()> handler);
  static std::function<void()> systemCompletionHandlerForSessionIdentifier(
      const std::optional<std::string>& identifier);
  // An empty handler removes the entry; without an identifier nothing is stored.
  static void setSystemCompletionHandlerForSessionIdentifier(
      std::function<void()> handler, const std::optional<std::string>& identifier);
  void didFinishEventsForBackgroundURLSession(platform::URLSession& session) override;

  // Testing hook: fetches answered without the network. The transfer is acted out: the owner's
  // blocks run in the order, on the queues and with the answers a real transfer gives them,
  // with progress in three steps.
  void setTestBlock(TestBlock block);
  static void setGlobalTestBlock(TestBlock block);
  static bool hasGlobalTestBlock() { return static_cast<bool>(globalTestBlock()); }

  // URL session callbacks.
  void willPerformHTTPRedirection(platform::URLSession&, const Task&, const HTTPURLResponse&,
                                  URLRequest proposed,
                                  std::function<void(std::optional<URLRequest>)> completion) override;
  void didReceiveResponse(platform::URLSession&, const Task&, const HTTPURLResponse&,
                          std::function<void(platform::ResponseDisposition)> completion) override;
  void didReceiveChallenge(platform::URLSession&, const Task&,
                           const platform::URLAuthenticationChallenge&,
                           ChallengeCompletion completion) override;
  void willCacheResponse(platform::URLSession&, const Task&, const HTTPURLResponse&,
                         std::function<void(std::optional<HTTPURLResponse>)> completion) override;
  void didReceiveData(platform::URLSession&, const Task&, const Data&) override;
  void needNewBodyStream(platform::URLSession&, const Task&,
                         std::function<void(std::shared_ptr<platform::InputStream>)> completion) override;
  void didSendBodyData(platform::URLSession&, const Task&, int64_t bytesSent, int64_t totalBytesSent,
                       int64_t totalBytesExpectedToSend) override;
  void didWriteData(platform::URLSession&, const Task&, int64_t bytesWritten,
                    int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) override;
  void didResumeAtOffset(platform::URLSession&, const Task&, int64_t, int64_t) override;
  void didFinishDownloadingToURL(platform::URLSession&, const Task&,
                                 const platform::URL& location) override;
  void didCompleteWithError(platform::URLSession&, const Task&,
                            const std::optional<Error>& error) override;
  void didBecomeInvalidWithError(platform::URLSession&, const std::optional<Error>&) override;

 protected:
  // Runs the block on the callback queue; without afterUserStopped it is dropped once the owner
  // stopped the fetch or the service stopped all fetchers begun before.
  void invokeOnCallbackQueue(bool afterUserStopped, std::function<void()> block);
  void failToBeginFetchWithError(std::optional<Error> error);
  void finishWithError(std::optional<Error> error, bool shouldRetry);

  std::recursive_mutex mutex_;

 private:
  bool applyInsecureRequestRule();
  void failWithCode(int64_t code);
  void createOwnSession();
  std::shared_ptr<platform::URLSessionTask> makeTask(bool needsUploadTask);
  void sendStopNotificationIfNeeded();
  void postNotification(const char* name, platform::Value userInfo = {});
  void releaseCallbacks();
  void respondToChallenge(const platform::URLAuthenticationChallenge& challenge,
                          const ChallengeCompletion& completion);
  void authorizeRequest();
  void authorizerFinished(const URLRequest& request, std::optional<Error> error);
  void shouldRetryNow(int status, std::optional<Error> error, bool forceRetry,
                      std::function<void(bool)> answer);
  double nextRetryIntervalUnsynchronized();
  double retryAfterIntervalUnsynchronized();
  Error statusErrorUnsynchronized(int status);
  void beginRetryTimer();
  void destroyRetryTimer();
  void retryTimerFired();
  void retryFetch();
  void invokeFetchCallbacks(std::optional<Data> data, std::optional<Error> error);
  static TestBlock globalTestBlock();
  void simulateFetchForTestBlock();
  // The request body as the session would send it: the stream read to its end, the file or
  // the bytes; fail gets what a session would end the task with.
  void obtainBodyForTestBlock(std::function<void(Data)> simulate, std::function<void(Error)> fail);
  void simulateDataCallbacksForTestBlock(const std::shared_ptr<platform::URLSessionTask>& task,
                                         Data bodyData, std::optional<HTTPURLResponse> response,
                                         std::optional<Data> responseData,
                                         std::optional<Error> error);
  void simulateByteTransferReportWithDataLength(int64_t length,
                                                const TransferProgressBlock& report);
  void completeSimulatedAttempt(const std::shared_ptr<platform::URLSessionTask>& task,
                                std::optional<Error> sessionError);
  bool isSimulating(const std::shared_ptr<platform::URLSessionTask>& task);
  static void restoreBackgroundSessionsOnce();
  void enterInSessionIdentifierMap(const std::string& identifier);
  int statusCodeUnsynchronized();
  std::optional<HTTPURLResponse> responseUnsynchronized();
  void forgetSessionIdentifier();
  platform::Value sessionIdentifierMetadataUnsynchronized();

  // Request and body.
  std::optional<URLRequest> request_;
  std::optional<Data> bodyData_;
  std::optional<platform::URL> bodyFileURL_;
  BodyStreamProvider bodyStreamProvider_;
  int64_t bodyLength_ = -1;
  bool useUploadTask_ = false;

  // Session and task.
  std::shared_ptr<platform::URLSession> session_;
  std::optional<platform::URLSessionConfiguration> configuration_;
  ConfigurationBlock configurationBlock_;
  std::shared_ptr<platform::URLSessionTask> sessionTask_;
  std::shared_ptr<platform::DispatchQueue> sessionDelegateQueue_;
  bool canShareSession_ = false;
  bool shouldInvalidateSession_ = false;
  std::shared_ptr<platform::URLSession> sessionNeedingInvalidation_;
  std::string taskDescription_;
  std::atomic<float> taskPriority_{-1.0f};

  // Reply.
  std::optional<HTTPURLResponse> response_;
  std::optional<platform::MutableData> downloadedData_;
  int64_t downloadedLength_ = 0;
  std::optional<platform::URL> destinationFileURL_;
  std::optional<Data> downloadResumeData_;
  std::optional<Error> downloadFinishedError_;

  // Security.
  std::optional<KRVx_QXBBoundCredential> credential_;
  std::optional<platform::URLCredential> proxyCredential_;
  std::vector<std::string> allowedInsecureSchemes_;
  std::atomic<bool> allowLocalhostRequest_{false};
  std::atomic<bool> allowInvalidServerCertificates_{false};
  std::shared_ptr<platform::URLSessionCookieStore> cookieStorage_;

  // Callbacks.
  std::shared_ptr<platform::DispatchQueue> callbackQueue_;
  std::shared_ptr<platform::DispatchGroup> callbackGroup_;
  CompletionHandler completionHandler_;
  AccumulateDataBlock accumulateDataBlock_;
  ReceivedProgressBlock receivedProgressBlock_;
  TransferProgressBlock downloadProgressBlock_;
  TransferProgressBlock sendProgressBlock_;
  ResumeDataBlock resumeDataBlock_;
  DidReceiveResponseBlock didReceiveResponseBlock_;
  ChallengeBlock challengeBlock_;
  WillRedirectBlock willRedirectBlock_;
  WillCacheBlock willCacheURLResponseBlock_;
  TestBlock testBlock_;

  // Service.
  std::shared_ptr<QXBSessionFetcherServiceProtocol> service_;
  std::string serviceHost_;
  int64_t servicePriority_ = 0;

  // State.
  bool hasStoppedFetching_ = false;
  bool userStoppedFetching_ = false;
  bool isStopNotificationNeeded_ = false;
  bool isUsingTestBlock_ = false;
  std::optional<platform::Date> initialBeginFetchDate_;
  std::optional<double> initialRequestDate_;  // media time
  platform::Value properties_;
  std::string comment_;

  // Retry and authorisation.
  std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer_;
  RetryBlock retryBlock_;
  bool isRetryEnabled_ = false;
  std::shared_ptr<platform::Timer> retryTimer_;
  uint64_t retryCount_ = 0;
  double minRetryInterval_;
  double maxRetryInterval_ = -1.0;
  std::atomic<double> retryFactor_{0.0};
  double lastRetryInterval_ = 0.0;
  bool hasAttemptedAuthRefresh_ = false;

  // Background sessions.
  std::optional<std::string> sessionIdentifier_;
  std::optional<std::string> sessionIdentifierUUID_;
  bool didCreateSessionIdentifier_ = false;
  bool wasCreatedFromBackgroundSession_ = false;
  bool userRequestedBackgroundSession_ = false;
  bool usingBackgroundSession_ = false;
  platform::Value sessionUserInfo_;
};

// Reads the stream to its end in reads of 512 bytes, waiting while it has nothing at hand.
// Nothing, with the error, when the stream fails.
std::optional<platform::Data> KRVx_QXBDataFromInputStream(platform::InputStream& stream,
                                                          std::optional<platform::Error>* error);
