/*
 * Routes the delegate callbacks of one shared session to the fetchers that own its tasks. It does
 * this through map_, which is keyed by raw task address, and whose Entry keeps both the task and
 * its fetcher alive. A discard timer starts when removeFetcher leaves the map empty. It is
 * cancelled when a task is registered or startSessionUsage runs, and when it fires with the map
 * still empty it asks the parent service to reset the session. mutex_ guards every field, and
 * startDiscardTimer and stopDiscardTimer expect their caller to hold it. When the session is
 * invalidated, each remaining task of that session is completed as cancelled and a notification is
 * posted.
 */
#include "fetcher/session_delegate_dispatcher.h"

#include <cstdio>

#include "fetcher/session_fetcher.h"
#include "fetcher/session_fetcher_service.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/url_error.h"

using platform::URLSession;

KRVx_QXBSessionFetcherSessionDelegateDispatcher::KRVx_QXBSessionFetcherSessionDelegateDispatcher(
    std::weak_ptr<KRVx_QXBSessionFetcherService> parent, double discardInterval)
    : parent_(std::move(parent)), discardInterval_(discardInterval) {}

KRVx_QXBSessionFetcherSessionDelegateDispatcher::~KRVx_QXBSessionFetcherSessionDelegateDispatcher() {
  // The timer's closure holds only a weak pointer, so firing after destruction would do nothing;
  // invalidating also takes the timer off the main run loop.
  if (discardTimer_) discardTimer_->invalidate();
}

