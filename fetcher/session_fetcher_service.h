/*
 * Declares the fetcher service, which makes fetchers and implements the protocol hooks they report
 * through. Instances come only from create or mockFetcherServiceWithFakedData, since the public
 * constructor needs a private Passkey, and the template factory copies the service settings into
 * each new fetcher. All mutable state sits under one recursive mutex except the per-host limit,
 * which is atomic. The two host maps hold the fetchers being tracked, and dispatcher_ carries the
 * shared session while reuse is on.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fetcher/fetcher_authorization_protocol.h"
#include "fetcher/session_delegate_dispatcher.h"
#include "fetcher/session_fetcher.h"
#include "fetcher/session_fetcher_service_protocol.h"
#include "platform/foundation/dispatch_semaphore.h"

// Makes session fetchers with the service's settings, runs at most maxRunningFetchersPerHost of
// them at once per host (the others wait: lowest servicePriority first, then longest waiting),
// and lets them share one URL session, dropped after unusedSessionTimeout seconds without tasks.
class KRVx_QXBSessionFetcherService
    : public QXBSessionFetcherServiceProtocol,
      public std::enable_shared_from_this<KRVx_QXBSessionFetcherService> {
  // Private, so only the class's own members can name it, yet make_shared can still reach the
  // public constructor.
  struct Passkey {};

 public:
  using Fetcher = KRVx_QXBSessionFetcher;
  using FetchersByHost = std::map<std::string, std::vector<std::shared_ptr<Fetcher>>>;

  // Also sets up the dispatcher, so session reuse starts switched on.
  static std::shared_ptr<KRVx_QXBSessionFetcherService> create();
  // A service whose fetchers are all answered with the data or the error, without a network.
  static std::shared_ptr<KRVx_QXBSessionFetcherService> mockFetcherServiceWithFakedData(
      std::optional<platform::Data> data, std::optional<platform::Error> error);

  explicit KRVx_QXBSessionFetcherService(Passkey);
  ~KRVx_QXBSessionFetcherService() override;

  // A new fetcher of type T (the session fetcher or a subclass) with the service's settings.
  template <typename T = Fetcher>
  std::shared_ptr<T> fetcherWithRequestOfClass(std::optional<platform::URLRequest> request) {
    // T must be constructible from the request and an optional configuration; the configuration
    // and the other settings are read under two separate lock holds.
    auto fetcher = std::make_shared<T>(std::move(request), configuration());
    configureFetcher(*fetcher);
    return fetcher;
  }
  std::shared_ptr<Fetcher> fetcherWithRequest(std::optional<platform::URLRequest> request) override;
  std::shared_ptr<Fetcher> fetcherWithURL(const platform::URL& url);
  std::shared_ptr<Fetcher> fetcherWithURLString(std::string_view text);

  // QXBSessionFetcherServiceProtocol.
  bool fetcherShouldBeginFetching(const std::shared_ptr<Fetcher>& fetcher) override;
  void fetcherDidCreateSession(const std::shared_ptr<Fetcher>& fetcher) override;
  void fetcherDidBeginFetching(const std::shared_ptr<Fetcher>& fetcher) override;
  void fetcherDidStop(const std::shared_ptr<Fetcher>& fetcher) override;
  bool isDelayingFetcher(const std::shared_ptr<Fetcher>& fetcher) override;
  std::shared_ptr<platform::URLSession> session() override;
  QXBSessionForFetcherCreation sessionForFetcherCreation() override;
  std::shared_ptr<platform::URLSessionDelegate> sessionDelegate() override;
  std::optional<platform::Date> stoppedAllFetchersDate() override;
  std::shared_ptr<platform::DispatchQueue> callbackQueue() override;
  void setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) override;
  bool reuseSession() override;
  void setReuseSession(bool reuse) override;

  // Control and queries.
  void stopAllFetchers();
  void resetSession();
  size_t numberOfFetchers();
  size_t numberOfRunningFetchers();
  size_t numberOfDelayedFetchers();
  // Running then waiting fetchers; empty when there are none.
  std::vector<std::shared_ptr<Fetcher>> issuedFetchers();
  // Fetchers whose request URL matches url after normalization; none for a URL without a host.
  std::vector<std::shared_ptr<Fetcher>> issuedFetchersWithRequestURL(const platform::URL& url);
  FetchersByHost runningFetchersByHost();
  FetchersByHost delayedFetchersByHost();
  // Blocks the calling thread, turning the main run loop when called on the main thread.
  bool waitForCompletionOfAllFetchersWithTimeout(double seconds);
  // Called by the dispatcher's discard timer.
  void resetSessionForDispatcherDiscardTimer(const std::shared_ptr<platform::Timer>& timer);

  // Settings copied into each new fetcher.
  std::shared_ptr<platform::DispatchQueue> sessionDelegateQueue();
  void setSessionDelegateQueue(std::shared_ptr<platform::DispatchQueue> queue);
  std::shared_ptr<platform::URLSessionCookieStore> cookieStorage();
  void setCookieStorage(std::shared_ptr<platform::URLSessionCookieStore> storage);
  int64_t cookieStorageMethod();
  void setCookieStorageMethod(int64_t method);
  // Put on each fetcher's request unless it has its own "User-Agent". Empty sets none.
  std::string userAgent();
  void setUserAgent(std::string userAgent);
  void setCredential(std::optional<KRVx_QXBBoundCredential> credential);
  void setProxyCredential(std::optional<platform::URLCredential> credential);
  std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer();
  void setAuthorizer(std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer);
  void detachAuthorizer();
  void setAllowLocalhostRequest(bool allow);
  void setAllowInvalidServerCertificates(bool allow);
  void setRetryEnabled(bool enabled);
  std::optional<platform::URLSessionConfiguration> configuration();
  void setConfiguration(std::optional<platform::URLSessionConfiguration> configuration);
  void setConfigurationBlock(Fetcher::ConfigurationBlock block);
  void setChallengeBlock(Fetcher::ChallengeBlock block);
  void setAllowedInsecureSchemes(std::vector<std::string> schemes);
  void setRetryBlock(Fetcher::RetryBlock block);
  void setMaxRetryInterval(double seconds);
  void setMinRetryInterval(double seconds);
  void setProperties(platform::Value properties);
  double unusedSessionTimeout();
  void setUnusedSessionTimeout(double seconds);
  void setTestBlock(Fetcher::TestBlock block);
  // Read and written without mutex_; 0 means no limit.
  uint64_t maxRunningFetchersPerHost() const { return maxRunningFetchersPerHost_; }
  void setMaxRunningFetchersPerHost(uint64_t count) { maxRunningFetchersPerHost_ = count; }

 private:
  void configureFetcher(Fetcher& fetcher);
  // Captures a weak reference to this, so the object must already belong to a shared_ptr.
  std::shared_ptr<KRVx_QXBSessionFetcherSessionDelegateDispatcher> makeDispatcher();  // needs mutex_
  void detachAuthorizerUnsynchronized();
  // Finds the dispatcher through the fetcher's session delegate; null when that delegate is not a
  // dispatcher or there is no session.
  static std::shared_ptr<KRVx_QXBSessionFetcherSessionDelegateDispatcher> dispatcherForFetcher(
      const std::shared_ptr<Fetcher>& fetcher);
  // The key for both maps: the request host, "localhost" for host-less file URLs, or empty for
  // untracked fetchers.
  static std::string hostKey(const std::shared_ptr<Fetcher>& fetcher);

  // Recursive, so a thread already holding it can lock it again.
  std::recursive_mutex mutex_;
  // Lets one fetcher at a time make the shared session.
  std::shared_ptr<platform::DispatchSemaphore> sessionCreationSemaphore_;
  // Waiting fetchers per host, in arrival order; only non-background fetchers are put here.
  FetchersByHost delayedFetchersByHost_;
  // Admitted fetchers per host, including those promoted from delayedFetchersByHost_.
  FetchersByHost runningFetchersByHost_;
  // Background-session fetchers don't count toward this limit.
  std::atomic<uint64_t> maxRunningFetchersPerHost_{10};
  // Null exactly when session reuse is off; swapped for a fresh one by resetSession and the
  // discard timer.
  std::shared_ptr<KRVx_QXBSessionFetcherSessionDelegateDispatcher> dispatcher_;
  std::shared_ptr<platform::DispatchQueue> callbackQueue_;
  std::shared_ptr<platform::DispatchQueue> sessionDelegateQueue_;
  std::shared_ptr<platform::URLSessionCookieStore> cookieStorage_;
  // Starts as the standard user agent string.
  std::string userAgent_;
  std::optional<KRVx_QXBBoundCredential> credential_;
  std::optional<platform::URLCredential> proxyCredential_;
  // -1 means unset, leaving each fetcher's own method.
  int64_t cookieStorageMethod_ = -1;
  std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer_;
  // Set by each stopAllFetchers call; empty until the first.
  std::optional<platform::Date> stoppedAllFetchersDate_;
  bool allowLocalhostRequest_ = false;
  bool allowInvalidServerCertificates_ = false;
  bool retryEnabled_ = false;
  std::optional<platform::URLSessionConfiguration> configuration_;
  Fetcher::ConfigurationBlock configurationBlock_;
  Fetcher::ChallengeBlock challengeBlock_;
  std::vector<std::string> allowedInsecureSchemes_;
  Fetcher::RetryBlock retryBlock_;
  // 0 leaves fetchers' own retry intervals in place.
  double maxRetryInterval_ = 0;
  double minRetryInterval_ = 0;
  platform::Value properties_;
  // Handed to each new dispatcher; setUnusedSessionTimeout also updates the current one.
  double unusedSessionTimeout_ = 60.0;
  Fetcher::TestBlock testBlock_;
  // Exists only while waitForCompletionOfAllFetchersWithTimeout runs.
  std::optional<std::vector<std::shared_ptr<Fetcher>>> stoppedFetchersToWaitFor_;
};
