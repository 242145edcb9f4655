/*
 * Runs one fetch over a platform URLSession. The factory functions build a fetcher,
 * beginFetchWithCompletionHandler stores the handler, and beginFetchMayDelay checks the request
 * and picks a session: shared from the service, a fresh ephemeral one, or a private background
 * one. That method may also defer to the service or the authorizer, then builds a task through
 * makeTask and resumes it or runs the test block. A fetch ends through failToBeginFetchWithError
 * or stopFetchReleasingCallbacks. Both mark the fetcher stopped, may invalidate a session it made
 * for itself, tell the service and release callbacks. mutex_ guards state and is dropped around
 * calls into the service, authorizer and session. Callbacks run through invokeOnCallbackQueue
 * under callbackGroup_, which waitForCompletionWithTimeout drains.
 */
#include "fetcher/session_fetcher.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "fetcher/session_cookie_storage.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/file_util.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/net/download_resume_data.h"
#include "platform/net/url_error.h"
#include "platform/net/url_request_policy.h"

using platform::Data;
using platform::DispatchQueue;
using platform::Error;
using platform::LogSink;
using platform::URL;
using platform::URLRequest;
using platform::URLRequestPolicy;
using platform::Value;

namespace {

// The hosts a plain request may reach when the owner allows localhost requests.
bool IsLocalhostURL(const URL& url) {
  // A URL with no host counts as local only when it is a file URL.
  if (url.host().empty()) return url.isFileURL();
  const std::string& host = url.host();
  // Both the bare and the bracketed IPv6 loopback forms are accepted.
  return platform::EqualsIgnoringASCIICase(host, "localhost") || host == "::1" ||
         host == "[::1]" || host == "127.0.0.1";
}

// Returns a value in [1.0, 2.0); e.g. a draw of 32767 gives 1.0 + 32767/65535 ≈ 1.5.
double RandomMinRetryInterval() {
  std::random_device device;
  std::uniform_int_distribution<int> fraction(0, 65534);
  return 1.0 + fraction(device) / 65535.0;
}

}  // namespace

bool KRVx_QXBBoundCredential::matches(const platform::URLProtectionSpace& space) const {
  return platform::EqualsIgnoringASCIICase(protocol, space.protocol) &&
         platform::EqualsIgnoringASCIICase(host, space.host) && port == space.port &&
         (!realm || *realm == space.realm);
}

// Creation.

std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_QXBSessionFetcher::fetcherWithRequest(
    std::optional<URLRequest> request) {
  // No configuration is given, so createOwnSession later picks an ephemeral or a background one.
  return std::make_shared<KRVx_QXBSessionFetcher>(std::move(request), std::nullopt);
}

std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_QXBSessionFetcher::fetcherWithURL(const URL& url) {
  return fetcherWithRequest(URLRequest(url));
}

std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_QXBSessionFetcher::fetcherWithURLString(
    std::string_view text) {
  URLRequest request;
  request.url = URL::fromString(text);
  return fetcherWithRequest(std::move(request));
}

std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_QXBSessionFetcher::fetcherWithDownloadResumeData(
    Data resumeData) {
  // There is no request; beginFetchMayDelay accepts this because downloadResumeData_ is set, and
  // makeTask builds the task from that data.
  auto fetcher = fetcherWithRequest(std::nullopt);
  fetcher->setComment("Resuming download");
  fetcher->setDownloadResumeData(std::move(resumeData));
  return fetcher;
}

KRVx_QXBSessionFetcher::KRVx_QXBSessionFetcher(
    std::optional<URLRequest> request,
    std::optional<platform::URLSessionConfiguration> configuration)
    : request_(std::move(request)),
      configuration_(std::move(configuration)),
      sessionDelegateQueue_(DispatchQueue::main()),
      callbackQueue_(DispatchQueue::main()),
      callbackGroup_(platform::DispatchGroup::create()),
      minRetryInterval_(RandomMinRetryInterval()) {
  restoreBackgroundSessionsOnce();
  if (request_ && request_->httpBody) bodyLength_ = static_cast<int64_t>(request_->httpBody->size());
}

