#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/application.h"
#include "platform/foundation/data.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/url.h"
#include "services/log_request_context.h"
#include "services/skylog_event_logger.h"

class KRVx_LogEvent;
class KRVx_LogRequest;
class KRVx_ClientInfo;
class KRVx_QXBSessionFetcher;
class KRVx_QXBSessionFetcherService;
class KRVx_YQPPseudonymousIDStore;
class KRVx_YQPSkylogWriter;
class KRVx_YQPSkylogLogger;
class QXBFetcherAuthorizationProtocol;
namespace platform {
class DispatchQueue;
}

class YQPSkylogLoggerDelegate {
 public:
  virtual ~YQPSkylogLoggerDelegate() = default;
  virtual void skylogLoggerWillSendLogs(KRVx_YQPSkylogLogger& logger) = 0;
};

class YQPSkylogDecorator {
 public:
  virtual ~YQPSkylogDecorator() = default;
  virtual void decorateLogEvent(KRVx_LogEvent& event, int32_t logSource, const std::string& account,
                                KRVx_YQPSkylogLogger& logger, bool isAnonymousLog) = 0;
};

// One log file waiting for upload, with the context of its directory.
struct KRVx_YQPSkylogRequest {
  KRVx_YQPSkylogRequest(std::shared_ptr<const KRVx_YQPLogRequestContext> context,
                        std::string filePath)
      : logContext(std::move(context)), path(std::move(filePath)) {}
  // initWithLogSource:account:path: a context with no identifier and no client info.
  KRVx_YQPSkylogRequest(int32_t logSource, const std::string& account, std::string filePath)
      : logContext(
            std::make_shared<KRVx_YQPLogRequestContext>(account, logSource, std::nullopt, nullptr)),
        path(std::move(filePath)) {}

  std::shared_ptr<const KRVx_YQPLogRequestContext> logContext;
  std::string path;
};

