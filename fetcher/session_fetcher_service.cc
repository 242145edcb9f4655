/*
 * Implements a service that hands out fetchers preloaded with its settings, admits each one to run
 * or makes it wait per host, and keeps a dispatcher holding one URL session that fetchers share.
 * Fetchers report back through fetcherShouldBeginFetching, which admits or queues them, and
 * fetcherDidStop, which removes them and promotes waiting ones. The session hooks route the shared
 * session and its tasks through the dispatcher. One recursive mutex guards the settings and both
 * host maps, while a separate semaphore lets only one caller at a time make or replace the shared
 * session. Replaced dispatchers are abandoned after the lock is dropped.
 */
#include "fetcher/session_fetcher_service.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "fetcher/user_agent.h"
#include "platform/foundation/run_loop.h"

using platform::DispatchQueue;
using platform::URL;
using platform::URLRequest;

namespace {

// Gives the creation semaphore back when the fetcher that made (or failed to make) the shared
// session lets go of it.
class SemaphorePermit : public QXBSessionCreationPermit {
 public:
  explicit SemaphorePermit(std::shared_ptr<platform::DispatchSemaphore> semaphore)
      : semaphore_(std::move(semaphore)) {}
  // The caller must already have waited on the semaphore; each permit gives back exactly one wait.
  ~SemaphorePermit() override { semaphore_->signal(); }

 private:
  std::shared_ptr<platform::DispatchSemaphore> semaphore_;
};

// Background-session fetchers are left out because the per-host limit counts only the rest.
size_t CountNonBackground(const std::vector<std::shared_ptr<KRVx_QXBSessionFetcher>>& fetchers) {
  return std::count_if(fetchers.begin(), fetchers.end(),
                       [](const auto& fetcher) { return !fetcher->isUsingBackgroundSession(); });
}

// A missing host or fetcher changes nothing; a list emptied here stays in the map for the caller
// to erase.
void Remove(KRVx_QXBSessionFetcherService::FetchersByHost& map, const std::string& host,
            const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher) {
  auto found = map.find(host);
  if (found == map.end()) return;
  std::erase(found->second, fetcher);
}

}  // namespace

// The dispatcher is made here rather than in the constructor because weak_from_this is empty until
// make_shared has placed the object in a shared_ptr; the lock is taken since makeDispatcher
// expects mutex_ held.
std::shared_ptr<KRVx_QXBSessionFetcherService> KRVx_QXBSessionFetcherService::create() {
  auto service = std::make_shared<KRVx_QXBSessionFetcherService>(Passkey{});
  std::lock_guard lock(service->mutex_);
  service->dispatcher_ = service->makeDispatcher();
  return service;
}

// Starts with a one-count semaphore, callbacks on the main queue, a private serial queue for
// session delegate calls and the standard user agent.
KRVx_QXBSessionFetcherService::KRVx_QXBSessionFetcherService(Passkey)
    : sessionCreationSemaphore_(std::make_shared<platform::DispatchSemaphore>(1)),
      callbackQueue_(DispatchQueue::main()),
      sessionDelegateQueue_(
          DispatchQueue::createSerial("com.orvane.QXBSessionFetcher.NSURLSessionDelegateQueue")),
      userAgent_(KRVx_QXBFetcherStandardUserAgentString(nullptr)) {}

// Unhooks the authorizer only if it points at this service, then abandons the current dispatcher
// if reuse was on.
KRVx_QXBSessionFetcherService::~KRVx_QXBSessionFetcherService() {
  detachAuthorizerUnsynchronized();
  if (dispatcher_) dispatcher_->abandon();
}

std::shared_ptr<KRVx_QXBSessionFetcherSessionDelegateDispatcher>
KRVx_QXBSessionFetcherService::makeDispatcher() {
  // The dispatcher holds only a weak reference to the service and starts with the current
  // unused-session timeout.
  return std::make_shared<KRVx_QXBSessionFetcherSessionDelegateDispatcher>(weak_from_this(),
                                                                          unusedSessionTimeout_);
}

