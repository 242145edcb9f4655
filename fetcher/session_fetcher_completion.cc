/*
 * Drives the end of each fetch attempt and the retry loop. didCompleteWithError is the session
 * delegate's entry point. A success goes straight to finishWithError; anything else passes through
 * shouldRetryNow, which weighs a single authorizer refresh on 401, the retryable-error table, the
 * elapsed-time budget and an optional owner retry block, then answers into finishWithError. A
 * retry runs beginRetryTimer on the main run loop, then retryTimerFired, then retryFetch on the
 * delegate queue, which begins again with the same completion handler. State is guarded by mutex_:
 * methods named Unsynchronized expect the caller to hold it, and callbacks and notifications are
 * issued only after it is dropped.
 */
#include <cstdlib>
#include <filesystem>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/date.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/net/url_error.h"

// How each attempt of a fetch ends: success, a retry after a back-off delay, the one
// authorisation refresh, or failure; and the delivery of the result on the callback queue.

using platform::Data;
using platform::DispatchQueue;
using platform::Error;
using platform::URLRequest;
using platform::Value;

namespace {

// The error as a property-list value, for the completion notification's user info.
Value ErrorValue(const Error& error) {
  Value value = Value::Dictionary();
  value.set("domain", error.domain);
  value.set("code", error.code);
  value.set("userInfo", error.userInfo);
  return value;
}

bool HasRetryAfter(const std::optional<platform::HTTPURLResponse>& response) {
  // Only the header's presence counts here, whatever its value. Names are compared ignoring ASCII
  // case, as HTTP field names are case-insensitive.
  if (!response) return false;
  for (const auto& field : response->headers.fields()) {
    if (platform::EqualsIgnoringASCIICase(field.first, "Retry-After")) return true;
  }
  return false;
}

}  // namespace

bool KRVx_QXBSessionFetcher::isRetryError(const Error& error) {
  // A status error with code 503 is retryable, while 500 or 404 are not; URL errors count only for
  // timeouts and lost connections.
  if (error.domain == KRVx_kQXBSessionFetcherStatusDomain) {
    return error.code == 408 || error.code == 502 || error.code == 503 || error.code == 504;
  }
  if (error.domain == platform::kURLErrorDomain) {
    return error.code == platform::kURLErrorTimedOut ||
           error.code == platform::kURLErrorNetworkConnectionLost;
  }
  return false;
}

void KRVx_QXBSessionFetcher::didCompleteWithError(platform::URLSession&, const Task& task,
                                                  const std::optional<Error>& sessionError) {
  std::shared_ptr<platform::URLSession> sessionToFinish;
  bool stale;
  {
    std::lock_guard lock(mutex_);
    // The pending invalidation is taken out under the lock and run after the lock is released.
    sessionToFinish = std::move(sessionNeedingInvalidation_);
    sessionNeedingInvalidation_.reset();
    // A task cancelled by a stop completes after the fetcher moved on.
    stale = hasStoppedFetching_ && sessionTask_ != task;
  }
  if (sessionToFinish) sessionToFinish->finishTasksAndInvalidate();
  if (stale) return;
  // The completing task is recorded before its status and byte counts are read below.
  setSessionTask(task);
  int status;
  std::optional<Error> error = sessionError;
  {
    std::lock_guard lock(mutex_);
    // While isUsingTestBlock_ is set, this delegate path ends here without finishing the fetch.
    if (isUsingTestBlock_) return;
    status = statusCodeUnsynchronized();
    // A failure recorded earlier for the download counts even when the session reported none.
    if (!error) error = downloadFinishedError_;
    // The byte count is recorded only for a successful attempt.
    if (!error && status < 300) bodyLength_ = task->countOfBytesSent();
  }
  // Success needs no error and a status below 300: a 204 finishes here, while a 304 goes on to the
  // retry decision.
  if (!error && status < 300) {
    finishWithError(std::nullopt, false);
    return;
  }
  auto self = shared_from_this();
  // The captured self keeps the fetcher alive until the answer arrives, which may come later from
  // a retry block.
  shouldRetryNow(status, error, false,
                 [self, error](bool retry) { self->finishWithError(error, retry); });
}

Error KRVx_QXBSessionFetcher::statusErrorUnsynchronized(int status) {
  Value userInfo = Value::Dictionary();
  // The body of a failed response goes into the error's user info, so the owner can still read it.
  if (downloadedData_ && !downloadedData_->empty()) {
    userInfo.set(KRVx_kQXBSessionFetcherStatusDataKey, downloadedData_->toData());
  }
  return Error(KRVx_kQXBSessionFetcherStatusDomain, status, std::move(userInfo));
}

