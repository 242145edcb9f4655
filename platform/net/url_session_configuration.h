#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/url.h"

namespace platform {

// The cookie store a session consults: it is asked for each request's cookies and given each
// response's Set-Cookie fields, on the session's worker thread, so it must lock for itself.
class URLSessionCookieStore {
 public:
  virtual ~URLSessionCookieStore() = default;
  // The value of the Cookie header for a request to the URL, or nothing for no cookies.
  virtual std::optional<std::string> cookieHeaderForURL(const URL& url) = 0;
  // The Set-Cookie field values of a response from the URL, in the order received.
  virtual void storeSetCookieHeaders(const std::vector<std::string>& values, const URL& url) = 0;
};

enum class TLSProtocolVersion { TLS12, TLS13 };

// How a session connects. Sessions are always ephemeral: nothing is cached and nothing of a
// session outlives it except what its cookie store keeps.
//
// What no configuration can change: TLS peer and host verification (system CA store), plain
// http only to loopback hosts, the protocols http and https only, no credentials to another
// origin after a redirect, and no header field holding CR, LF or NUL.
struct URLSessionConfiguration {
  static URLSessionConfiguration ephemeralSessionConfiguration() { return {}; }
  // A background session: its tasks run like any other and end with the process (nothing on
  // this system carries a transfer past it), but its delegate hears when the tasks it held have
  // all delivered their completion, as an application hears of a woken background session.
  static URLSessionConfiguration backgroundSessionConfigurationWithIdentifier(
      std::string identifier) {
    URLSessionConfiguration configuration;
    configuration.identifier = std::move(identifier);
    return configuration;
  }

  // The background session's identifier; nothing for any other session.
  std::optional<std::string> identifier;

  // Seconds without a byte in either direction before a task times out (also the connect time).
  double timeoutIntervalForRequest = 60;
  // Seconds a task may take in all, redirects and authentication included.
  double timeoutIntervalForResource = 7 * 24 * 3600;
  // Raising it to TLS 1.3 is allowed; nothing lower than TLS 1.2 is ever offered.
  TLSProtocolVersion TLSMinimumSupportedProtocolVersion = TLSProtocolVersion::TLS12;
  std::shared_ptr<URLSessionCookieStore> HTTPCookieStorage;
  // A PEM file of CA certificates trusted in addition to the system store. Tests give their own
  // CA here; no product code sets it.
  std::optional<std::string> additionalCAFile;
  // Lets a task's own request (never a redirect) be a file URL, for tile templates that point
  // at local files.
  bool allowsFileURLs = false;
  // A proxy for https requests ("http://host:port"); without one the environment's proxy
  // variables apply. Loopback requests never go through a proxy.
  std::optional<std::string> proxyURL;
};

}  // namespace platform