// Creating fetchers.

void KRVx_QXBSessionFetcherService::configureFetcher(Fetcher& fetcher) {
  // Settings are copied under one lock hold, so a fetcher gets a consistent snapshot; replacing a
  // setting on the service later doesn't change what was set here.
  std::unique_lock lock(mutex_);
  fetcher.setCallbackQueue(callbackQueue_);
  fetcher.setSessionDelegateQueue(sessionDelegateQueue_);
  fetcher.setChallengeBlock(challengeBlock_);
  fetcher.setCredential(credential_);
  fetcher.setProxyCredential(proxyCredential_);
  fetcher.setAuthorizer(authorizer_);
  fetcher.setCookieStorage(cookieStorage_);
  fetcher.setAllowedInsecureSchemes(allowedInsecureSchemes_);
  fetcher.setAllowLocalhostRequest(allowLocalhostRequest_);
  fetcher.setAllowInvalidServerCertificates(allowInvalidServerCertificates_);
  fetcher.setConfigurationBlock(configurationBlock_);
  fetcher.setRetryEnabled(retryEnabled_);
  fetcher.setRetryBlock(retryBlock_);
  // Intervals of zero or less mean unset, so the fetcher keeps its own; likewise a cookie method
  // below zero, whose default here is -1.
  if (maxRetryInterval_ > 0) fetcher.setMaxRetryInterval(maxRetryInterval_);
  if (minRetryInterval_ > 0) fetcher.setMinRetryInterval(minRetryInterval_);
  fetcher.setProperties(properties_);
  // shared_from_this needs the service to be owned by a shared_ptr, which create ensures.
  fetcher.setService(shared_from_this());
  if (cookieStorageMethod_ >= 0) fetcher.setCookieStorageMethod(cookieStorageMethod_);
  // A request that already carries its own User-Agent keeps it, and with no request yet the header
  // is set anyway. Example: userAgent_ "X" on a request with User-Agent "Y" leaves "Y".
  if (!userAgent_.empty()) {
    auto request = fetcher.request();
    if (!request || !request->valueForHTTPHeaderField("User-Agent")) {
      fetcher.setRequestValue(userAgent_, "User-Agent");
    }
  }
  fetcher.setTestBlock(testBlock_);
}

std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_QXBSessionFetcherService::fetcherWithRequest(
    std::optional<URLRequest> request) {
  return fetcherWithRequestOfClass<Fetcher>(std::move(request));
}

std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_QXBSessionFetcherService::fetcherWithURL(const URL& url) {
  return fetcherWithRequest(URLRequest(url));
}

std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_QXBSessionFetcherService::fetcherWithURLString(
    std::string_view text) {
  URLRequest request;
  // If the text doesn't parse, the request has no URL; such a fetcher gets an empty host key and
  // is never queued or counted.
  request.url = URL::fromString(text);
  return fetcherWithRequest(std::move(request));
}

// Admission and promotion.

std::string KRVx_QXBSessionFetcherService::hostKey(const std::shared_ptr<Fetcher>& fetcher) {
  // A request without a URL yields an empty key, which callers treat as untracked. Example: a file
  // URL with no host maps to "localhost", so all such fetchers share one limit.
  auto request = fetcher->request();
  if (!request || !request->url) return {};
  if (request->url->host().empty() && request->url->isFileURL()) return "localhost";
  return request->url->host();
}