void KRVx_QXBSessionFetcher::shouldRetryNow(int status, std::optional<Error> error, bool forceRetry,
                                            std::function<void(bool)> answer) {
  std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer;
  bool refreshUsed;
  {
    std::lock_guard lock(mutex_);
    authorizer = authorizer_;
    refreshUsed = hasAttemptedAuthRefresh_;
  }
  // The refresh is tried once per fetch, only on 401, and only if primeForRefresh says yes. The
  // Authorization header is cleared so the next attempt is signed anew, and forceRetry skips the
  // time budget.
  if (authorizer && status == 401 && !refreshUsed && authorizer->primeForRefresh().value_or(false)) {
    std::lock_guard lock(mutex_);
    hasAttemptedAuthRefresh_ = true;
    if (request_) request_->headers.setValue("Authorization", std::optional<std::string>());
    forceRetry = true;
  }

  RetryBlock retryBlock;
  bool suggested;
  Error finalError;
  {
    std::lock_guard lock(mutex_);
    bool possible = false;
    if (isRetryEnabled_) {
      // A Retry-After answer is bounded by the same elapsed-time limit as any other retry, so
      // a server that always asks for a retry is not retried for ever.
      double now = platform::TimeSource::mediaTimeSeconds();
      // Without a recorded start date, elapsed is zero.
      double elapsed = now - initialRequestDate_.value_or(now);
      // With maxRetryInterval_ at 60, retries stop once 180 s have passed since the first request;
      // zero or less removes the limit.
      bool withinTime = maxRetryInterval_ <= 0 || elapsed <= 3 * maxRetryInterval_;
      bool retryAfter = HasRetryAfter(responseUnsynchronized());
      // Without Retry-After, a retry is possible only while the next back-off stays below the
      // maximum. With a last interval of 16, factor 2 and maximum 60, the next is 32, so a retry
      // is possible; with a last interval of 32 it is capped at 60, and 60 < 60 fails.
      possible = withinTime && (retryAfter || nextRetryIntervalUnsynchronized() < maxRetryInterval_);
    }
    if (!forceRetry && !possible) {
      suggested = false;
    } else {
      Error statusError = statusErrorUnsynchronized(status);
      // The reported error wins, and the status error stands in when there is none.
      finalError = error.value_or(statusError);
      // When the reported error differs from the status error, the status is weighed too, so a
      // non-retryable error that arrives with a 503 status is still retried.
      suggested = forceRetry || isRetryError(finalError) ||
                  (!(finalError == statusError) && isRetryError(statusError));
      retryBlock = retryBlock_;
    }
  }
  if (!retryBlock) {
    answer(suggested);
    return;
  }
  // The owner's block runs on the callback queue and decides by calling answer, which may override
  // the suggestion.
  invokeOnCallbackQueue(false, [retryBlock, suggested, finalError, answer] {
    retryBlock(suggested, finalError, answer);
  });
}

double KRVx_QXBSessionFetcher::retryAfterIntervalUnsynchronized() {
  auto response = responseUnsynchronized();
  if (!response) return 0;
  auto header = response->valueForHTTPHeaderField("Retry-After");
  if (!header) return 0;
  double delay;
  // Retry-After is either an HTTP date, read as the seconds until it, or a plain number. strtoll
  // gives 0 for text that is neither, and a past date is clamped to 0.
  if (auto date = platform::Date::fromHTTPDateString(*header)) {
    delay = date->timeIntervalSinceNow();
  } else {
    delay = static_cast<double>(std::strtoll(header->c_str(), nullptr, 10));
  }
  return delay < 0 ? 0 : delay;
}

double KRVx_QXBSessionFetcher::retryAfterInterval() {
  std::lock_guard lock(mutex_);
  return retryAfterIntervalUnsynchronized();
}

bool KRVx_QXBSessionFetcher::hasRetryAfterInterval() {
  std::lock_guard lock(mutex_);
  return HasRetryAfter(responseUnsynchronized());
}

double KRVx_QXBSessionFetcher::nextRetryIntervalUnsynchronized() {
  auto response = responseUnsynchronized();
  // A 503 with Retry-After takes the server's delay in place of the back-off, with no cap applied
  // here.
  if (response && response->statusCode == 503 && HasRetryAfter(response)) {
    return retryAfterIntervalUnsynchronized();
  }
  // With a last interval of 4 and factor 2 this gives 8. The floor is applied after the cap, so a
  // minimum above the maximum wins.
  double interval = lastRetryInterval_ * retryFactor_;
  if (maxRetryInterval_ > 0 && interval > maxRetryInterval_) interval = maxRetryInterval_;
  if (interval < minRetryInterval_) interval = minRetryInterval_;
  return interval;
}

