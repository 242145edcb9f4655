/*
 * Checks the error-title mapping against a table of domains and codes, comparing with the strings
 * the shared resources give, so the test holds whatever the texts say.
 */
#include "uikit/error_content_titles.h"

#include <doctest/doctest.h>

#include "platform/net/url_error.h"
#include "uikit/resources.h"

TEST_CASE("An error row's title follows the error's domain and code") {
  const auto& resources = *KRVx_ZOVResources::sharedInstance();
  const std::string noNetwork = resources.contentViewsNoNetworkString();
  const std::string server = resources.contentViewsNoServerButtonString();
  const std::string fallback = resources.contentViewsDefaultErrorString();
  // Three different texts, or the table below would prove nothing.
  REQUIRE(noNetwork != server);
  REQUIRE(server != fallback);
  REQUIRE(noNetwork != fallback);

  // The expected title is held by reference to one of the three strings above, which outlive the
  // table.
  struct Case {
    const char* domain;
    int64_t code;
    const std::string& title;
  };
  // The timeout, cannot-connect and zero codes show that other URL codes get the server title; the
  // empty domain falls to the default.
  const Case cases[] = {
      {platform::kURLErrorDomain, platform::kURLErrorNotConnectedToInternet, noNetwork},
      {platform::kURLErrorDomain, platform::kURLErrorNetworkConnectionLost, noNetwork},
      {platform::kURLErrorDomain, platform::kURLErrorTimedOut, server},
      {platform::kURLErrorDomain, platform::kURLErrorCannotConnectToHost, server},
      {platform::kURLErrorDomain, 0, server},
      // The no-network codes mean nothing in another domain.
      {"KRVTestErrorDomain", platform::kURLErrorNotConnectedToInternet, fallback},
      {"KRVTestErrorDomain", 7, fallback},
      {"", 0, fallback},
  };
  for (const auto& c : cases) {
    CAPTURE(c.domain);
    CAPTURE(c.code);
    CHECK(KRVx_ZOVErrorContentTitleForError(platform::Error(c.domain, c.code)) == c.title);
  }
}