bool KRVx_QXBSessionFetcherService::fetcherShouldBeginFetching(const std::shared_ptr<Fetcher>& fetcher) {
  std::string host = hostKey(fetcher);
  // Untracked fetchers start at once and get no serviceHost, so fetcherDidStop ignores them later.
  if (host.empty()) return true;
  bool background = fetcher->isUsingBackgroundSession();
  bool begin;
  {
    std::lock_guard lock(mutex_);
    auto& running = runningFetchersByHost_[host];
    // A fetcher already in the running list, as those promoted by fetcherDidStop are, is let
    // through without being added a second time.
    if (std::find(running.begin(), running.end(), fetcher) != running.end()) return true;
    uint64_t maximum = maxRunningFetchersPerHost_;
    // A maximum of 0 means no limit, and background fetchers are never queued. Example: maximum 2
    // with running [background A, B, C] counts 2, so a new non-background D waits while a
    // background E runs.
    if (!background && maximum != 0 && CountNonBackground(running) >= maximum) {
      delayedFetchersByHost_[host].push_back(fetcher);
      begin = false;
    } else {
      running.push_back(fetcher);
      begin = true;
    }
  }
  // The host is stored on the fetcher whether it ran or waited, so fetcherDidStop removes it from
  // the lists it was filed under.
  fetcher->setServiceHost(host);
  return begin;
}

void KRVx_QXBSessionFetcherService::fetcherDidStop(const std::shared_ptr<Fetcher>& fetcher) {
  std::string host = fetcher->serviceHost();
  if (host.empty()) return;
  // The dispatcher is told first, outside the lock; a fetcher whose session has no dispatcher
  // skips this.
  if (auto dispatcher = dispatcherForFetcher(fetcher)) dispatcher->removeFetcher(fetcher);
  std::vector<std::shared_ptr<Fetcher>> toStart;
  {
    std::lock_guard lock(mutex_);
    // While a wait is in progress, each stopped fetcher is recorded so the wait can also let it
    // finish completing.
    if (stoppedFetchersToWaitFor_) stoppedFetchersToWaitFor_->push_back(fetcher);
    Remove(runningFetchersByHost_, host, fetcher);
    Remove(delayedFetchersByHost_, host, fetcher);
    auto delayed = delayedFetchersByHost_.find(host);
    uint64_t maximum = maxRunningFetchersPerHost_;
    // Freed slots are filled one at a time. Example: maximum 2, running [B, C], waiting [D
    // priority 1, E priority 0]; when B stops, running holds 1, E moves over, running holds 2 and
    // the loop stops with D still waiting.
    while (delayed != delayedFetchersByHost_.end() && !delayed->second.empty()) {
      auto& running = runningFetchersByHost_[host];
      if (maximum != 0 && CountNonBackground(running) >= maximum) break;
      // Lowest priority first; the waiting list is in arrival order, so the first of equals
      // has waited longest.
      auto chosen = std::min_element(delayed->second.begin(), delayed->second.end(),
                                     [](const auto& a, const auto& b) {
                                       return a->servicePriority() < b->servicePriority();
                                     });
      running.push_back(*chosen);
      toStart.push_back(*chosen);
      delayed->second.erase(chosen);
    }
    // Lists left empty are dropped, so the host's entries vanish once it has no fetchers.
    if (auto running = runningFetchersByHost_.find(host);
        running != runningFetchersByHost_.end() && running->second.empty()) {
      runningFetchersByHost_.erase(running);
    }
    if (delayed != delayedFetchersByHost_.end() && delayed->second.empty()) {
      delayedFetchersByHost_.erase(delayed);
    }
  }
  // Promoted fetchers start only after the lock is released; clearing serviceHost last makes a
  // repeated stop for the same fetcher return early.
  for (const auto& next : toStart) next->beginFetchMayDelay(false, true);
  fetcher->setServiceHost("");
}

bool KRVx_QXBSessionFetcherService::isDelayingFetcher(const std::shared_ptr<Fetcher>& fetcher) {
  // Looks up by the request's present host key rather than the stored serviceHost.
  std::string host = hostKey(fetcher);
  std::lock_guard lock(mutex_);
  auto found = delayedFetchersByHost_.find(host);
  return found != delayedFetchersByHost_.end() &&
         std::find(found->second.begin(), found->second.end(), fetcher) != found->second.end();
}

// The shared session.

std::shared_ptr<KRVx_QXBSessionFetcherSessionDelegateDispatcher>
KRVx_QXBSessionFetcherService::dispatcherForFetcher(const std::shared_ptr<Fetcher>& fetcher) {
  // The shared session's delegate is the dispatcher; a fetcher with no session, or whose session
  // has another delegate, gets null.
  auto session = fetcher->session();
  if (!session) return nullptr;
  return std::dynamic_pointer_cast<KRVx_QXBSessionFetcherSessionDelegateDispatcher>(session->delegate());
}

