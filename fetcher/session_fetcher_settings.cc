/*
 * Holds the locked getters and setters of KRVx_QXBSessionFetcher's fields, most of which only copy
 * one field in or out under mutex_. A few do more: the setters of the request, header values,
 * authorizer and delegate queue do nothing while the fetcher is fetching, and a null queue becomes
 * the main queue. bodyLength fills a cached length on its first useful call. The Unsynchronized
 * helpers expect mutex_ to be held already; response() and statusCode() are their locked wrappers,
 * while responseHeaders reaches the lock only through response().
 */
#include "fetcher/session_fetcher.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/foundation/log_sink.h"
#include "platform/net/url_request_policy.h"

// Settings and queries, each under the fetcher's lock.

std::optional<platform::Data> KRVx_QXBSessionFetcher::bodyData() {
  std::lock_guard lock(mutex_);
  return bodyData_;
}

void KRVx_QXBSessionFetcher::setBodyData(std::optional<platform::Data> value) {
  std::lock_guard lock(mutex_);
  bodyData_ = std::move(value);
}

std::optional<platform::URL> KRVx_QXBSessionFetcher::bodyFileURL() {
  std::lock_guard lock(mutex_);
  return bodyFileURL_;
}

void KRVx_QXBSessionFetcher::setBodyFileURL(std::optional<platform::URL> value) {
  std::lock_guard lock(mutex_);
  bodyFileURL_ = std::move(value);
}

bool KRVx_QXBSessionFetcher::useUploadTask() {
  std::lock_guard lock(mutex_);
  return useUploadTask_;
}

void KRVx_QXBSessionFetcher::setUseUploadTask(bool value) {
  std::lock_guard lock(mutex_);
  useUploadTask_ = std::move(value);
}

std::optional<platform::Data> KRVx_QXBSessionFetcher::downloadResumeData() {
  std::lock_guard lock(mutex_);
  return downloadResumeData_;
}

void KRVx_QXBSessionFetcher::setDownloadResumeData(std::optional<platform::Data> value) {
  std::lock_guard lock(mutex_);
  downloadResumeData_ = std::move(value);
}

std::optional<platform::URLSessionConfiguration> KRVx_QXBSessionFetcher::configuration() {
  std::lock_guard lock(mutex_);
  return configuration_;
}

void KRVx_QXBSessionFetcher::setConfiguration(std::optional<platform::URLSessionConfiguration> value) {
  std::lock_guard lock(mutex_);
  configuration_ = std::move(value);
}

std::shared_ptr<platform::URLSessionCookieStore> KRVx_QXBSessionFetcher::cookieStorage() {
  std::lock_guard lock(mutex_);
  return cookieStorage_;
}

void KRVx_QXBSessionFetcher::setCookieStorage(std::shared_ptr<platform::URLSessionCookieStore> value) {
  std::lock_guard lock(mutex_);
  cookieStorage_ = std::move(value);
}

// This may be the service's shared session or the fetcher's own; the service tests compare it with
// the service's session.
std::shared_ptr<platform::URLSession> KRVx_QXBSessionFetcher::session() {
  std::lock_guard lock(mutex_);
  return session_;
}

void KRVx_QXBSessionFetcher::setSession(std::shared_ptr<platform::URLSession> value) {
  std::lock_guard lock(mutex_);
  session_ = std::move(value);
}

bool KRVx_QXBSessionFetcher::canShareSession() {
  std::lock_guard lock(mutex_);
  return canShareSession_;
}

void KRVx_QXBSessionFetcher::setCanShareSession(bool value) {
  std::lock_guard lock(mutex_);
  canShareSession_ = std::move(value);
}

std::string KRVx_QXBSessionFetcher::taskDescription() {
  std::lock_guard lock(mutex_);
  return taskDescription_;
}

void KRVx_QXBSessionFetcher::setTaskDescription(std::string value) {
  std::lock_guard lock(mutex_);
  taskDescription_ = std::move(value);
}

std::optional<KRVx_QXBBoundCredential> KRVx_QXBSessionFetcher::credential() {
  std::lock_guard lock(mutex_);
  return credential_;
}

