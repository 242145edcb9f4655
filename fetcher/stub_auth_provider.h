#pragma once

#include <string>

#include "fetcher/fetcher_authorization_protocol.h"

// An authorizer that never authorizes: requests given to it are never signed and never come
// back, and it answers no to every question.
class KRVStubAuthProvider : public QXBFetcherAuthorizationProtocol {
 public:
  void authorizeRequest(platform::URLRequest request, Finished finished) override;
  void stopAuthorization() override {}
  void stopAuthorizationForRequest(const platform::URLRequest&) override {}
  bool isAuthorizingRequest(const platform::URLRequest&) override { return false; }
  bool isAuthorizedRequest(const platform::URLRequest&) override { return false; }
  std::string userEmail() override { return {}; }
};