std::shared_ptr<platform::URLSession> KRVx_QXBSessionFetcherService::session() {
  std::lock_guard lock(mutex_);
  return dispatcher_ ? dispatcher_->session() : nullptr;
}

// Returns empty when reuse is off, the existing shared session when there is one, or else a permit
// that keeps the semaphore held so the caller makes the session alone; other callers wait here
// until that permit is destroyed and then find the new session.
QXBSessionForFetcherCreation KRVx_QXBSessionFetcherService::sessionForFetcherCreation() {
  {
    std::lock_guard lock(mutex_);
    if (!dispatcher_) return {};
  }
  // Waited on without mutex_ held, so the service stays usable while another caller makes the
  // session.
  sessionCreationSemaphore_->wait();
  auto permit = std::make_unique<SemaphorePermit>(sessionCreationSemaphore_);
  std::lock_guard lock(mutex_);
  // Reuse may have been switched off while this caller waited: it then makes a private session.
  if (!dispatcher_) return {};
  dispatcher_->startSessionUsage();
  // Returning the session destroys the unused permit, which signals the semaphore at once.
  if (auto session = dispatcher_->session()) return {session, nullptr};
  return {nullptr, std::move(permit)};
}

std::shared_ptr<platform::URLSessionDelegate> KRVx_QXBSessionFetcherService::sessionDelegate() {
  std::lock_guard lock(mutex_);
  return dispatcher_;
}

void KRVx_QXBSessionFetcherService::fetcherDidCreateSession(const std::shared_ptr<Fetcher>& fetcher) {
  // Only shareable sessions are handed to the dispatcher; others stay with their own fetcher.
  if (!fetcher->canShareSession()) return;
  if (auto dispatcher = dispatcherForFetcher(fetcher)) dispatcher->setSession(fetcher->session());
}

void KRVx_QXBSessionFetcherService::fetcherDidBeginFetching(const std::shared_ptr<Fetcher>& fetcher) {
  auto dispatcher = dispatcherForFetcher(fetcher);
  if (!dispatcher) return;
  auto task = fetcher->sessionTask();
  // A task is registered only when the fetcher's session is the one this dispatcher currently
  // holds.
  if (task && dispatcher->session() == fetcher->session()) dispatcher->setFetcherForTask(fetcher, task);
}

void KRVx_QXBSessionFetcherService::resetSession() {
  // Holding the semaphore keeps a fetcher from making a session on a dispatcher while it is being
  // replaced; with reuse off nothing changes.
  sessionCreationSemaphore_->wait();
  SemaphorePermit permit(sessionCreationSemaphore_);
  std::shared_ptr<KRVx_QXBSessionFetcherSessionDelegateDispatcher> old;
  {
    std::lock_guard lock(mutex_);
    if (!dispatcher_) return;
    old = std::move(dispatcher_);
    dispatcher_ = makeDispatcher();
  }
  old->abandon();
}

void KRVx_QXBSessionFetcherService::resetSessionForDispatcherDiscardTimer(
    const std::shared_ptr<platform::Timer>& timer) {
  // A timer belonging to a dispatcher already replaced doesn't match here and changes nothing.
  sessionCreationSemaphore_->wait();
  SemaphorePermit permit(sessionCreationSemaphore_);
  std::shared_ptr<KRVx_QXBSessionFetcherSessionDelegateDispatcher> old;
  {
    std::lock_guard lock(mutex_);
    // Only the current dispatcher's timer discards the session.
    if (!dispatcher_ || dispatcher_->discardTimer() != timer) return;
    old = std::move(dispatcher_);
    dispatcher_ = makeDispatcher();
  }
  old->abandon();
}

bool KRVx_QXBSessionFetcherService::reuseSession() {
  std::lock_guard lock(mutex_);
  return dispatcher_ != nullptr;
}