void KRVx_QXBSessionFetcher::setCredential(std::optional<KRVx_QXBBoundCredential> value) {
  std::lock_guard lock(mutex_);
  credential_ = std::move(value);
}

std::optional<platform::URLCredential> KRVx_QXBSessionFetcher::proxyCredential() {
  std::lock_guard lock(mutex_);
  return proxyCredential_;
}

void KRVx_QXBSessionFetcher::setProxyCredential(std::optional<platform::URLCredential> value) {
  std::lock_guard lock(mutex_);
  proxyCredential_ = std::move(value);
}

std::vector<std::string> KRVx_QXBSessionFetcher::allowedInsecureSchemes() {
  std::lock_guard lock(mutex_);
  return allowedInsecureSchemes_;
}

void KRVx_QXBSessionFetcher::setAllowedInsecureSchemes(std::vector<std::string> value) {
  std::lock_guard lock(mutex_);
  allowedInsecureSchemes_ = std::move(value);
}

std::shared_ptr<QXBSessionFetcherServiceProtocol> KRVx_QXBSessionFetcher::service() {
  std::lock_guard lock(mutex_);
  return service_;
}

void KRVx_QXBSessionFetcher::setService(std::shared_ptr<QXBSessionFetcherServiceProtocol> value) {
  std::lock_guard lock(mutex_);
  service_ = std::move(value);
}

std::string KRVx_QXBSessionFetcher::serviceHost() {
  std::lock_guard lock(mutex_);
  return serviceHost_;
}

void KRVx_QXBSessionFetcher::setServiceHost(std::string value) {
  std::lock_guard lock(mutex_);
  serviceHost_ = std::move(value);
}

int64_t KRVx_QXBSessionFetcher::servicePriority() {
  std::lock_guard lock(mutex_);
  return servicePriority_;
}

// The service starts waiting fetchers lowest value first: in the service tests, a fetcher at -1 is
// let in before one at 5.
void KRVx_QXBSessionFetcher::setServicePriority(int64_t value) {
  std::lock_guard lock(mutex_);
  servicePriority_ = std::move(value);
}

std::string KRVx_QXBSessionFetcher::comment() {
  std::lock_guard lock(mutex_);
  return comment_;
}

void KRVx_QXBSessionFetcher::setComment(std::string value) {
  std::lock_guard lock(mutex_);
  comment_ = std::move(value);
}

bool KRVx_QXBSessionFetcher::isRetryEnabled() {
  std::lock_guard lock(mutex_);
  return isRetryEnabled_;
}

double KRVx_QXBSessionFetcher::maxRetryInterval() {
  std::lock_guard lock(mutex_);
  return maxRetryInterval_;
}

void KRVx_QXBSessionFetcher::setMaxRetryInterval(double value) {
  std::lock_guard lock(mutex_);
  maxRetryInterval_ = std::move(value);
}

double KRVx_QXBSessionFetcher::minRetryInterval() {
  std::lock_guard lock(mutex_);
  return minRetryInterval_;
}

void KRVx_QXBSessionFetcher::setMinRetryInterval(double value) {
  std::lock_guard lock(mutex_);
  minRetryInterval_ = std::move(value);
}

KRVx_QXBSessionFetcher::CompletionHandler KRVx_QXBSessionFetcher::completionHandler() {
  std::lock_guard lock(mutex_);
  return completionHandler_;
}

void KRVx_QXBSessionFetcher::setCompletionHandler(KRVx_QXBSessionFetcher::CompletionHandler value) {
  std::lock_guard lock(mutex_);
  completionHandler_ = std::move(value);
}

std::shared_ptr<QXBFetcherAuthorizationProtocol> KRVx_QXBSessionFetcher::authorizer() {
  std::lock_guard lock(mutex_);
  return authorizer_;
}

// The retry tests expect this to equal the count recorded in the final error's userInfo.
uint64_t KRVx_QXBSessionFetcher::retryCount() {
  std::lock_guard lock(mutex_);
  return retryCount_;
}

std::shared_ptr<platform::URLSessionTask> KRVx_QXBSessionFetcher::sessionTask() {
  std::lock_guard lock(mutex_);
  return sessionTask_;
}

