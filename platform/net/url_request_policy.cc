/*
 * Checks each request against the session's fixed rules before any connection (scheme, plain http
 * only to loopback, a host, header-line safety) and derives the origin key and the loggable form
 * of a URL. refusal answers with a URL error code and relies on isLoopbackHost for the http case;
 * lowered is the ASCII lower-casing that both isLoopbackHost and origin use.
 */
#include "platform/net/url_request_policy.h"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/net/url_error.h"

namespace platform {

namespace {

// Lower-cases only A to Z, whatever the locale, so bytes outside ASCII pass through unchanged.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return text;
}

}  // namespace

bool URLRequestPolicy::isLoopbackHost(const std::string& host) {
  std::string name = lowered(host);
  if (name == "localhost") return true;
  // Both the bracketed and the bare form are accepted, since a host may come with or without the
  // IPv6 brackets.
  if (name == "[::1]" || name == "::1") return true;
  // Only a full dotted quad counts: inet_pton refuses the short and octal forms ("127.1",
  // "0177.0.0.1") that resolvers read differently.
  in_addr address{};
  if (inet_pton(AF_INET, name.c_str(), &address) == 1) {
    return (ntohl(address.s_addr) >> 24) == 127;
  }
  return false;
}

std::optional<int64_t> URLRequestPolicy::refusal(const URLRequest& request, bool allowFileURL) {
  if (!request.url) return kURLErrorBadURL;
  const URL& url = *request.url;
  const std::string& scheme = url.scheme();
  if (scheme == "file") {
    if (!allowFileURL) return kURLErrorUnsupportedURL;
  } else if (scheme == "http") {
    if (!isLoopbackHost(url.host())) return kURLErrorAppTransportSecurityRequiresSecureConnection;
  } else if (scheme != "https") {
    return kURLErrorUnsupportedURL;
  }
  // File URLs may have an empty host; every http or https URL needs one.
  if (scheme != "file" && url.host().empty()) return kURLErrorBadURL;
  // The method goes onto the request line, so it must be a token like a header name; "GET\r\nX: y"
  // is refused here.
  if (!HTTPHeaderFields::isSafeName(request.method())) return kURLErrorBadURL;
  for (const auto& [name, value] : request.headers.fields()) {
    if (!HTTPHeaderFields::isSafeName(name) || !HTTPHeaderFields::isSafeValue(value)) {
      return kURLErrorBadURL;
    }
  }
  return std::nullopt;
}

std::string URLRequestPolicy::origin(const URL& url) {
  auto port = url.effectivePort();
  return url.scheme() + "://" + lowered(url.host()) + ":" + (port ? std::to_string(*port) : "");
}

std::string URLRequestPolicy::loggableString(const URL& url) {
  return url.scheme() + "://" + url.host() + url.percentEncodedPath();
}

}  // namespace platform