std::shared_ptr<URLSession> KRVx_QXBSessionFetcherSessionDelegateDispatcher::session() {
  std::lock_guard lock(mutex_);
  return session_;
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::setSession(std::shared_ptr<URLSession> session) {
  std::lock_guard lock(mutex_);
  session_ = std::move(session);
}

std::shared_ptr<platform::Timer> KRVx_QXBSessionFetcherSessionDelegateDispatcher::discardTimer() {
  std::lock_guard lock(mutex_);
  return discardTimer_;
}

double KRVx_QXBSessionFetcherSessionDelegateDispatcher::discardInterval() {
  std::lock_guard lock(mutex_);
  return discardInterval_;
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::setDiscardInterval(double seconds) {
  std::lock_guard lock(mutex_);
  discardInterval_ = seconds;
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::setFetcherForTask(
    const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
    const std::shared_ptr<platform::URLSessionTask>& task) {
  if (!fetcher || !task) return;
  std::lock_guard lock(mutex_);
  // The raw address is the key so callbacks can look up with task.get(). The Entry's shared task
  // keeps that address from being reused by another task while it is mapped. Registering the same
  // task again replaces its fetcher.
  map_[task.get()] = Entry{task, fetcher};
  // A newly registered task means the session is in use again, so a pending discard is cancelled.
  stopDiscardTimer();
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::removeFetcher(
    const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher) {
  std::lock_guard lock(mutex_);
  // Erases every entry whose fetcher is this exact shared_ptr, so a fetcher with several tasks
  // loses all of them at once.
  std::erase_if(map_, [&](const auto& item) { return item.second.fetcher == fetcher; });
  // This also runs when the fetcher had no entries, and startDiscardTimer stops any running timer
  // first, so the countdown restarts from the full interval.
  if (map_.empty()) startDiscardTimer();
}

std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_QXBSessionFetcherSessionDelegateDispatcher::fetcherForTask(
    const platform::URLSessionTask* task) {
  std::lock_guard lock(mutex_);
  auto found = map_.find(task);
  // A null result is what makes each forwarding method fall back to its ending answer.
  return found == map_.end() ? nullptr : found->second.fetcher;
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::removeTaskFromMap(
    const platform::URLSessionTask* task) {
  std::lock_guard lock(mutex_);
  map_.erase(task);
}

size_t KRVx_QXBSessionFetcherSessionDelegateDispatcher::taskCount() {
  std::lock_guard lock(mutex_);
  return map_.size();
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::startSessionUsage() {
  std::lock_guard lock(mutex_);
  // The timer is only stopped here; it starts again only when removeFetcher empties the map.
  stopDiscardTimer();
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::abandon() {
  std::shared_ptr<URLSession> session;
  {
    std::lock_guard lock(mutex_);
    stopDiscardTimer();
    // The session is taken out under the lock but invalidated after it is released, so no foreign
    // code runs while mutex_ is held.
    session = std::move(session_);
    session_.reset();
  }
  if (session) session->finishTasksAndInvalidate();
}

std::string KRVx_QXBSessionFetcherSessionDelegateDispatcher::description() {
  std::lock_guard lock(mutex_);
  char address[32];
  // The object's address keeps the descriptions of different dispatchers apart; 32 bytes easily
  // hold a formatted pointer.
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return std::string("KRVx_QXBSessionFetcherSessionDelegateDispatcher ") + address + " " +
         (session_ ? "session" : "<no session>") + " " +
         (map_.empty() ? "<no tasks>" : std::to_string(map_.size()) + " tasks");
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::startDiscardTimer() {
  stopDiscardTimer();
  // A zero or negative interval turns discarding off, and the session is kept.
  if (discardInterval_ <= 0) return;
  // A weak pointer keeps the scheduled timer from owning the dispatcher. shared_from_this requires
  // the dispatcher to be owned by a shared_ptr.
  std::weak_ptr<KRVx_QXBSessionFetcherSessionDelegateDispatcher> weak = shared_from_this();
  discardTimer_ = platform::Timer::create(discardInterval_, false, [weak](platform::Timer& timer) {
    if (auto dispatcher = weak.lock()) dispatcher->discardTimerFired(timer.shared_from_this());
  });
  // Allows 10% slack, e.g. a 60 s interval may fire up to 6 s late.
  discardTimer_->setTolerance(discardInterval_ / 10);
  // The timer runs on the main run loop in its common modes, so discardTimerFired runs on the main
  // thread.
  platform::RunLoop::main()->addTimer(discardTimer_, platform::kRunLoopCommonModes);
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::stopDiscardTimer() {
  if (!discardTimer_) return;
  discardTimer_->invalidate();
  discardTimer_.reset();
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::discardTimerFired(
    const std::shared_ptr<platform::Timer>& timer) {
  {
    std::lock_guard lock(mutex_);
    // Rechecked under the lock: a fire that was already due still finds any task registered since,
    // and keeps the session.
    if (!map_.empty()) return;
  }
  // If the service is already gone, nothing is reset.
  if (auto parent = parent_.lock()) parent->resetSessionForDispatcherDiscardTimer(timer);
}

// Forwarding. A callback of a task no fetcher owns any more (its fetcher stopped and cancelled
// it) still gets the answer that ends it soonest.

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::willPerformHTTPRedirection(
    URLSession& session, const Task& task, const platform::HTTPURLResponse& response,
    platform::URLRequest proposed, std::function<void(std::optional<platform::URLRequest>)> completion) {
  // fetcherForTask releases mutex_ before returning, so the fetcher's handler runs unlocked and
  // may call back into the dispatcher, for example removeFetcher.
  if (auto fetcher = fetcherForTask(task.get())) {
    fetcher->willPerformHTTPRedirection(session, task, response, std::move(proposed), std::move(completion));
  } else {
    // No request means the redirect is not followed.
    completion(std::nullopt);
  }
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::didReceiveResponse(
    URLSession& session, const Task& task, const platform::HTTPURLResponse& response,
    std::function<void(platform::ResponseDisposition)> completion) {
  if (auto fetcher = fetcherForTask(task.get())) {
    fetcher->didReceiveResponse(session, task, response, std::move(completion));
  } else {
    // Cancel ends the unowned task as soon as its response arrives.
    completion(platform::ResponseDisposition::Cancel);
  }
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::didReceiveChallenge(
    URLSession& session, const Task& task, const platform::URLAuthenticationChallenge& challenge,
    std::function<void(platform::AuthChallengeDisposition, std::optional<platform::URLCredential>)>
        completion) {
  if (auto fetcher = fetcherForTask(task.get())) {
    fetcher->didReceiveChallenge(session, task, challenge, std::move(completion));
  } else {
    // Cancelling the challenge, with no credential, fails the unowned task's authentication.
    completion(platform::AuthChallengeDisposition::CancelAuthenticationChallenge, std::nullopt);
  }
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::willCacheResponse(
    URLSession& session, const Task& task, const platform::HTTPURLResponse& response,
    std::function<void(std::optional<platform::HTTPURLResponse>)> completion) {
  if (auto fetcher = fetcherForTask(task.get())) {
    fetcher->willCacheResponse(session, task, response, std::move(completion));
  } else {
    // Nothing is cached for an unowned task.
    completion(std::nullopt);
  }
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::didReceiveData(URLSession& session,
                                                                     const Task& task,
                                                                     const platform::Data& data) {
  // Notification-only callbacks have no completion to answer, so data for an unowned task is
  // simply dropped.
  if (auto fetcher = fetcherForTask(task.get())) fetcher->didReceiveData(session, task, data);
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::needNewBodyStream(
    URLSession& session, const Task& task,
    std::function<void(std::shared_ptr<platform::InputStream>)> completion) {
  if (auto fetcher = fetcherForTask(task.get())) {
    fetcher->needNewBodyStream(session, task, std::move(completion));
  } else {
    // A null stream gives the unowned task no body to send.
    completion(nullptr);
  }
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::didSendBodyData(URLSession& session,
                                                                      const Task& task, int64_t sent,
                                                                      int64_t total, int64_t expected) {
  if (auto fetcher = fetcherForTask(task.get())) fetcher->didSendBodyData(session, task, sent, total, expected);
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::didWriteData(URLSession& session,
                                                                   const Task& task, int64_t written,
                                                                   int64_t total, int64_t expected) {
  if (auto fetcher = fetcherForTask(task.get())) fetcher->didWriteData(session, task, written, total, expected);
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::didResumeAtOffset(URLSession& session,
                                                                        const Task& task,
                                                                        int64_t offset,
                                                                        int64_t expected) {
  if (auto fetcher = fetcherForTask(task.get())) fetcher->didResumeAtOffset(session, task, offset, expected);
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::didFinishDownloadingToURL(
    URLSession& session, const Task& task, const platform::URL& location) {
  if (auto fetcher = fetcherForTask(task.get())) fetcher->didFinishDownloadingToURL(session, task, location);
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::didCompleteWithError(
    URLSession& session, const Task& task, const std::optional<platform::Error>& error) {
  // The fetcher is looked up before the entry is removed, and the entry is removed before
  // forwarding. A fetcher that stops inside its completion therefore finds its task already
  // unmapped. Removing a single task never starts the discard timer.
  auto fetcher = fetcherForTask(task.get());
  removeTaskFromMap(task.get());
  if (fetcher) fetcher->didCompleteWithError(session, task, error);
}

void KRVx_QXBSessionFetcherSessionDelegateDispatcher::didBecomeInvalidWithError(
    URLSession& session, const std::optional<platform::Error>&) {
  // A snapshot is copied under the lock and walked unlocked. Each didCompleteWithError locks the
  // non-recursive mutex_ and erases from map_, so walking map_ itself would deadlock.
  std::map<const platform::URLSessionTask*, Entry> map;
  {
    std::lock_guard lock(mutex_);
    if (session_.get() == &session) session_.reset();
    map = map_;
  }
  for (const auto& [key, entry] : map) {
    // Fetchers whose task belongs to another session of this dispatcher are left alone.
    if (entry.fetcher->session().get() != &session) continue;
    // Each affected task ends with a cancelled URL error, which also unmaps it.
    didCompleteWithError(session, entry.task, platform::Error(platform::kURLErrorDomain,
                                                               platform::kURLErrorCancelled));
  }
  auto parent = parent_.lock();
  platform::Value userInfo = platform::Value::Dictionary();
  // The session is identified only by its address as an integer, which a listener can compare with
  // the address of a session it holds.
  userInfo.set(KRVx_kQXBSessionFetcherServiceSessionKey,
               static_cast<int64_t>(reinterpret_cast<uintptr_t>(&session)));
  // The service is the notification's object; if it no longer exists, a null object is posted.
  platform::NotificationCenter::defaultCenter()->post(
      KRVx_kQXBSessionFetcherServiceSessionBecameInvalidNotification,
      std::static_pointer_cast<void>(parent), std::move(userInfo));
}