KRVx_QXBSessionFetcher::~KRVx_QXBSessionFetcher() { forgetSessionIdentifier(); }

std::shared_ptr<platform::URLSessionCookieStore> KRVx_QXBSessionFetcher::staticCookieStorage() {
  static std::shared_ptr<platform::URLSessionCookieStore> store =
      std::make_shared<KRVx_QXBSessionCookieStorage>();
  return store;
}

void KRVx_QXBSessionFetcher::setCookieStorageMethod(int64_t method) {
  // Method 1 keeps whatever storage is already set.
  if (method == 1) return;
  if (method == 3) {
    // Method 3 gives this fetcher a fresh store of its own.
    setCookieStorage(std::make_shared<KRVx_QXBSessionCookieStorage>());
    return;
  }
  // The platform has no shared persistent store: 2 shares the process-wide in-memory one.
  setCookieStorage(method == 2 ? staticCookieStorage() : nullptr);
}

// Beginning.

void KRVx_QXBSessionFetcher::beginFetchWithCompletionHandler(CompletionHandler handler) {
  {
    std::lock_guard lock(mutex_);
    // The handler is stored before beginning, because beginning may fail synchronously and invoke
    // it.
    completionHandler_ = std::move(handler);
  }
  beginFetchMayDelay(true, true);
}

void KRVx_QXBSessionFetcher::failWithCode(int64_t code) {
  Value userInfo = Value::Dictionary();
  {
    std::lock_guard lock(mutex_);
    userInfo.set(platform::kURLErrorFailingURLStringKey,
                 request_ && request_->url ? request_->url->absoluteString() : "(missing URL)");
  }
  failToBeginFetchWithError(Error(KRVx_kQXBSessionFetcherErrorDomain, code, std::move(userInfo)));
}

bool KRVx_QXBSessionFetcher::applyInsecureRequestRule() {
  // Nothing below the fetcher refuses plain connections to other hosts' insecure schemes (the
  // session only keeps plain http on loopback), so the rule always applies.
  std::optional<URL> url;
  {
    std::lock_guard lock(mutex_);
    if (request_) url = request_->url;
    if (!url) return true;
    // A resumed download goes to the URL its resume data names, under the same rule.
    if (!url && downloadResumeData_) {
      if (auto resume = platform::DownloadResumeData::decode(*downloadResumeData_))
        url = resume->url;
    }
    // https is always allowed.
    if (url->scheme() == "https") return true;
    for (const auto& scheme : allowedInsecureSchemes_) {
      // A scheme the owner listed is allowed, compared case-insensitively.
      if (platform::EqualsIgnoringASCIICase(scheme, url->scheme())) return true;
    }
    // Loopback hosts pass only when the owner allows localhost requests.
    if (IsLocalhostURL(*url) && allowLocalhostRequest_) return true;
  }
  // The URL is logged in its loggable form, and the fetch fails with the insecure-request code.
  // Returning false tells the caller to stop.
  LogSink::Log("Insecure fetch disallowed for " + URLRequestPolicy::loggableString(*url));
  failWithCode(kKRVx_QXBSessionFetcherErrorInsecureRequest);
  return false;
}