double KRVx_QXBSessionFetcher::nextRetryInterval() {
  std::lock_guard lock(mutex_);
  return nextRetryIntervalUnsynchronized();
}

void KRVx_QXBSessionFetcher::beginRetryTimer() {
  auto self = shared_from_this();
  // The timer must be made on the main thread; going through callbackGroup_ keeps the hop counted
  // in that group.
  if (!platform::RunLoop::isMainThread()) {
    callbackGroup_->async(DispatchQueue::main(), [self] { self->beginRetryTimer(); });
    return;
  }
  // Any earlier timer is destroyed first, so at most one retry is pending.
  destroyRetryTimer();
  {
    std::lock_guard lock(mutex_);
    double delay = nextRetryIntervalUnsynchronized();
    // This also caps a server's Retry-After delay, which nextRetryIntervalUnsynchronized leaves
    // uncapped.
    if (maxRetryInterval_ > 0 && delay > maxRetryInterval_) delay = maxRetryInterval_;
    // The chosen delay becomes the base that the next back-off multiplies.
    lastRetryInterval_ = delay;
    std::weak_ptr<KRVx_QXBSessionFetcher> weak = self;
    // The timer holds only a weak reference, so a pending retry does not keep a released fetcher
    // alive.
    retryTimer_ = platform::Timer::create(delay, false, [weak](platform::Timer&) {
      if (auto fetcher = weak.lock()) fetcher->retryTimerFired();
    });
    // The run loop may fire the timer up to a second late.
    retryTimer_->setTolerance(1.0);
    platform::RunLoop::main()->addTimer(retryTimer_);
  }
  postNotification(KRVx_kQXBSessionFetcherRetryDelayStartedNotification);
}

void KRVx_QXBSessionFetcher::destroyRetryTimer() {
  {
    std::lock_guard lock(mutex_);
    // With no timer, nothing is posted, so each stopped notification follows a started one.
    if (!retryTimer_) return;
    retryTimer_->invalidate();
    retryTimer_.reset();
  }
  postNotification(KRVx_kQXBSessionFetcherRetryDelayStoppedNotification);
}

void KRVx_QXBSessionFetcher::retryTimerFired() {
  destroyRetryTimer();
  std::shared_ptr<DispatchQueue> queue;
  {
    std::lock_guard lock(mutex_);
    // The count rises before the new attempt begins; finishWithError reports it on a later
    // failure.
    ++retryCount_;
    queue = sessionDelegateQueue_;
  }
  auto self = shared_from_this();
  queue->async([self] { self->retryFetch(); });
}

void KRVx_QXBSessionFetcher::retryFetch() {
  // false keeps the callbacks, so the same completion handler can be passed to the new attempt.
  stopFetchReleasingCallbacks(false);
  CompletionHandler handler;
  {
    std::lock_guard lock(mutex_);
    // A self-made identifier and its configuration are dropped so the new attempt creates its own.
    if (didCreateSessionIdentifier_) {
      forgetSessionIdentifier();
      configuration_.reset();
    }
    if (canShareSession_) session_.reset();
    handler = completionHandler_;
  }
  beginFetchWithCompletionHandler(std::move(handler));
}

