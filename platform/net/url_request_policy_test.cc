/*
 * Checks which hosts count as loopback and what the origin and loggable forms keep of a URL.
 */
#include "platform/net/url_request_policy.h"

#include <doctest/doctest.h>

namespace platform {
namespace {

TEST_CASE("only loopback names and addresses count as loopback hosts") {
  struct Case {
    const char* host;
    bool loopback;
  };
  // Each case prints its host through CAPTURE when its check fails, so the failing entry is named
  // in the report.
  for (Case c :
       {Case{"localhost", true}, Case{"LocalHost", true}, Case{"127.0.0.1", true},
        Case{"127.255.255.254", true}, Case{"[::1]", true},
        // Forms a resolver reads as loopback but that are no plain dotted quad.
        Case{"127.1", false}, Case{"0177.0.0.1", false}, Case{"2130706433", false},
        Case{"128.0.0.1", false}, Case{"localhost.example.com", false},
        Case{"127.0.0.1.example.com", false}, Case{"[::ffff:127.0.0.1]", false}, Case{"", false}}) {
    CAPTURE(c.host);
    CHECK(URLRequestPolicy::isLoopbackHost(c.host) == c.loopback);
  }
}

TEST_CASE("log lines see scheme, host and path of a URL only") {
  auto url = *URL::fromString("https://user:pw@tiles.example.com:8443/v1/tile?sig=abc#frag");
  CHECK(URLRequestPolicy::loggableString(url) == "https://tiles.example.com/v1/tile");
  // An explicit port stays in the origin even though loggableString drops it.
  CHECK(URLRequestPolicy::origin(url) == "https://tiles.example.com:8443");
  // Without a port the origin takes the scheme's effective port, 443 for https, and lower-cases
  // the host.
  CHECK(URLRequestPolicy::origin(*URL::fromString("https://Tiles.Example.com/x")) ==
        "https://tiles.example.com:443");
}

}  // namespace
}  // namespace platform