// Switching on makes a fresh dispatcher and switching off drops it; setting the current value does
// nothing.
void KRVx_QXBSessionFetcherService::setReuseSession(bool reuse) {
  std::shared_ptr<KRVx_QXBSessionFetcherSessionDelegateDispatcher> old;
  {
    std::lock_guard lock(mutex_);
    if (reuse == (dispatcher_ != nullptr)) return;
    old = std::move(dispatcher_);
    dispatcher_ = reuse ? makeDispatcher() : nullptr;
  }
  if (old) old->abandon();
}

// Control and queries.

void KRVx_QXBSessionFetcherService::stopAllFetchers() {
  // Both maps are emptied under the lock before any fetcher is stopped, so a later fetcherDidStop
  // finds nothing to remove and promotes no waiting fetcher; waiting ones are stopped before
  // running ones.
  FetchersByHost delayed;
  FetchersByHost running;
  {
    std::lock_guard lock(mutex_);
    stoppedAllFetchersDate_ = platform::Date::now();
    delayed.swap(delayedFetchersByHost_);
    running.swap(runningFetchersByHost_);
  }
  for (const auto& [host, fetchers] : delayed) {
    for (const auto& fetcher : fetchers) fetcher->stopFetching();
  }
  for (const auto& [host, fetchers] : running) {
    for (const auto& fetcher : fetchers) fetcher->stopFetching();
  }
}

std::optional<platform::Date> KRVx_QXBSessionFetcherService::stoppedAllFetchersDate() {
  std::lock_guard lock(mutex_);
  return stoppedAllFetchersDate_;
}

size_t KRVx_QXBSessionFetcherService::numberOfRunningFetchers() {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  for (const auto& [host, fetchers] : runningFetchersByHost_) count += fetchers.size();
  return count;
}

size_t KRVx_QXBSessionFetcherService::numberOfDelayedFetchers() {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  for (const auto& [host, fetchers] : delayedFetchersByHost_) count += fetchers.size();
  return count;
}

// Counts under two separate lock holds, so a fetcher promoted in between can be missed.
size_t KRVx_QXBSessionFetcherService::numberOfFetchers() {
  return numberOfRunningFetchers() + numberOfDelayedFetchers();
}

std::vector<std::shared_ptr<KRVx_QXBSessionFetcher>> KRVx_QXBSessionFetcherService::issuedFetchers() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Fetcher>> all;
  for (const auto& [host, fetchers] : runningFetchersByHost_) all.insert(all.end(), fetchers.begin(), fetchers.end());
  for (const auto& [host, fetchers] : delayedFetchersByHost_) all.insert(all.end(), fetchers.begin(), fetchers.end());
  return all;
}

std::vector<std::shared_ptr<KRVx_QXBSessionFetcher>>
KRVx_QXBSessionFetcherService::issuedFetchersWithRequestURL(const URL& url) {
  // A URL without a host matches nothing, file URLs included. Matching compares normalized forms
  // of the whole URL over a snapshot from issuedFetchers.
  if (url.host().empty()) return {};
  std::vector<std::shared_ptr<Fetcher>> matching;
  for (const auto& fetcher : issuedFetchers()) {
    auto request = fetcher->request();
    if (request && request->url && request->url->normalized() == url.normalized()) {
      matching.push_back(fetcher);
    }
  }
  return matching;
}

// Returns copies, so callers can walk them without the lock while the service changes.
KRVx_QXBSessionFetcherService::FetchersByHost KRVx_QXBSessionFetcherService::runningFetchersByHost() {
  std::lock_guard lock(mutex_);
  return runningFetchersByHost_;
}

KRVx_QXBSessionFetcherService::FetchersByHost KRVx_QXBSessionFetcherService::delayedFetchersByHost() {
  std::lock_guard lock(mutex_);
  return delayedFetchersByHost_;
}

