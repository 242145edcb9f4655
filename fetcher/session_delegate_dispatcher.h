#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/timer.h"
#include "platform/net/url_session.h"
#include "platform/net/url_session_delegate.h"

class KRVx_QXBSessionFetcher;
class KRVx_QXBSessionFetcherService;

// The delegate of a service's shared session: passes each task's callbacks to the fetcher that
// owns the task, and throws the session away once it has had no tasks for discardInterval
// seconds. It holds its registered fetchers until they stop, and its service weakly.
class KRVx_QXBSessionFetcherSessionDelegateDispatcher
    : public platform::URLSessionDelegate,
      public std::enable_shared_from_this<KRVx_QXBSessionFetcherSessionDelegateDispatcher> {
 public:
  KRVx_QXBSessionFetcherSessionDelegateDispatcher(std::weak_ptr<KRVx_QXBSessionFetcherService> parent,
                                                  double discardInterval);
  ~KRVx_QXBSessionFetcherSessionDelegateDispatcher() override;

  std::shared_ptr<platform::URLSession> session();
  void setSession(std::shared_ptr<platform::URLSession> session);
  std::shared_ptr<platform::Timer> discardTimer();
  double discardInterval();
  void setDiscardInterval(double seconds);

  void setFetcherForTask(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
                         const std::shared_ptr<platform::URLSessionTask>& task);
  // Unmaps every task of the fetcher; an empty map starts the discard timer.
  void removeFetcher(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher);
  std::shared_ptr<KRVx_QXBSessionFetcher> fetcherForTask(const platform::URLSessionTask* task);
  void removeTaskFromMap(const platform::URLSessionTask* task);
  size_t taskCount();

  // A fetcher is about to use the session: no discarding meanwhile.
  void startSessionUsage();
  // Stops the timer and lets the session finish its tasks and invalidate.
  void abandon();
  std::string description();

  void willPerformHTTPRedirection(platform::URLSession&, const Task&, const platform::HTTPURLResponse&,
                                  platform::URLRequest proposed,
                                  std::function<void(std::optional<platform::URLRequest>)> completion) override;
  void didReceiveResponse(platform::URLSession&, const Task&, const platform::HTTPURLResponse&,
                          std::function<void(platform::ResponseDisposition)> completion) override;
  void didReceiveChallenge(
      platform::URLSession&, const Task&, const platform::URLAuthenticationChallenge&,
      std::function<void(platform::AuthChallengeDisposition, std::optional<platform::URLCredential>)>
          completion) override;
  void willCacheResponse(platform::URLSession&, const Task&, const platform::HTTPURLResponse&,
                         std::function<void(std::optional<platform::HTTPURLResponse>)> completion) override;
  void didReceiveData(platform::URLSession&, const Task&, const platform::Data&) override;
  void needNewBodyStream(platform::URLSession&, const Task&,
                         std::function<void(std::shared_ptr<platform::InputStream>)> completion) override;
  void didSendBodyData(platform::URLSession&, const Task&, int64_t, int64_t, int64_t) override;
  void didWriteData(platform::URLSession&, const Task&, int64_t, int64_t, int64_t) override;
  void didResumeAtOffset(platform::URLSession&, const Task&, int64_t, int64_t) override;
  void didFinishDownloadingToURL(platform::URLSession&, const Task&, const platform::URL&) override;
  void didCompleteWithError(platform::URLSession&, const Task&,
                            const std::optional<platform::Error>&) override;
  void didBecomeInvalidWithError(platform::URLSession&, const std::optional<platform::Error>&) override;

 private:
  struct Entry {
    std::shared_ptr<platform::URLSessionTask> task;
    std::shared_ptr<KRVx_QXBSessionFetcher> fetcher;
  };

  void startDiscardTimer();  // needs mutex_
  void stopDiscardTimer();   // needs mutex_
  void discardTimerFired(const std::shared_ptr<platform::Timer>& timer);

  const std::weak_ptr<KRVx_QXBSessionFetcherService> parent_;
  std::mutex mutex_;
  std::shared_ptr<platform::URLSession> session_;
  std::map<const platform::URLSessionTask*, Entry> map_;
  std::shared_ptr<platform::Timer> discardTimer_;
  double discardInterval_;
};

// Key of the invalidated session's address in the service's invalidation notification.
inline constexpr const char KRVx_kQXBSessionFetcherServiceSessionKey[] =
    "kQXBSessionFetcherServiceSessionKey";
inline constexpr const char KRVx_kQXBSessionFetcherServiceSessionBecameInvalidNotification[] =
    "kQXBSessionFetcherServiceSessionBecameInvalidNotification";