void KRVx_QXBSessionFetcher::beginFetchMayDelay(bool mayDelay, bool mayAuthorize) {
  auto self = shared_from_this();
  std::unique_lock lock(mutex_);
  // Only the first begin sets the date; invokeOnCallbackQueue compares it with the service's
  // stop-all date.
  if (!initialBeginFetchDate_) initialBeginFetchDate_ = platform::Date::now();
  if (sessionTask_) {
    // A fetcher that already has a task and a session identifier treats another begin as a no-op.
    // Any other second begin fails.
    if (sessionIdentifier_) return;
    lock.unlock();
    failWithCode(kKRVx_QXBSessionFetcherErrorDownloadFailed);
    return;
  }
  bool hasURL = request_ && request_->url;
  // A fetch needs at least one of a URL, a session identifier or resume data.
  if (!hasURL && !sessionIdentifier_ && !downloadResumeData_) {
    lock.unlock();
    failWithCode(kKRVx_QXBSessionFetcherErrorDownloadFailed);
    return;
  }
  // A background session is used only when it is both requested and possible.
  usingBackgroundSession_ = useBackgroundSession() && canFetchWithBackgroundSession();

  if (bodyFileURL_) {
    auto path = bodyFileURL_->filePath();
    struct stat info;
    // The body file must stat as a regular file. A URL with no file path reports EINVAL.
    if (!path || ::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      int code = path ? errno : EINVAL;
      Error error(platform::FileUtil::kErrorDomain, code);
      lock.unlock();
      LogSink::Log("Body file is unreachable: " + path.value_or("(not a file URL)") + "\n  " +
                   error.description());
      failToBeginFetchWithError(error);
      return;
    }
  }

  bool isDataScheme = hasURL && request_->url->scheme() == "data";
  // data: URLs skip both background sessions and the insecure-scheme rule.
  if (isDataScheme) {
    sessionIdentifier_.reset();
    userRequestedBackgroundSession_ = false;
    usingBackgroundSession_ = false;
  } else {
    // The lock is dropped because applyInsecureRequestRule takes mutex_ itself and may fail the
    // fetch.
    lock.unlock();
    if (!applyInsecureRequestRule()) return;
    lock.lock();
  }

  if (!cookieStorage_) cookieStorage_ = staticCookieStorage();
  // A fetch with no request but an identifier reattaches to that background session.
  bool isRestoration = !request_ && sessionIdentifier_;
  // Restored and background fetches never share a session.
  canShareSession_ = isRestoration ? false : !usingBackgroundSession_;

  auto service = service_;
  if (!session_ && canShareSession_ && service) {
    lock.unlock();
    auto answer = service->sessionForFetcherCreation();
    lock.lock();
    session_ = answer.session;
    if (!session_) {
      lock.unlock();
      createOwnSession();
      // The permit goes back here on every path, whoever became the session's delegate.
      answer.permit.reset();
      lock.lock();
    }
  }
  // If the service gave no session, or there is no service or sharing is off, the fetcher makes
  // its own.
  if (!session_) {
    lock.unlock();
    createOwnSession();
    lock.lock();
  }

  if (isRestoration) {
    // Set so that ending the fetch invalidates this private session.
    shouldInvalidateSession_ = true;
    auto session = session_;
    lock.unlock();
    // If the session has no tasks, the fetch waits one second on the main queue. If the fetcher
    // still has no task by then, the persisted identifier is dropped and the fetch fails as a
    // failed background fetch. Restoration never creates a task here.
    session->getAllTasks([self](std::vector<std::shared_ptr<platform::URLSessionTask>> tasks) {
      if (!tasks.empty()) return;
      DispatchQueue::main()->after(1.0, [self] {
        if (self->sessionTask()) return;
        // The transfer ended with the process that began it.
        self->removePersistedBackgroundSessionFromDefaults();
        self->failToBeginFetchWithError(
            Error(KRVx_kQXBSessionFetcherErrorDomain, kKRVx_QXBSessionFetcherErrorBackgroundFetchFailed));
      });
    });
    return;
  }

  // Each attempt starts with no downloaded bytes.
  downloadedData_.reset();
  downloadedLength_ = 0;

  if (servicePriority_ != kPriorityNeverDelayed && mayDelay && service) {
    lock.unlock();
    bool begin = service->fetcherShouldBeginFetching(self);
    lock.lock();
    // When the service declines to begin now, a shared session is dropped so the next begin asks
    // the service for one again.
    if (!begin) {
      if (canShareSession_) session_.reset();
      return;
    }
  }

  std::string method;
  if (request_) {
    // An X-HTTP-Method-Override header wins over httpMethod when working out the method.
    method = request_->valueForHTTPHeaderField("X-HTTP-Method-Override").value_or(request_->httpMethod);
  }
  bool isGET = method.empty() || method == "GET";
  bool needsUploadTask = useUploadTask_ || bodyFileURL_ || bodyStreamProvider_;
  if ((bodyData_ || bodyStreamProvider_) && request_) {
    // A body on a GET turns the request into a POST.
    if (isGET) {
      request_->httpMethod = "POST";
      isGET = false;
    }
    // Body data is put in the request only when no upload task is used; makeTask passes it to
    // upload tasks separately.
    if (bodyData_ && !needsUploadTask) request_->httpBody = bodyData_;
  }

  auto authorizer = authorizer_;
  if (mayAuthorize && authorizer && !isDataScheme && request_) {
    URLRequest request = *request_;
    lock.unlock();
    // An unauthorized request stops this begin: authorizeRequest runs instead, and the shared
    // session is dropped first.
    if (!authorizer->isAuthorizedRequest(request)) {
      lock.lock();
      if (canShareSession_) session_.reset();
      lock.unlock();
      authorizeRequest();
      return;
    }
    lock.lock();
  }

  if (isRetryEnabled_ && maxRetryInterval_ <= 0) {
    // Default retry ceiling: 60 s for GET or HEAD, and 600 s for other methods such as POST.
    maxRetryInterval_ = (isGET || method == "HEAD") ? 60.0 : 600.0;
  }

  auto task = makeTask(needsUploadTask);
  if (!task) {
    lock.unlock();
    failWithCode(kKRVx_QXBSessionFetcherErrorTaskCreationFailed);
    return;
  }
  setSessionTask(task);
  // Bytes are collected in memory only when there is no accumulate block and the task is not a
  // download task.
  if (!accumulateDataBlock_ && task->kind() != platform::URLSessionTask::Kind::Download) {
    downloadedData_ = platform::MutableData();
  }
  if (!taskDescription_.empty()) task->setTaskDescription(taskDescription_);
  if (taskPriority_ >= 0) task->setPriority(taskPriority_);
  // A fetcher's own test block wins over the global one; when either is set, the task is never
  // resumed.
  if (!testBlock_) testBlock_ = globalTestBlock();
  isUsingTestBlock_ = static_cast<bool>(testBlock_);
  if (!initialRequestDate_) initialRequestDate_ = platform::TimeSource::mediaTimeSeconds();
  bool usingTestBlock = isUsingTestBlock_;
  lock.unlock();

  // Any pending stop notification from an earlier run is sent before this start, so starts and
  // stops stay paired.
  sendStopNotificationIfNeeded();
  addPersistedBackgroundSessionToDefaults();
  {
    std::lock_guard relock(mutex_);
    isStopNotificationNeeded_ = true;
  }
  postNotification(KRVx_kQXBSessionFetcherStartedNotification);
  if (service) service->fetcherDidBeginFetching(self);

  if (usingTestBlock) {
    simulateFetchForTestBlock();
  } else {
    // The task is resumed only after the start notification and the service's
    // fetcherDidBeginFetching.
    task->resume();
  }
}