// The on-disk, batched uploader of usage-log events. Events are appended to one log file per
// context under logDirectory()/"logs"/<hashForFilePath>; every so often each file goes up as one
// gzip-compressed LogRequest and is deleted once the server took it. The directory is the queue:
// nothing is kept in memory across launches. All work runs on the serial queue "skylog".
class KRVx_YQPSkylogLogger : public KRVSkylogEventLogger,
                             public std::enable_shared_from_this<KRVx_YQPSkylogLogger> {
 public:
  using CompletionHandler = std::function<void()>;
  using AuthorizerBlock =
      std::function<std::shared_ptr<QXBFetcherAuthorizationProtocol>(const std::string& account)>;

  static constexpr int64_t kDefaultSendDelayMillis = 900000;
  static constexpr uint64_t kDefaultMaxRequestNumBytes = 1048576;
  static constexpr int32_t kParseErrorLogSource = 443;
  static constexpr const char kDefaultServerURL[] = "https://skylog.orvane.com/log";
  // The largest log file read back for an upload; a file this large was not written by us.
  static constexpr size_t kMaxLogFileBytes = 16u << 20;

  static std::shared_ptr<KRVx_YQPSkylogLogger> sharedInstance();
  static void setSharedInstance(std::shared_ptr<KRVx_YQPSkylogLogger> logger);

  // init (observers registered, first timed send 15 minutes on) and
  // initWithoutRegisteringObservers.
  static std::shared_ptr<KRVx_YQPSkylogLogger> create();
  static std::shared_ptr<KRVx_YQPSkylogLogger> createWithoutRegisteringObservers();
  ~KRVx_YQPSkylogLogger() override;

  // Any thread; returns at once. A missing or empty account is "none".
  void logEvent(const std::shared_ptr<KRVx_LogEvent>& event, int32_t logSource,
                const std::optional<std::string>& account) override;
  // Uploads everything now. Every handler given is called once the cycle that takes its files
  // ends (or background time runs out), also when it joined a cycle already running.
  void flushWithCompletionHandler(CompletionHandler handler);
  void sendLogsWithCompletionHandler(CompletionHandler handler);

  void setLogDirectory(const std::string& directory);
  // The directory set, else the caches directory's "YQPSkylogLogger", looked up at each use.
  std::string logDirectory() const;
  void addLogEventDecorator(const std::shared_ptr<YQPSkylogDecorator>& decorator);
  void removeLogEventDecorator(const std::shared_ptr<YQPSkylogDecorator>& decorator);
  void addAdditionalDelegate(const std::shared_ptr<YQPSkylogLoggerDelegate>& delegate);

  std::string applicationBuild() const;
  void setApplicationBuild(std::string build);
  uint64_t maxRequestNumBytes() const { return maxRequestNumBytes_; }
  void setMaxRequestNumBytes(uint64_t bytes) { maxRequestNumBytes_ = bytes; }
  std::string installIdentifier() const;
  void setInstallIdentifier(std::string identifier);
  platform::URL serverURL() const;
  void setServerURL(platform::URL url);
  AuthorizerBlock accountToAuthorizerBlock() const;
  void setAccountToAuthorizerBlock(AuthorizerBlock block);
  std::shared_ptr<YQPSkylogLoggerDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<YQPSkylogLoggerDelegate>& delegate);
  bool disableLogging() const { return disableLogging_; }
  void setDisableLogging(bool disable) { disableLogging_ = disable; }
  bool isAnonymous() const { return isAnonymous_; }
  void setIsAnonymous(bool anonymous) { isAnonymous_ = anonymous; }
  int64_t bootTimeMillis() const { return bootTimeMillis_; }
  // Where the upload fetchers come from; without one each upload makes a fetcher of its own.
  void setFetcherService(std::shared_ptr<KRVx_QXBSessionFetcherService> service);

  // Notification handlers.
  void applicationDidEnterBackground();
  void handleSignificantTimeChange();
  void timeZoneDidChange();

  // The queue all work runs on (for waiting on it).
  const std::shared_ptr<platform::DispatchQueue>& queue() const { return queue_; }

  explicit KRVx_YQPSkylogLogger(bool registerObservers);  // for make_shared; use create()

 private:
  struct ContextEqual {
    bool operator()(const KRVx_YQPLogRequestContext& a, const KRVx_YQPLogRequestContext& b) const {
      return a.isEqual(b);
    }
  };
  using WriterMap =
      std::unordered_map<KRVx_YQPLogRequestContext, std::shared_ptr<KRVx_YQPSkylogWriter>,
                         KRVx_YQPLogRequestContextHash, ContextEqual>;

  void registerObservers();
  // Queue-only steps.
  std::shared_ptr<KRVx_YQPSkylogWriter> writerForContext(const KRVx_YQPLogRequestContext& context);
  std::shared_ptr<KRVx_YQPSkylogWriter> writerInDirectory(const std::string& directory);
  std::shared_ptr<KRVx_LogRequest> logRequestFromRequest(const KRVx_YQPSkylogRequest& request);
  std::shared_ptr<KRVx_ClientInfo> createClientInfo() const;
  void flushWriters();
  void cleanupEmptyDirectories();
  void updatePendingRequests();
  std::optional<KRVx_YQPSkylogRequest> nextPendingRequest();
  std::shared_ptr<KRVx_QXBSessionFetcher> fetcherWithLogRequest(
      const KRVx_LogRequest& request,
      const std::shared_ptr<QXBFetcherAuthorizationProtocol>& authorizer);
  void scheduleNextSend();
  void sendNextPendingRequest();
  void finishUpload(const std::string& path, const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
                    std::optional<platform::Data> data, bool failed);
  void logParseError(const platform::Data& body, int statusCode);
  void callCompletionHandlers();
  void beginBackgroundTask();
  void endBackgroundTask();
  std::string logsDirectory() const;

  std::shared_ptr<platform::DispatchQueue> queue_;
  const bool registersObservers_;
  std::vector<platform::NotificationObserverToken> observers_;
  std::atomic<int64_t> bootTimeMillis_;
  std::atomic<bool> disableLogging_{false};
  std::atomic<bool> isAnonymous_{false};
  std::atomic<uint64_t> maxRequestNumBytes_{kDefaultMaxRequestNumBytes};
  std::shared_ptr<KRVx_YQPPseudonymousIDStore> pseudonymousIDStore_;

  mutable std::mutex propertiesMutex_;
  std::string applicationBuild_;
  std::string installIdentifier_;
  platform::URL serverURL_;
  AuthorizerBlock accountToAuthorizerBlock_;
  std::weak_ptr<YQPSkylogLoggerDelegate> delegate_;
  std::vector<std::weak_ptr<YQPSkylogLoggerDelegate>> additionalDelegates_;
  std::shared_ptr<KRVx_QXBSessionFetcherService> fetcherService_;
  std::string logDirectory_;

  // Owned by the queue.
  bool sendScheduled_ = false;
  int64_t sendDelayMillis_ = kDefaultSendDelayMillis;
  WriterMap logWriters_;
  std::shared_ptr<KRVx_QXBSessionFetcher> fetcher_;
  std::vector<KRVx_YQPSkylogRequest> pendingRequests_;
  std::vector<CompletionHandler> completionHandlers_;
  platform::BackgroundTaskIdentifier backgroundTaskId_ = platform::kBackgroundTaskInvalid;
  std::vector<std::shared_ptr<YQPSkylogDecorator>> logDecorators_;
};