std::shared_ptr<platform::DispatchQueue> KRVx_QXBSessionFetcher::sessionDelegateQueue() {
  std::lock_guard lock(mutex_);
  return sessionDelegateQueue_;
}

std::shared_ptr<platform::DispatchQueue> KRVx_QXBSessionFetcher::callbackQueue() {
  std::lock_guard lock(mutex_);
  return callbackQueue_;
}

std::optional<platform::Date> KRVx_QXBSessionFetcher::initialBeginFetchDate() {
  std::lock_guard lock(mutex_);
  return initialBeginFetchDate_;
}

std::optional<platform::URL> KRVx_QXBSessionFetcher::destinationFileURL() {
  std::lock_guard lock(mutex_);
  return destinationFileURL_;
}

platform::Value KRVx_QXBSessionFetcher::properties() {
  std::lock_guard lock(mutex_);
  return properties_;
}

void KRVx_QXBSessionFetcher::setProperties(platform::Value value) {
  std::lock_guard lock(mutex_);
  properties_ = std::move(value);
}

// Counts error bodies too: after a 404 whose body is "not here", the download tests expect 8.
int64_t KRVx_QXBSessionFetcher::downloadedLength() {
  std::lock_guard lock(mutex_);
  return downloadedLength_;
}

bool KRVx_QXBSessionFetcher::isUsingBackgroundSession() {
  std::lock_guard lock(mutex_);
  return usingBackgroundSession_;
}

void KRVx_QXBSessionFetcher::setBodyStreamProvider(BodyStreamProvider value) {
  std::lock_guard lock(mutex_);
  bodyStreamProvider_ = std::move(value);
}

void KRVx_QXBSessionFetcher::setConfigurationBlock(ConfigurationBlock value) {
  std::lock_guard lock(mutex_);
  configurationBlock_ = std::move(value);
}

void KRVx_QXBSessionFetcher::setAccumulateDataBlock(AccumulateDataBlock value) {
  std::lock_guard lock(mutex_);
  accumulateDataBlock_ = std::move(value);
}

void KRVx_QXBSessionFetcher::setReceivedProgressBlock(ReceivedProgressBlock value) {
  std::lock_guard lock(mutex_);
  receivedProgressBlock_ = std::move(value);
}

void KRVx_QXBSessionFetcher::setDownloadProgressBlock(TransferProgressBlock value) {
  std::lock_guard lock(mutex_);
  downloadProgressBlock_ = std::move(value);
}

void KRVx_QXBSessionFetcher::setSendProgressBlock(TransferProgressBlock value) {
  std::lock_guard lock(mutex_);
  sendProgressBlock_ = std::move(value);
}

void KRVx_QXBSessionFetcher::setResumeDataBlock(ResumeDataBlock value) {
  std::lock_guard lock(mutex_);
  resumeDataBlock_ = std::move(value);
}

void KRVx_QXBSessionFetcher::setDidReceiveResponseBlock(DidReceiveResponseBlock value) {
  std::lock_guard lock(mutex_);
  didReceiveResponseBlock_ = std::move(value);
}

void KRVx_QXBSessionFetcher::setChallengeBlock(ChallengeBlock value) {
  std::lock_guard lock(mutex_);
  challengeBlock_ = std::move(value);
}

void KRVx_QXBSessionFetcher::setWillRedirectBlock(WillRedirectBlock value) {
  std::lock_guard lock(mutex_);
  willRedirectBlock_ = std::move(value);
}

void KRVx_QXBSessionFetcher::setWillCacheURLResponseBlock(WillCacheBlock value) {
  std::lock_guard lock(mutex_);
  willCacheURLResponseBlock_ = std::move(value);
}

void KRVx_QXBSessionFetcher::setRetryBlock(RetryBlock value) {
  std::lock_guard lock(mutex_);
  retryBlock_ = std::move(value);
}

void KRVx_QXBSessionFetcher::setTestBlock(TestBlock value) {
  std::lock_guard lock(mutex_);
  testBlock_ = std::move(value);
}