// An explicit configuration wins; otherwise an identifier or a background request gives a private
// background session, and anything else gets an ephemeral one.
void KRVx_QXBSessionFetcher::createOwnSession() {
  auto self = shared_from_this();
  std::unique_lock lock(mutex_);
  platform::URLSessionConfiguration configuration;
  if (configuration_) {
    configuration = *configuration_;
  } else if (sessionIdentifier_ || usingBackgroundSession_) {
    // A background session of its own, never shared, named by the fetcher's identifier.
    std::string identifier = sessionIdentifier_ ? *sessionIdentifier_
                                                : createSessionIdentifierWithMetadata(Value());
    lock.unlock();
    enterInSessionIdentifierMap(identifier);
    lock.lock();
    configuration =
        platform::URLSessionConfiguration::backgroundSessionConfigurationWithIdentifier(identifier);
    usingBackgroundSession_ = true;
    canShareSession_ = false;
  } else {
    configuration = platform::URLSessionConfiguration::ephemeralSessionConfiguration();
  }
  // The fetcher's cookie storage overrides whatever storage the chosen configuration carried.
  configuration.HTTPCookieStorage = cookieStorage_;
  auto configurationBlock = configurationBlock_;
  auto service = service_;
  bool share = canShareSession_;
  auto queue = sessionDelegateQueue_;
  lock.unlock();

  // The configuration block runs unlocked and has the last word before the session is created.
  if (configurationBlock) configurationBlock(*this, configuration);
  std::shared_ptr<platform::URLSessionDelegate> delegate;
  // Only a sharing fetcher uses the service's delegate. Otherwise the fetcher is its own delegate
  // and marks the session for invalidation when the fetch ends.
  if (service && share) delegate = service->sessionDelegate();
  if (!delegate) delegate = self;
  auto session = platform::URLSession::sessionWithConfiguration(configuration, delegate, queue);
  lock.lock();
  session_ = session;
  if (delegate == self) shouldInvalidateSession_ = true;
  lock.unlock();
  if (service) service->fetcherDidCreateSession(self);
}