// Returns true once no fetcher is running or waiting and each fetcher stopped during the wait has
// had a chance to complete, false when the deadline passes first. Example: seconds 0 with one
// fetcher running returns false on the first pass.
bool KRVx_QXBSessionFetcherService::waitForCompletionOfAllFetchersWithTimeout(double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  {
    std::lock_guard lock(mutex_);
    stoppedFetchersToWaitFor_.emplace();
  }
  bool timedOut = false;
  while (true) {
    std::shared_ptr<Fetcher> stopped;
    bool waiting;
    {
      std::lock_guard lock(mutex_);
      // One recorded fetcher is taken per pass, in the order they stopped.
      if (!stoppedFetchersToWaitFor_->empty()) {
        stopped = stoppedFetchersToWaitFor_->front();
        stoppedFetchersToWaitFor_->erase(stoppedFetchersToWaitFor_->begin());
      }
    }
    waiting = numberOfFetchers() > 0 || stopped;
    if (!waiting) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      break;
    }
    // Each pass waits up to 0.01 s on one stopped fetcher, then lets the main run loop turn for 1
    // ms so callbacks queued there can run; other threads just sleep 1 ms.
    if (stopped) stopped->waitForCompletionWithTimeout(0.01);
    if (platform::RunLoop::isMainThread()) {
      platform::RunLoop::current()->runMode(platform::kRunLoopDefaultMode, 0.001);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::lock_guard lock(mutex_);
  // Dropping the list stops fetcherDidStop from recording.
  stoppedFetchersToWaitFor_.reset();
  return !timedOut;
}

// The authorizer.

void KRVx_QXBSessionFetcherService::detachAuthorizerUnsynchronized() {
  // Only an authorizer pointing back at this very service is unhooked, so one attached to another
  // service keeps its link.
  if (!authorizer_ || !authorizer_->respondsToFetcherService()) return;
  auto attached = authorizer_->fetcherService();
  if (attached.get() == static_cast<QXBSessionFetcherServiceProtocol*>(this)) {
    authorizer_->setFetcherService({});
  }
}

void KRVx_QXBSessionFetcherService::detachAuthorizer() {
  std::lock_guard lock(mutex_);
  detachAuthorizerUnsynchronized();
}

void KRVx_QXBSessionFetcherService::setAuthorizer(std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer) {
  {
    std::lock_guard lock(mutex_);
    // Setting the same authorizer again does nothing; otherwise the old one is unhooked before
    // being replaced.
    if (authorizer == authorizer_) return;
    detachAuthorizerUnsynchronized();
    authorizer_ = authorizer;
  }
  // Attached after the lock is dropped, and only through a weak reference, so the authorizer
  // doesn't keep the service alive.
  if (authorizer && authorizer->respondsToFetcherService()) authorizer->setFetcherService(weak_from_this());
}

std::shared_ptr<QXBFetcherAuthorizationProtocol> KRVx_QXBSessionFetcherService::authorizer() {
  std::lock_guard lock(mutex_);
  return authorizer_;
}

// Testing support.

std::shared_ptr<KRVx_QXBSessionFetcherService> KRVx_QXBSessionFetcherService::mockFetcherServiceWithFakedData(
    std::optional<platform::Data> data, std::optional<platform::Error> error) {
  auto service = create();
  // Plain http is added to the schemes allowed to fetchers made by this service.
  service->setAllowedInsecureSchemes({"http"});
  service->setTestBlock([data, error](const std::shared_ptr<Fetcher>&, Fetcher::TestResponse respond) {
    // A host name that can never resolve (RFC 2606).
    platform::HTTPURLResponse response(*URL::fromString("http://placeholder.invalid/"),
                                       error ? 500 : 200, {});
    respond(response, data, error);
  });
  return service;
}

// Plain settings under the service's lock.

std::shared_ptr<DispatchQueue> KRVx_QXBSessionFetcherService::callbackQueue() {
  std::lock_guard lock(mutex_);
  return callbackQueue_;
}

void KRVx_QXBSessionFetcherService::setCallbackQueue(std::shared_ptr<DispatchQueue> queue) {
  std::lock_guard lock(mutex_);
  // A null queue falls back to the main queue.
  callbackQueue_ = queue ? std::move(queue) : DispatchQueue::main();
}

std::shared_ptr<DispatchQueue> KRVx_QXBSessionFetcherService::sessionDelegateQueue() {
  std::lock_guard lock(mutex_);
  return sessionDelegateQueue_;
}

void KRVx_QXBSessionFetcherService::setSessionDelegateQueue(std::shared_ptr<DispatchQueue> queue) {
  std::lock_guard lock(mutex_);
  // Null again means the main queue.
  sessionDelegateQueue_ = queue ? std::move(queue) : DispatchQueue::main();
}

double KRVx_QXBSessionFetcherService::unusedSessionTimeout() {
  std::lock_guard lock(mutex_);
  return unusedSessionTimeout_;
}

void KRVx_QXBSessionFetcherService::setUnusedSessionTimeout(double seconds) {
  std::lock_guard lock(mutex_);
  unusedSessionTimeout_ = seconds;
  // The new timeout applies to the current dispatcher at once and to each dispatcher made later.
  if (dispatcher_) dispatcher_->setDiscardInterval(seconds);
}

// Each expansion defines a setter that stores its value under the lock; fetchers made earlier keep
// what configureFetcher gave them.
#define KRV_SERVICE_SETTER(Name, Type, field)           \
  void KRVx_QXBSessionFetcherService::Name(Type value) { \
    std::lock_guard lock(mutex_);                        \
    field = std::move(value);                            \
  }

KRV_SERVICE_SETTER(setCookieStorage, std::shared_ptr<platform::URLSessionCookieStore>, cookieStorage_)
KRV_SERVICE_SETTER(setCookieStorageMethod, int64_t, cookieStorageMethod_)
KRV_SERVICE_SETTER(setUserAgent, std::string, userAgent_)
KRV_SERVICE_SETTER(setCredential, std::optional<KRVx_QXBBoundCredential>, credential_)
KRV_SERVICE_SETTER(setProxyCredential, std::optional<platform::URLCredential>, proxyCredential_)
KRV_SERVICE_SETTER(setAllowLocalhostRequest, bool, allowLocalhostRequest_)
KRV_SERVICE_SETTER(setAllowInvalidServerCertificates, bool, allowInvalidServerCertificates_)
KRV_SERVICE_SETTER(setRetryEnabled, bool, retryEnabled_)
KRV_SERVICE_SETTER(setConfiguration, std::optional<platform::URLSessionConfiguration>, configuration_)
KRV_SERVICE_SETTER(setConfigurationBlock, Fetcher::ConfigurationBlock, configurationBlock_)
KRV_SERVICE_SETTER(setChallengeBlock, Fetcher::ChallengeBlock, challengeBlock_)
KRV_SERVICE_SETTER(setAllowedInsecureSchemes, std::vector<std::string>, allowedInsecureSchemes_)
KRV_SERVICE_SETTER(setRetryBlock, Fetcher::RetryBlock, retryBlock_)
KRV_SERVICE_SETTER(setMaxRetryInterval, double, maxRetryInterval_)
KRV_SERVICE_SETTER(setMinRetryInterval, double, minRetryInterval_)
KRV_SERVICE_SETTER(setProperties, platform::Value, properties_)
KRV_SERVICE_SETTER(setTestBlock, Fetcher::TestBlock, testBlock_)

#undef KRV_SERVICE_SETTER

std::shared_ptr<platform::URLSessionCookieStore> KRVx_QXBSessionFetcherService::cookieStorage() {
  std::lock_guard lock(mutex_);
  return cookieStorage_;
}

int64_t KRVx_QXBSessionFetcherService::cookieStorageMethod() {
  std::lock_guard lock(mutex_);
  return cookieStorageMethod_;
}

std::string KRVx_QXBSessionFetcherService::userAgent() {
  std::lock_guard lock(mutex_);
  return userAgent_;
}

std::optional<platform::URLSessionConfiguration> KRVx_QXBSessionFetcherService::configuration() {
  std::lock_guard lock(mutex_);
  return configuration_;
}