// A change made during a fetch is ignored, so a running fetch keeps its delegate queue; a null
// queue means the main queue.
void KRVx_QXBSessionFetcher::setSessionDelegateQueue(std::shared_ptr<platform::DispatchQueue> queue) {
  if (isFetching()) return;
  std::lock_guard lock(mutex_);
  sessionDelegateQueue_ = queue ? std::move(queue) : platform::DispatchQueue::main();
}

// Unlike the delegate queue, this can be changed at any time; a null queue means the main queue.
void KRVx_QXBSessionFetcher::setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) {
  std::lock_guard lock(mutex_);
  callbackQueue_ = queue ? std::move(queue) : platform::DispatchQueue::main();
}

// Ignored while fetching, so a running fetch keeps signing with the authorizer it began with.
void KRVx_QXBSessionFetcher::setAuthorizer(std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer) {
  if (isFetching()) return;
  std::lock_guard lock(mutex_);
  authorizer_ = std::move(authorizer);
}

// Turning retry on fills in a factor of 2 only when no positive factor is set; turning it off
// leaves the factor for a later re-enable.
void KRVx_QXBSessionFetcher::setRetryEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  if (enabled && !isRetryEnabled_) {
    // Delays double from one retry to the next unless the owner set a factor.
    if (retryFactor_ <= 0) retryFactor_ = 2.0;
  }
  isRetryEnabled_ = enabled;
}

// True while a retry delay is pending; the retry tests poll this to know the fetcher is waiting
// between attempts.
bool KRVx_QXBSessionFetcher::hasRetryTimer() {
  std::lock_guard lock(mutex_);
  return retryTimer_ != nullptr;
}

void KRVx_QXBSessionFetcher::setDestinationFileURL(std::optional<platform::URL> url) {
  std::lock_guard lock(mutex_);
  // Setting the same URL again changes nothing and logs nothing.
  if (url == destinationFileURL_) return;
  // Once a session identifier exists, the change is still made and only logged.
  if (sessionIdentifier_) {
    platform::LogSink::Log(
        "KRVx_QXBSessionFetcher: Destination File URL changed after session identifier has been "
        "created.");
  }
  destinationFileURL_ = std::move(url);
}

void KRVx_QXBSessionFetcher::setSessionTask(std::shared_ptr<platform::URLSessionTask> task) {
  std::lock_guard lock(mutex_);
  // When no request is set, an adopted task supplies its original request, so request() and
  // description() have a URL to show.
  if (task && !request_) request_ = task->originalRequest();
  sessionTask_ = std::move(task);
}

std::optional<platform::URLRequest> KRVx_QXBSessionFetcher::request() {
  std::lock_guard lock(mutex_);
  return request_;
}

// Ignored while fetching; setMutableRequest below replaces the request even then.
void KRVx_QXBSessionFetcher::setRequest(std::optional<platform::URLRequest> request) {
  if (isFetching()) return;
  std::lock_guard lock(mutex_);
  request_ = std::move(request);
}

void KRVx_QXBSessionFetcher::setMutableRequest(std::optional<platform::URLRequest> request) {
  std::lock_guard lock(mutex_);
  request_ = std::move(request);
}

// Ignored while fetching; otherwise this runs the same checks and update as updateRequestValue.
void KRVx_QXBSessionFetcher::setRequestValue(std::optional<std::string> value, std::string_view field) {
  if (isFetching()) return;
  updateRequestValue(std::move(value), field);
}

// Applies a header without the fetching check, and a refused field leaves the request untouched.
// In the header test, the value "a\r\nX-Injected: 1" and the name "Bad\nName" are both refused,
// leaving only X-Plain.
void KRVx_QXBSessionFetcher::updateRequestValue(std::optional<std::string> value,
                                                std::string_view field) {
  // A name or value that could end a header line would let a caller's text add headers.
  if (!platform::HTTPHeaderFields::isSafeName(field) ||
      (value && !platform::HTTPHeaderFields::isSafeValue(*value))) {
    platform::LogSink::Log("KRVx_QXBSessionFetcher: refused an unsafe header field");
    return;
  }
  std::lock_guard lock(mutex_);
  // A header set before any request exists creates an empty request to hold it.
  if (!request_) request_ = platform::URLRequest();
  request_->setValueForHTTPHeaderField(std::move(value), field);
}