std::shared_ptr<platform::URLSessionTask> KRVx_QXBSessionFetcher::makeTask(bool needsUploadTask) {
  // Log lines name scheme, host and path only: queries may carry tokens.
  std::string where = request_ && request_->url ? URLRequestPolicy::loggableString(*request_->url)
                                                : std::string("(no URL)");
  // Resume data takes priority over any request.
  if (downloadResumeData_) {
    // The session checks the data: it names one of its own partial files and the server must
    // still have the same body, else no task comes.
    auto task = session_->downloadTaskWithResumeData(*downloadResumeData_);
    if (!task) {
      LogSink::Log("Failed downloadTaskWithResumeData for session, resume data " +
                   std::to_string(downloadResumeData_->size()) + " bytes");
    }
    return task;
  }
  // Null here becomes a task-creation failure in beginFetchMayDelay.
  if (!request_) return nullptr;
  bool isDataScheme = request_->url && request_->url->scheme() == "data";
  try {
    // A destination file gives a download task, except for data: URLs.
    if (isDataScheme || !destinationFileURL_) {
      if (needsUploadTask) {
        if (bodyFileURL_) {
          auto task = session_->uploadTaskWithRequestFromFile(*request_, *bodyFileURL_);
          if (!task) LogSink::Log("Failed uploadTaskWithRequest for " + where + ", file");
          return task;
        }
        if (bodyStreamProvider_) {
          auto task = session_->uploadTaskWithStreamedRequest(*request_);
          if (!task) LogSink::Log("Failed uploadTaskWithStreamedRequest for " + where);
          return task;
        }
        // Without body data the upload is sent with an empty body.
        if (!bodyData_) LogSink::Log("Upload task needs body data, " + where);
        auto task = session_->uploadTaskWithRequestFromData(*request_, bodyData_.value_or(Data()));
        if (!task) LogSink::Log("Failed uploadTaskWithRequest for " + where + ", body data");
        return task;
      }
      auto task = session_->dataTaskWithRequest(*request_);
      if (!task) LogSink::Log("Failed dataTaskWithRequest for " + where);
      return task;
    }
    auto task = session_->downloadTaskWithRequest(*request_);
    if (!task) LogSink::Log("Failed downloadTaskWithRequest for " + where);
    return task;
  } catch (const platform::Exception& exception) {
    // An invalidated session refuses new tasks.
    LogSink::Log("Failed to create a task for " + where + ": " + exception.what());
    return nullptr;
  }
}

// Ending.

void KRVx_QXBSessionFetcher::failToBeginFetchWithError(std::optional<Error> error) {
  // self keeps the fetcher alive through the callbacks and the service notification.
  auto self = shared_from_this();
  std::shared_ptr<QXBSessionFetcherServiceProtocol> service;
  std::shared_ptr<platform::URLSession> sessionToFinish;
  {
    std::lock_guard lock(mutex_);
    hasStoppedFetching_ = true;
    service = service_;
    // A session the fetcher made for itself holds it as its delegate until it is invalidated; with
    // no task to wait for, both (and the session's thread) would otherwise live on for good.
    if (shouldInvalidateSession_ && session_ && !sessionTask_) {
      shouldInvalidateSession_ = false;
      sessionToFinish = std::move(session_);
    }
  }
  if (sessionToFinish) sessionToFinish->finishTasksAndInvalidate();
  // A null error is replaced with the generic download-failed error.
  if (!error) error = Error(KRVx_kQXBSessionFetcherErrorDomain, kKRVx_QXBSessionFetcherErrorDownloadFailed);
  // The completion receives no data and the error, then every callback is released before the
  // service hears of the stop.
  invokeFetchCallbacks(std::nullopt, error);
  releaseCallbacks();
  if (service) service->fetcherDidStop(self);
  std::lock_guard lock(mutex_);
  authorizer_.reset();
}

