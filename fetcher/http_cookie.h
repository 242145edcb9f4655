#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/foundation/url.h"

// One HTTP cookie as a cookie store keeps it. A cookie is identified by name, domain and path,
// compared exactly. A domain with a leading dot came from a Domain attribute; one without is the
// host the cookie was received from.
struct HTTPCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  // Nothing for a session cookie, which never expires.
  std::optional<platform::Date> expiresDate;
  bool isSecure = false;
  bool isHTTPOnly = false;

  bool isSessionOnly() const { return !expiresDate; }
  bool hasSameIdentity(const HTTPCookie& other) const {
    return name == other.name && domain == other.domain && path == other.path;
  }
  bool operator==(const HTTPCookie&) const = default;

  // The cookies of the Set-Cookie field values of a response from url, in order (RFC 6265
  // sections 5.2 and 5.3). A field that does not parse is skipped, and so is one whose Domain
  // attribute the request host does not domain-match: a server may set cookies for itself and
  // its parent domains only.
  static std::vector<HTTPCookie> cookiesWithSetCookieHeaders(const std::vector<std::string>& values,
                                                             const platform::URL& url);
  static std::optional<HTTPCookie> cookieWithSetCookieHeader(std::string_view value,
                                                             const platform::URL& url);

  // The "name=value; name=value" value of a Cookie header for the cookies.
  static std::string requestHeaderValue(const std::vector<HTTPCookie>& cookies);
};

// Hosts and cookie domains compare in ASCII lower case.
std::string LowercasedASCII(std::string_view text);

// RFC 6265 section 5.1.3: host is domain itself or ends with "." and domain, and is a host name
// rather than an IP address. Both are compared lower-cased.
bool CookieDomainMatches(std::string_view host, std::string_view domain);

// RFC 6265 section 5.1.1: the lenient date parser that cookies' Expires attributes need (it
// takes "Wed, 21-Oct-2015 07:28:00 GMT" and two-digit years as well as HTTP dates).
std::optional<platform::Date> ParseCookieDate(std::string_view text);