// The caller must hold mutex_. The live task's response wins; the stored response_ is used only
// when there is no task or the task has no response yet.
std::optional<platform::HTTPURLResponse> KRVx_QXBSessionFetcher::responseUnsynchronized() {
  if (sessionTask_) {
    if (auto response = sessionTask_->response()) return response;
  }
  return response_;
}

std::optional<platform::HTTPURLResponse> KRVx_QXBSessionFetcher::response() {
  std::lock_guard lock(mutex_);
  return responseUnsynchronized();
}

// Returns 0 when there is no response yet; like responseUnsynchronized, it needs mutex_ held.
int KRVx_QXBSessionFetcher::statusCodeUnsynchronized() {
  auto response = responseUnsynchronized();
  return response ? response->statusCode : 0;
}

int KRVx_QXBSessionFetcher::statusCode() {
  std::lock_guard lock(mutex_);
  return statusCodeUnsynchronized();
}

// Takes no lock of its own, so mutex_ is not already held when response() takes it.
std::optional<platform::HTTPHeaderFields> KRVx_QXBSessionFetcher::responseHeaders() {
  auto response = this->response();
  if (!response) return std::nullopt;
  return response->headers;
}

// Returns a copy of the kept buffer as plain Data, or nullopt when nothing has been kept.
std::optional<platform::Data> KRVx_QXBSessionFetcher::downloadedData() {
  std::lock_guard lock(mutex_);
  if (!downloadedData_) return std::nullopt;
  return downloadedData_->toData();
}

// Stores a mutable copy of the given bytes; nullopt drops the buffer.
void KRVx_QXBSessionFetcher::setDownloadedData(std::optional<platform::Data> data) {
  std::lock_guard lock(mutex_);
  if (data) {
    downloadedData_ = platform::MutableData(*data);
  } else {
    downloadedData_.reset();
  }
}

// -1 marks the length as unknown. The first call with body data takes the data's size; otherwise a
// body file is measured with stat, and a file that cannot be stat'ed leaves -1, so a later call
// tries again. A length once set is returned as stored, for example 5 for "log=1" and 9 for a file
// holding "file body".
int64_t KRVx_QXBSessionFetcher::bodyLength() {
  std::lock_guard lock(mutex_);
  if (bodyLength_ == -1) {
    if (bodyData_) {
      bodyLength_ = static_cast<int64_t>(bodyData_->size());
    } else if (bodyFileURL_) {
      // Only a file URL that yields a path is measured; any other URL leaves the length unknown.
      if (auto path = bodyFileURL_->filePath()) {
        struct stat info;
        if (::stat(path->c_str(), &info) == 0) bodyLength_ = info.st_size;
      }
    }
  }
  return bodyLength_;
}

// A missing key yields a null Value rather than an error.
platform::Value KRVx_QXBSessionFetcher::propertyForKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  const platform::Value* value = properties_.find(key);
  return value ? *value : platform::Value();
}

// A null value removes the key, and does nothing when properties_ is not a dictionary; any other
// value is stored under the key.
void KRVx_QXBSessionFetcher::setProperty(platform::Value value, std::string key) {
  std::lock_guard lock(mutex_);
  if (value.isNull()) {
    if (properties_.isDictionary()) properties_.erase(key);
    return;
  }
  properties_.set(std::move(key), std::move(value));
}

// Labels the fetcher by its request URL in loggable form; failing that, by its resume data or
// background-session origin, or else as having no request.
std::string KRVx_QXBSessionFetcher::description() {
  std::lock_guard lock(mutex_);
  std::string what;
  if (request_ && request_->url) {
    what = platform::URLRequestPolicy::loggableString(*request_->url);
  } else if (downloadResumeData_) {
    what = "<download resume data>";
  } else if (wasCreatedFromBackgroundSession_) {
    what = "<from bg session>";
  } else {
    what = "<no request>";
  }
  // snprintf bounds the write to the buffer's size.
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return std::string("KRVx_QXBSessionFetcher ") + address + " (" + what + ")";
}