void KRVx_QXBSessionFetcher::stopFetching() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set first, so queued callbacks not marked afterUserStopped are skipped.
    userStoppedFetching_ = true;
  }
  stopFetchReleasingCallbacks(true);
}

void KRVx_QXBSessionFetcher::stopFetchReleasingCallbacks(bool shouldReleaseCallbacks) {
  auto self = shared_from_this();
  removePersistedBackgroundSessionFromDefaults();
  destroyRetryTimer();
  // A background session waiting to call its system completion handler stays until its events
  // end (didFinishEventsForBackgroundURLSession).
  const bool systemHandlerWaits = static_cast<bool>(systemCompletionHandler());
  std::shared_ptr<QXBSessionFetcherServiceProtocol> service;
  std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer;
  std::optional<URLRequest> request;
  std::shared_ptr<platform::URLSessionTask> taskToCancel;
  ResumeDataBlock resumeDataBlock;
  std::shared_ptr<platform::URLSession> sessionToFinish;
  {
    std::lock_guard lock(mutex_);
    hasStoppedFetching_ = true;
    service = service_;
    authorizer = authorizer_;
    request = request_;
    if (sessionTask_) {
      if (!isUsingTestBlock_) {
        // With a real task, its last response is kept as the fetcher's response.
        if (auto response = sessionTask_->response()) response_ = std::move(response);
      }
      auto task = std::move(sessionTask_);
      sessionTask_.reset();
      // Only an unfinished task is cancelled. The resume-data block is used only for download
      // tasks and is taken so it runs at most once.
      if (task->state() != platform::URLSessionTaskState::Completed) {
        taskToCancel = task;
        if (resumeDataBlock_ && task->kind() == platform::URLSessionTask::Kind::Download) {
          resumeDataBlock = std::move(resumeDataBlock_);
          resumeDataBlock_ = nullptr;
        }
      }
    }
    // A session the fetcher made itself is released unless a system completion handler still
    // waits. With a task still cancelling, it is parked in sessionNeedingInvalidation_ rather than
    // finished here.
    if (shouldInvalidateSession_ && session_ && !systemHandlerWaits) {
      shouldInvalidateSession_ = false;
      if (taskToCancel) {
        sessionNeedingInvalidation_ = session_;
      } else {
        sessionToFinish = session_;
      }
      session_.reset();
    }
  }
  // Cancelling outside the lock: the session may be delivering a callback that waits for it.
  if (taskToCancel) {
    if (resumeDataBlock) {
      auto group = callbackGroup_;
      // The group is entered before cancelling so waitForCompletionWithTimeout counts the pending
      // resume data. The data is delivered with afterUserStopped true, so it arrives even after a
      // stop.
      group->enter();
      taskToCancel->cancelByProducingResumeData(
          [self, group, resumeDataBlock](std::optional<Data> data) {
            if (data) {
              self->invokeOnCallbackQueue(true, [resumeDataBlock, data] { resumeDataBlock(*data); });
            }
            group->leave();
          });
    } else {
      taskToCancel->cancel();
    }
  }
  if (sessionToFinish) sessionToFinish->finishTasksAndInvalidate();

  sendStopNotificationIfNeeded();
  if (authorizer && request) authorizer->stopAuthorizationForRequest(*request);
  // stopFetching always releases; other callers may keep callbacks for a later begin.
  if (shouldReleaseCallbacks) {
    releaseCallbacks();
    std::lock_guard lock(mutex_);
    authorizer_.reset();
  }
  if (service) service->fetcherDidStop(self);
}

