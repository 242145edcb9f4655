/*
 * Checks that the stub authorizer never runs the callback given to authorizeRequest and answers
 * false or empty to every query.
 */
#include "fetcher/stub_auth_provider.h"

#include <doctest/doctest.h>

namespace {

TEST_CASE("the stub authorizer signs nothing and never calls back") {
  KRVStubAuthProvider provider;
  platform::URLRequest request(*platform::URL::fromString("https://example.com/"));
  // Must stay false, since authorizeRequest returns without calling back.
  bool called = false;
  provider.authorizeRequest(request, [&](const platform::URLRequest&, std::optional<platform::Error>) {
    called = true;
  });
  CHECK_FALSE(called);
  CHECK_FALSE(provider.isAuthorizedRequest(request));
  CHECK_FALSE(provider.isAuthorizingRequest(request));
  CHECK(provider.userEmail().empty());
  CHECK_FALSE(provider.primeForRefresh());
  CHECK_FALSE(provider.canAuthorize());
}

}  // namespace
