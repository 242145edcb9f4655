#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/net/url_request.h"

class QXBSessionFetcherServiceProtocol;

// Signs the requests of fetchers. The fetcher asks isAuthorizedRequest before each attempt and,
// when the answer is no, hands the request to authorizeRequest and waits for the signed request
// (or an error) through the finished block, which may be called on any thread.
class QXBFetcherAuthorizationProtocol {
 public:
  using Finished =
      std::function<void(const platform::URLRequest& request, std::optional<platform::Error> error)>;

  virtual ~QXBFetcherAuthorizationProtocol() = default;

  virtual void authorizeRequest(platform::URLRequest request, Finished finished) = 0;
  virtual void stopAuthorization() = 0;
  virtual void stopAuthorizationForRequest(const platform::URLRequest& request) = 0;
  virtual bool isAuthorizingRequest(const platform::URLRequest& request) = 0;
  virtual bool isAuthorizedRequest(const platform::URLRequest& request) = 0;
  virtual std::string userEmail() = 0;

  // Optional operations: nothing means the authorizer does not offer them.
  // Drops the current token so that the next authorisation fetches a fresh one; answers whether
  // a refresh is worth trying.
  virtual std::optional<bool> primeForRefresh() { return std::nullopt; }
  virtual std::optional<bool> canAuthorize() { return std::nullopt; }
  virtual bool respondsToFetcherService() const { return false; }
  virtual std::shared_ptr<QXBSessionFetcherServiceProtocol> fetcherService() { return nullptr; }
  // The authorizer keeps its service weakly: the service holds the authorizer.
  virtual void setFetcherService(std::weak_ptr<QXBSessionFetcherServiceProtocol>) {}
};