void KRVx_QXBSessionFetcher::releaseCallbacks() {
  std::lock_guard lock(mutex_);
  // With no callback queue, invokeOnCallbackQueue drops every later block.
  callbackQueue_.reset();
  completionHandler_ = nullptr;
  configurationBlock_ = nullptr;
  didReceiveResponseBlock_ = nullptr;
  challengeBlock_ = nullptr;
  willRedirectBlock_ = nullptr;
  sendProgressBlock_ = nullptr;
  receivedProgressBlock_ = nullptr;
  downloadProgressBlock_ = nullptr;
  accumulateDataBlock_ = nullptr;
  willCacheURLResponseBlock_ = nullptr;
  retryBlock_ = nullptr;
  testBlock_ = nullptr;
  resumeDataBlock_ = nullptr;
}

bool KRVx_QXBSessionFetcher::waitForCompletionWithTimeout(double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    std::shared_ptr<platform::DispatchQueue> queue;
    bool over;
    {
      std::lock_guard lock(mutex_);
      queue = callbackQueue_;
      // Done means there is no task or it has completed, the completion handler has been released,
      // and the callback group has drained.
      bool taskOver = !sessionTask_ || sessionTask_->state() == platform::URLSessionTaskState::Completed;
      over = taskOver && !completionHandler_;
    }
    // On the main thread with main-queue callbacks the group drains only while the loop runs.
    bool pumpsMain = platform::RunLoop::isMainThread() && (!queue || queue == DispatchQueue::main());
    // On the main thread, the group is polled without waiting and the run loop is pumped for 1 ms;
    // elsewhere each pass waits up to 0.1 s and then sleeps 1 ms.
    bool drained = callbackGroup_->wait(pumpsMain ? 0 : 0.1);
    if (over && drained) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (pumpsMain) {
      platform::RunLoop::current()->runMode(platform::kRunLoopDefaultMode, 0.001);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

bool KRVx_QXBSessionFetcher::isFetching() {
  std::lock_guard lock(mutex_);
  // True only between the first begin and a stop.
  return initialBeginFetchDate_ && !hasStoppedFetching_;
}

bool KRVx_QXBSessionFetcher::userStoppedFetching() {
  std::lock_guard lock(mutex_);
  return userStoppedFetching_;
}

// The callback rule.

void KRVx_QXBSessionFetcher::invokeOnCallbackQueue(bool afterUserStopped, std::function<void()> block) {
  std::shared_ptr<platform::DispatchQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = callbackQueue_;
  }
  if (!queue) return;
  auto self = shared_from_this();
  callbackGroup_->async(queue, [self, afterUserStopped, block = std::move(block)] {
    // Unless afterUserStopped is set, a block is skipped if the user stopped the fetcher or the
    // service stopped all fetchers at or after this fetch began. E.g. a begin at t=10 and a
    // stop-all at t=12 gives 10 <= 12, so the block is skipped; a begin at t=13 runs.
    if (!afterUserStopped) {
      std::optional<platform::Date> stoppedAll;
      if (auto service = self->service()) stoppedAll = service->stoppedAllFetchersDate();
      std::lock_guard lock(self->mutex_);
      if (self->userStoppedFetching_) return;
      if (stoppedAll && self->initialBeginFetchDate_ && *self->initialBeginFetchDate_ <= *stoppedAll) {
        return;
      }
    }
    block();
  });
}

// Notifications.

void KRVx_QXBSessionFetcher::postNotification(const char* name, Value userInfo) {
  auto object = std::static_pointer_cast<void>(shared_from_this());
  std::string notificationName = name;
  auto post = [object, notificationName, userInfo = std::move(userInfo)] {
    platform::NotificationCenter::defaultCenter()->post(notificationName, object, userInfo);
  };
  // Notifications are always posted on the main thread, synchronously when already there.
  if (platform::RunLoop::isMainThread()) {
    post();
  } else {
    DispatchQueue::main()->async(std::move(post));
  }
}

void KRVx_QXBSessionFetcher::sendStopNotificationIfNeeded() {
  {
    std::lock_guard lock(mutex_);
    // The flag is cleared under the lock, so each start yields at most one stop notification.
    if (!isStopNotificationNeeded_) return;
    isStopNotificationNeeded_ = false;
  }
  postNotification(KRVx_kQXBSessionFetcherStoppedNotification);
}
