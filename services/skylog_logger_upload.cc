// The upload cycle of the usage-log writer: finding log files, sending them one at a time,
// deleting what the server took, and timing the next send.

#include <dirent.h>
#include <unistd.h>

#include "fetcher/data_zlib_additions.h"
#include "fetcher/session_cookie_storage.h"
#include "fetcher/session_fetcher.h"
#include "fetcher/session_fetcher_service.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/file_util.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/time_source.h"
#include "platform/foundation/url.h"
#include "proto/coded_output_stream.h"
#include "proto/messages/clientanalytics.pb.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_object.h"
#include "proto/pb_output_stream.h"
#include "services/pseudonymous_id_store.h"
#include "services/skylog_logger.h"
#include "services/skylog_writer.h"

namespace {

// Name under which the platform background task is begun.
constexpr const char kBackgroundTaskName[] = "YQPSkylogLogger Uploader";
// Only this status deletes the file of a failed upload; any other failure keeps it for a later
// cycle.
constexpr int kHTTPBadRequest = 400;

// Counts entries other than "." and ".."; a directory that cannot be opened counts as 0, so
// cleanup treats it as empty.
size_t EntryCount(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return 0;
  size_t count = 0;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  closedir(dir);
  return count;
}

void RemoveDirectory(const std::string& directory) {
  // Contents first, because rmdir removes only an empty directory.
  platform::Directories::deleteDirectoryContents(directory);
  rmdir(directory.c_str());
}

// The leading decimal integer of a name, as a log source directory's name is read.
int32_t IntegerValue(const std::string& text) {
  // strtol stops at the first non-digit, so "79abc" gives 79 and a name with no leading digits
  // gives 0.
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

void KRVx_YQPSkylogLogger::flushWithCompletionHandler(CompletionHandler handler) {
  auto self = shared_from_this();
  // Everything after this runs on queue_, where all of the upload state is touched.
  queue_->async([self, handler = std::move(handler)]() mutable {
    self->beginBackgroundTask();
    self->sendLogsWithCompletionHandler(std::move(handler));
  });
}

void KRVx_YQPSkylogLogger::sendLogsWithCompletionHandler(CompletionHandler handler) {
  // Delegates are gathered under propertiesMutex_ and told after it is released, so a delegate
  // that reads the logger's properties does not wait on a lock its caller holds.
  std::vector<std::shared_ptr<YQPSkylogLoggerDelegate>> told;
  {
    std::lock_guard lock(propertiesMutex_);
    if (auto delegate = delegate_.lock()) told.push_back(delegate);
    for (const auto& weak : additionalDelegates_) {
      if (auto delegate = weak.lock()) told.push_back(delegate);
    }
  }
  for (const auto& delegate : told) delegate->skylogLoggerWillSendLogs(*this);
  auto self = shared_from_this();
  queue_->async([self, handler = std::move(handler)]() mutable {
    // Every handler waits for the cycle that carries its files, also one that joins a cycle
    // already under way; each is called once when that cycle ends.
    if (handler) self->completionHandlers_.push_back(std::move(handler));
    // Writers are flushed first so open files are complete on disk, then the disk is scanned, then
    // sending starts.
    self->flushWriters();
    self->updatePendingRequests();
    self->sendNextPendingRequest();
  });
}

// Appends to pendingRequests_ without removing duplicates. With no log directory set there is
// nothing to scan.
void KRVx_YQPSkylogLogger::updatePendingRequests() {
  const std::string root = logDirectory();
  if (root.empty()) return;
  // The older layout: <account>/<log source>/<files>. Only real directories and regular files
  // are taken, so a link planted here can never make another file of the machine go up.
  for (const auto& accountName : platform::FileUtil::subdirectories(root)) {
    // "logs" holds the newer layout, which is scanned below.
    if (accountName == "logs") continue;
    // Account names are percent-escaped on disk; a name that fails to unescape is skipped with all
    // its files.
    auto account = platform::PercentUnescape(accountName);
    if (!account) continue;
    const std::string accountDirectory = root + "/" + accountName;
    for (const auto& sourceName : platform::FileUtil::subdirectories(accountDirectory)) {
      const int32_t logSource = IntegerValue(sourceName);
      const std::string sourceDirectory = accountDirectory + "/" + sourceName;
      platform::FileUtil::forEachRegularFile(
          sourceDirectory, [&](const std::string& name, int, const struct stat&) {
            // Older files have no context file; the request is made from the directory's source
            // and account alone.
            pendingRequests_.emplace_back(logSource, *account, sourceDirectory + "/" + name);
          });
    }
  }
  const std::string logs = logsDirectory();
  for (const auto& name : platform::FileUtil::subdirectories(logs)) {
    const std::string directory = logs + "/" + name;
    auto context = KRVx_YQPLogRequestContext::contextFromFile(directory + "/context");
    if (!context) {
      // Without a readable context the files cannot be sent, so the directory goes with them,
      // unsent.
      RemoveDirectory(directory);
      continue;
    }
    platform::FileUtil::forEachRegularFile(
        directory, [&](const std::string& file, int, const struct stat&) {
          if (file != "context") pendingRequests_.emplace_back(context, directory + "/" + file);
        });
  }
}

std::optional<KRVx_YQPSkylogRequest> KRVx_YQPSkylogLogger::nextPendingRequest() {
  if (pendingRequests_.empty()) return std::nullopt;
  // Taken from the back, so the last file found goes first: files of the newer layout, added after
  // the older ones, are sent first.
  KRVx_YQPSkylogRequest request = std::move(pendingRequests_.back());
  pendingRequests_.pop_back();
  return request;
}

void KRVx_YQPSkylogLogger::cleanupEmptyDirectories() {
  const std::string logs = logsDirectory();
  for (const auto& name : platform::FileUtil::subdirectories(logs)) {
    const std::string directory = logs + "/" + name;
    // Two or more entries means log files remain; fewer means at most the context is left.
    if (EntryCount(directory) >= 2) continue;
    auto context = KRVx_YQPLogRequestContext::contextFromFile(directory + "/context");
    // Kept while a writer is open for this context, since that writer would write into it next.
    if (context && logWriters_.count(*context)) continue;
    RemoveDirectory(directory);
  }
}

std::shared_ptr<KRVx_LogRequest> KRVx_YQPSkylogLogger::logRequestFromRequest(
    const KRVx_YQPSkylogRequest& request) {
  // Read with a cap of kMaxLogFileBytes. A null result makes sendNextPendingRequest delete the
  // file and move on.
  auto bytes = platform::FileUtil::readRegularFile(request.path, nullptr, kMaxLogFileBytes);
  if (!bytes) return nullptr;
  auto message = KRVx_LogRequest::message();
  const auto& context = *request.logContext;
  message->setLogSource(static_cast<KRVx_LogRequest_LogSource>(context.logSource()));
  message->serializedLogEventsArray()->addObject(PBBoxedData::make(*bytes));
  // The client info and pseudonymous ID saved in the context win; otherwise both are made now.
  if (context.clientInfo()) {
    message->setClientInfo(KRVx_ClientInfo::parseFromData(context.clientInfo()->data()));
    if (context.pseudonymousID()) message->setBrindleCookie(*context.pseudonymousID());
  } else {
    message->setClientInfo(createClientInfo());
    auto cookie =
        isAnonymous_ ? std::optional<std::string>("") : pseudonymousIDStore_->pseudonymousID();
    if (cookie) message->setBrindleCookie(*cookie);
  }
  const int64_t now = platform::WallClockMillis();
  message->setRequestTimeMs(now);
  // Uptime is now minus boot time: a request at 50,000 ms with boot at 20,000 ms gets 30,000.
  message->setRequestUptimeMs(now - bootTimeMillis_.load());
  return message;
}

std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_YQPSkylogLogger::fetcherWithLogRequest(
    const KRVx_LogRequest& logRequest,
    const std::shared_ptr<QXBFetcherAuthorizationProtocol>& authorizer) {
  platform::URLRequest request(serverURL());
  request.httpMethod = "POST";
  // The value comes first, the header name second.
  request.setValueForHTTPHeaderField("no-cache", "Cache-Control");
  request.setValueForHTTPHeaderField("gzip", "Content-Encoding");
  // The pseudonymous ID goes into the request only when not anonymous.
  if (!isAnonymous_) pseudonymousIDStore_->updateRequestWithPseudonymousID(request);
  std::shared_ptr<KRVx_QXBSessionFetcherService> service;
  {
    std::lock_guard lock(propertiesMutex_);
    service = fetcherService_;
  }
  auto fetcher = service ? service->fetcherWithRequest(request)
                         : KRVx_QXBSessionFetcher::fetcherWithRequest(request);
  fetcher->setBodyData(KRVx_qxb_dataByGzippingData(logRequest.data()));
  fetcher->setComment("SkylogLogger");
  // Nothing of the application's cookies goes along, and nothing comes back into them.
  fetcher->setCookieStorage(std::make_shared<KRVx_QXBSessionCookieStorage>());
  // A failure ends this file's attempt; the file waits for a later cycle.
  fetcher->setRetryEnabled(false);
  if (authorizer) fetcher->setAuthorizer(authorizer);
  return fetcher;
}

void KRVx_YQPSkylogLogger::sendNextPendingRequest() {
  // Only one upload at a time: while fetcher_ is set, later calls return, and finishUpload
  // continues the chain.
  if (fetcher_) return;
  auto request = nextPendingRequest();
  auto self = shared_from_this();
  if (!request) {
    // The list is empty, so the cycle ends in this order: clean up, arm the timer, end the
    // background task, then call the handlers.
    cleanupEmptyDirectories();
    scheduleNextSend();
    endBackgroundTask();
    callCompletionHandlers();
    return;
  }
  // A test process uploads to loopback only: whatever a test logged stays on the machine, in its
  // files, when no test server was named.
  if (platform::IsTestProcess() && serverURL().host() != "127.0.0.1") {
    scheduleNextSend();
    endBackgroundTask();
    callCompletionHandlers();
    return;
  }
  const std::string& account = request->logContext->account();
  // Anonymous mode skips files of named accounts and leaves them on disk; the next request is
  // taken as a new task on the queue.
  if (isAnonymous_ && account != "none") {
    queue_->async([self] { self->sendNextPendingRequest(); });
    return;
  }
  auto logRequest = logRequestFromRequest(*request);
  if (!logRequest) {
    // A file that cannot be read is deleted, so it is not retried each cycle.
    platform::FileUtil::removeFile(request->path);
    queue_->async([self] { self->sendNextPendingRequest(); });
    return;
  }
  std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer;
  if (account != "none") {
    // Named accounts get an authorizer only when a block is set and it returns one.
    if (auto block = accountToAuthorizerBlock()) authorizer = block(account);
  }
  auto fetcher = fetcherWithLogRequest(*logRequest, authorizer);
  // Set before the fetch begins, marking an upload as in flight.
  fetcher_ = fetcher;
  const std::string path = request->path;
  // The fetch begins on the main queue; its completion hops back to queue_, so finishUpload runs
  // in order with the other state changes.
  platform::DispatchQueue::main()->async([self, fetcher, path] {
    fetcher->beginFetchWithCompletionHandler(
        [self, fetcher, path](std::optional<platform::Data> data,
                              std::optional<platform::Error> error) {
          // Only whether an error came is kept; the status is read later from the fetcher.
          const bool failed = error.has_value();
          self->queue_->async([self, fetcher, path, data = std::move(data), failed] {
            self->finishUpload(path, fetcher, data, failed);
          });
        });
  });
}

void KRVx_YQPSkylogLogger::finishUpload(const std::string& path,
                                        const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
                                        std::optional<platform::Data> data, bool failed) {
  // An upload cancelled when background time ran out has been given up already.
  if (fetcher_ != fetcher) return;
  if (failed) {
    // Any failure resets the delay to the default; a 503 keeps the file, a 400 deletes it.
    sendDelayMillis_ = kDefaultSendDelayMillis;
    if (fetcher->statusCode() == kHTTPBadRequest) platform::FileUtil::removeFile(path);
  } else {
    if (!isAnonymous_) {
      if (auto response = fetcher->response()) {
        // The stored pseudonymous ID is updated from the response unless anonymous.
        pseudonymousIDStore_->setPseudonymousIDFromResponse(*response);
      }
    }
    // Any fetch without error deletes its file, even if the answer then fails to parse.
    platform::FileUtil::removeFile(path);
    const platform::Data body = data.value_or(platform::Data());
    std::optional<platform::Error> error;
    auto response = KRVx_LogResponse::parseFromData(body, &error);
    if (!response || error) {
      // The failed parse is logged as an event of its own; the delay falls back to the default.
      logParseError(body, fetcher->statusCode());
      sendDelayMillis_ = kDefaultSendDelayMillis;
    } else {
      // A wait of zero or less uses the default; 60000 makes the next send come 60 s after this
      // cycle.
      sendDelayMillis_ = response->nextRequestWaitMillis() > 0 ? response->nextRequestWaitMillis()
                                                               : kDefaultSendDelayMillis;
    }
  }
  // Cleared before continuing, or sendNextPendingRequest would return at once.
  fetcher_ = nullptr;
  sendNextPendingRequest();
}

void KRVx_YQPSkylogLogger::logParseError(const platform::Data& body, int statusCode) {
  // Inner message: field 1 the status as a varint, field 2 the body. For status 200 and a 3-byte
  // body: 08 C8 01 12 03 plus the body, 8 bytes.
  auto inner = std::make_shared<PBMemoryOutputStream>();
  {
    KRVx_PBCodedOutputStream output(inner);
    output.writeInt32(1, statusCode);
    output.writeData(2, body);
    output.flush();
  }
  const platform::Data innerBytes = inner->data();
  auto outer = std::make_shared<PBMemoryOutputStream>();
  {
    KRVx_PBCodedOutputStream output(outer);
    // Outer message: field 2 written by hand as tag, length, bytes, so 200 with 3 bytes gives 12
    // 08 followed by those 8.
    output.writeTag(2, 2);
    output.writeRawVarint32(static_cast<uint32_t>(innerBytes.size()));
    output.writeRawData(innerBytes);
    output.flush();
  }
  auto event = KRVx_LogEvent::message();
  event->setSourceExtension(outer->data());
  // Logged like any other event, so it is written to a file and goes up in a later cycle.
  logEvent(event, kParseErrorLogSource, std::string());
}

void KRVx_YQPSkylogLogger::scheduleNextSend() {
  // At most one timer is pending; more calls before it fires change nothing.
  if (sendScheduled_) return;
  sendScheduled_ = true;
  std::weak_ptr<KRVx_YQPSkylogLogger> weak = weak_from_this();
  // The delay is read when the timer is armed: 60000 ms becomes 60.0 seconds.
  queue_->after(static_cast<double>(sendDelayMillis_) / 1000.0, [weak] {
    // A weak reference, so a pending timer does not keep the logger alive; if the logger is gone,
    // nothing happens.
    auto self = weak.lock();
    if (!self) return;
    // Cleared before sending, so the end of this cycle can arm the timer again.
    self->sendScheduled_ = false;
    self->beginBackgroundTask();
    self->sendLogsWithCompletionHandler(nullptr);
  });
}

void KRVx_YQPSkylogLogger::callCompletionHandlers() {
  // Moved out first, so a handler that flushes again adds to a fresh list rather than the one
  // being run; clear() leaves a defined empty list.
  auto handlers = std::move(completionHandlers_);
  completionHandlers_.clear();
  for (auto& handler : handlers) handler();
}

void KRVx_YQPSkylogLogger::beginBackgroundTask() {
  // A second begin while a task is open does nothing, so a flush that joins a running cycle shares
  // its task.
  if (backgroundTaskId_ != platform::kBackgroundTaskInvalid) return;
  std::weak_ptr<KRVx_YQPSkylogLogger> weak = weak_from_this();
  backgroundTaskId_ =
      platform::Application::shared()->beginBackgroundTask(kBackgroundTaskName, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The expiration callback runs outside queue_; sync makes its changes take effect between
        // queue tasks, so a later finishUpload finds fetcher_ changed and returns.
        self->queue_->sync([&self] {
          // The file of the cancelled upload stays for a later cycle; the files still pending
          // wait for the next cycle too.
          if (self->fetcher_) self->fetcher_->stopFetching();
          self->fetcher_ = nullptr;
          self->endBackgroundTask();
          self->callCompletionHandlers();
        });
      });
}

void KRVx_YQPSkylogLogger::endBackgroundTask() {
  // Ending twice is harmless; the id is reset so the next begin opens a new task.
  if (backgroundTaskId_ == platform::kBackgroundTaskInvalid) return;
  platform::Application::shared()->endBackgroundTask(backgroundTaskId_);
  backgroundTaskId_ = platform::kBackgroundTaskInvalid;
}