void KRVx_QXBSessionFetcher::finishWithError(std::optional<Error> error, bool shouldRetry) {
  // This runs on every ending, retries included.
  removePersistedBackgroundSessionFromDefaults();
  std::optional<Data> data;
  std::optional<Error> finalError = error;
  bool retry = false;
  std::optional<Data> resumeData;
  ResumeDataBlock resumeDataBlock;
  {
    std::lock_guard lock(mutex_);
    int status = statusCodeUnsynchronized();
    if (error || status >= 300) {
      if (shouldRetry) {
        // A retry delivers nothing now; the callbacks wait for the final attempt.
        retry = true;
      } else {
        if (error) {
          // A download the network cut off part way hands its resume data to the owner, who
          // may go on with it later (fetcherWithDownloadResumeData).
          const platform::Value* resume =
              error->userInfo.find(platform::kURLSessionDownloadTaskResumeDataKey);
          if (resume && resume->asData() && resumeDataBlock_) {
            resumeData = *resume->asData();
            resumeDataBlock = std::move(resumeDataBlock_);
            resumeDataBlock_ = nullptr;
          }
          finalError = error;
        } else {
          finalError = statusErrorUnsynchronized(status);
        }
        if (downloadedData_ && !downloadedData_->empty()) data = downloadedData_->toData();
        // After at least one retry, the error also carries the elapsed time and the number of
        // retries.
        if (retryCount_ > 0) {
          Value userInfo = finalError->userInfo;
          double elapsed = platform::TimeSource::mediaTimeSeconds() -
                           initialRequestDate_.value_or(platform::TimeSource::mediaTimeSeconds());
          userInfo.set(KRVx_kQXBSessionFetcherElapsedIntervalWithRetriesKey, elapsed);
          userInfo.set(KRVx_kQXBSessionFetcherNumberOfRetriesDoneKey,
                       static_cast<int64_t>(retryCount_));
          finalError = Error(finalError->domain, finalError->code, std::move(userInfo));
        }
      }
    } else {
      // A successful download with a destination is written to the file and is not handed to the
      // callback as data.
      if (destinationFileURL_ && downloadedData_ && !downloadedData_->empty()) {
        // Written beside the destination and renamed over it: a failed write keeps the old file.
        std::optional<Error> writeError;
        if (auto path = destinationFileURL_->filePath()) {
          std::error_code code;
          std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), code);
          // A failure to create the parent directory is reported as an atomic-file error carrying
          // the system code.
          writeError = code ? Error(platform::AtomicFile::kErrorDomain, code.value())
                            : platform::AtomicFile::write(*path, downloadedData_->toData(), 0600);
        }
        // A failed write turns the success into a failure, and is kept as downloadFinishedError_
        // as well.
        if (writeError) {
          downloadFinishedError_ = writeError;
          finalError = writeError;
        } else {
          downloadedData_.reset();
        }
      }
      // Data is handed over only while still held: when there is no destination, or when the write
      // failed.
      if (downloadedData_) data = downloadedData_->toData();
    }
  }
  if (retry) beginRetryTimer();
  sendStopNotificationIfNeeded();
  if (!retry) {
    // The resume data comes first, so the owner holds it when the failure arrives.
    if (resumeDataBlock) {
      invokeOnCallbackQueue(true, [resumeDataBlock, resumeData] { resumeDataBlock(*resumeData); });
    }
    invokeFetchCallbacks(data, finalError);
    // The callbacks are released only if shouldReleaseCallbacksUponCompletion says so.
    stopFetchReleasingCallbacks(shouldReleaseCallbacksUponCompletion());
  }
}

void KRVx_QXBSessionFetcher::invokeFetchCallbacks(std::optional<Data> data,
                                                  std::optional<Error> error) {
  CompletionHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = completionHandler_;
  }
  // With no handler, the completion notification is not posted either.
  if (!handler) return;
  auto self = shared_from_this();
  invokeOnCallbackQueue(false, [self, handler, data, error] {
    handler(data, error);
    Value userInfo = Value::Dictionary();
    if (data) userInfo.set(KRVx_kQXBSessionFetcherCompletionDataKey, *data);
    if (error) userInfo.set(KRVx_kQXBSessionFetcherCompletionErrorKey, ErrorValue(*error));
    // The notification follows the handler on the callback queue and carries the same data and
    // error.
    self->postNotification(KRVx_kQXBSessionFetcherCompletionInvokedNotification, std::move(userInfo));
  });
}

// Authorisation.

void KRVx_QXBSessionFetcher::authorizeRequest() {
  std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer;
  URLRequest request;
  {
    std::lock_guard lock(mutex_);
    authorizer = authorizer_;
    if (request_) request = *request_;
  }
  // With no authorizer, the fetch goes on unsigned at once.
  if (!authorizer) {
    beginFetchMayDelay(false, false);
    return;
  }
  auto self = shared_from_this();
  // The authorizer answers later through authorizerFinished; the captured self keeps the fetcher
  // alive until then.
  authorizer->authorizeRequest(request, [self](const URLRequest& signed_, std::optional<Error> error) {
    self->authorizerFinished(signed_, std::move(error));
  });
}

void KRVx_QXBSessionFetcher::authorizerFinished(const URLRequest& request, std::optional<Error> error) {
  if (error) {
    // An authorizer error ends the fetch before any request is sent.
    failToBeginFetchWithError(std::move(error));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // The signed request replaces request_, so the attempt begins from it.
    request_ = request;
  }
  beginFetchMayDelay(false, false);
}
