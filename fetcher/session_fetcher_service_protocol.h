#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/date.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/net/url_request.h"
#include "platform/net/url_session.h"
#include "platform/net/url_session_delegate.h"

class KRVx_QXBSessionFetcher;

// Held by the one fetcher that is making a service's shared session. Letting it go, on every
// path (made, failed, or reuse switched off meanwhile), lets the next fetcher in.
class QXBSessionCreationPermit {
 public:
  virtual ~QXBSessionCreationPermit() = default;
};

// What sessionForFetcherCreation answers: the shared session, or nothing and the permit to make
// it.
struct QXBSessionForFetcherCreation {
  std::shared_ptr<platform::URLSession> session;
  std::unique_ptr<QXBSessionCreationPermit> permit;
};

// How a fetcher talks to the service that made it. With no service every call does nothing.
class QXBSessionFetcherServiceProtocol {
 public:
  virtual ~QXBSessionFetcherServiceProtocol() = default;

  // Whether the fetcher may start now; false keeps it waiting until the service starts it.
  virtual bool fetcherShouldBeginFetching(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher) = 0;
  virtual void fetcherDidCreateSession(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher) = 0;
  virtual void fetcherDidBeginFetching(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher) = 0;
  virtual void fetcherDidStop(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher) = 0;
  virtual std::shared_ptr<KRVx_QXBSessionFetcher> fetcherWithRequest(
      std::optional<platform::URLRequest> request) = 0;
  virtual bool isDelayingFetcher(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher) = 0;
  virtual std::shared_ptr<platform::URLSession> session() = 0;
  virtual QXBSessionForFetcherCreation sessionForFetcherCreation() = 0;
  // The delegate of a shareable session, or null when the fetcher is its own delegate.
  virtual std::shared_ptr<platform::URLSessionDelegate> sessionDelegate() = 0;
  // Callbacks of fetchers begun at or before this time are dropped.
  virtual std::optional<platform::Date> stoppedAllFetchersDate() = 0;
  virtual std::shared_ptr<platform::DispatchQueue> callbackQueue() = 0;
  virtual void setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) = 0;
  virtual bool reuseSession() = 0;
  virtual void setReuseSession(bool reuse) = 0;
};
