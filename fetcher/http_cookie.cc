/*
 * Turns Set-Cookie field values from a response into HTTPCookie records, and builds a Cookie
 * request header from records. cookieWithSetCookieHeader splits the name=value pair from the
 * ';'-separated attributes. It parses Expires through ParseCookieDate and Max-Age against the
 * current time. A Domain attribute is checked against the request host with CookieDomainMatches
 * before it is stored with a leading dot. The helpers in the anonymous namespace do the byte-level
 * work: ASCII lower-casing, space and tab trimming, IP detection, default paths and calendar
 * arithmetic.
 */
#include "fetcher/http_cookie.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/foundation/text.h"
#include "platform/net/url_request.h"

namespace {

// Only A to Z change, so bytes of UTF-8 sequences pass through untouched.
char LowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Set-Cookie trims only spaces and tabs (RFC 6265 section 5.2).
std::string_view TrimWSP(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsIPAddress(std::string_view host) {
  if (!host.empty() && (host.front() == '[' || host.find(':') != std::string_view::npos)) {
    return true;
  }
  in_addr address{};
  // The copy gives inet_pton the NUL-terminated string it requires, which a string_view need not
  // end in.
  return inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

// RFC 6265 section 5.1.4.
std::string DefaultPath(const platform::URL& url) {
  const std::string& path = url.percentEncodedPath();
  if (path.empty() || path.front() != '/') return "/";
  // Example: "/a/b/c" gives "/a/b". "/a" hits the lastSlash == 0 case and gives "/". An empty or
  // relative path also gives "/".
  size_t lastSlash = path.rfind('/');
  if (lastSlash == 0) return "/";
  return path.substr(0, lastSlash);
}

// Days from 1970-01-01 to the proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Counting years from March puts February, and any leap day, at the end of the year, so the
  // day-of-year formula needs no leap case. Trace for 1970-01-01: year becomes 1969, era 4,
  // yearOfEra 369, dayOfYear 306 and dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2;
  // Subtracting 399 makes the division round toward negative infinity for years before 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Reads 1 to maxDigits digits at the start of token; with a non-digit after them only when
// trailing text is allowed. Nothing when the form does not fit.
std::optional<int> LeadingNumber(std::string_view token, size_t minDigits, size_t maxDigits,
                                 size_t* consumed = nullptr) {
  size_t n = 0;
  while (n < token.size() && IsDigit(token[n])) ++n;
  // All leading digits are counted first, so "123" with maxDigits 2 fails outright rather than
  // yielding 12. consumed is written only on success.
  if (n < minDigits || n > maxDigits) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < n; ++i) value = value * 10 + (token[i] - '0');
  if (consumed) *consumed = n;
  return value;
}

bool ParseTime(std::string_view token, int* hour, int* minute, int* second) {
  // Each field is one or two digits, and the first two must be followed by ':'. Text after the
  // seconds is left unread. The caller checks the ranges.
  int* fields[] = {hour, minute, second};
  for (int i = 0; i < 3; ++i) {
    size_t used = 0;
    auto value = LeadingNumber(token, 1, 2, &used);
    if (!value) return false;
    *fields[i] = *value;
    token.remove_prefix(used);
    if (i < 2) {
      if (token.empty() || token.front() != ':') return false;
      token.remove_prefix(1);
    }
  }
  return true;
}

// Tab, space and ASCII punctuation other than ':' split tokens. Digits, letters, ':' and bytes
// outside these ranges stay inside a token, so "07:28:00" is one token.
bool IsDateDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

}  // namespace

std::string LowercasedASCII(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerASCII);
  return out;
}

bool CookieDomainMatches(std::string_view host, std::string_view domain) {
  std::string h = LowercasedASCII(host);
  std::string d = LowercasedASCII(domain);
  // An empty host or domain never matches.
  if (h.empty() || d.empty()) return false;
  if (h == d) return true;
  if (IsIPAddress(h)) return false;
  return h.size() > d.size() && h.ends_with(d) && h[h.size() - d.size() - 1] == '.';
}

std::optional<platform::Date> ParseCookieDate(std::string_view text) {
  static constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  // Each slot is filled at most once, by the first token that fits, and a token tries time, day of
  // month, month and year in that order. Trace for "Wed, 21-Oct-2015 07:28:00 GMT": "Wed" fits
  // none, "21" becomes the day, "Oct" month 10, "2015" the year and "07:28:00" the time, and "GMT"
  // is ignored.
  std::optional<int> hour, minute, second, dayOfMonth, month, year;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !IsDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    std::string_view token = text.substr(start, i - start);
    if (token.empty()) continue;
    int h = 0, m = 0, s = 0;
    if (!hour && ParseTime(token, &h, &m, &s)) {
      hour = h, minute = m, second = s;
      continue;
    }
    // A number may be followed by other text ("1994GMT"), but its digits count exactly.
    size_t used = 0;
    if (!dayOfMonth) {
      auto value = LeadingNumber(token, 1, 2, &used);
      if (value && (used == token.size() || !IsDigit(token[used]))) {
        dayOfMonth = value;
        continue;
      }
    }
    // Only the first three letters are compared, without regard to case, so "October" and "OCT"
    // both give 10.
    if (!month && token.size() >= 3) {
      std::string prefix = LowercasedASCII(token.substr(0, 3));
      auto found = std::find_if(kMonths.begin(), kMonths.end(),
                                [&](const char* name) { return prefix == name; });
      if (found != kMonths.end()) {
        month = static_cast<int>(found - kMonths.begin()) + 1;
        continue;
      }
    }
    if (!year) {
      auto value = LeadingNumber(token, 2, 4, &used);
      if (value) year = value;
    }
  }
  // A missing time, day, month or year makes the whole date invalid.
  if (!hour || !dayOfMonth || !month || !year) return std::nullopt;
  int y = *year;
  // Years 70 to 99 mean 19xx and 0 to 69 mean 20xx, so "94" becomes 1994 and "15" becomes 2015.
  // Three- and four-digit years are used as written.
  if (y >= 70 && y <= 99) y += 1900;
  if (y >= 0 && y <= 69) y += 2000;
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gains a day in leap years of the mapped year, so "29 Feb 2000" passes and "29 Feb
  // 1900" does not.
  int monthDays = kDaysInMonth[*month - 1] + (*month == 2 && IsLeapYear(y) ? 1 : 0);
  if (*dayOfMonth < 1 || *dayOfMonth > monthDays || y < 1601 || *hour > 23 || *minute > 59 ||
      *second > 59) {
    return std::nullopt;
  }
  int64_t days = DaysFromCivil(y, static_cast<unsigned>(*month), static_cast<unsigned>(*dayOfMonth));
  // The value passed is seconds since 1970-01-01, so 1970-01-02 00:00:01 gives 86401.
  return platform::Date(static_cast<double>(days) * 86400.0 + *hour * 3600.0 + *minute * 60.0 + *second);
}

std::optional<HTTPCookie> HTTPCookie::cookieWithSetCookieHeader(std::string_view value,
                                                                const platform::URL& url) {
  // A URL without a host can hold no cookie.
  const std::string host = LowercasedASCII(url.host());
  if (host.empty()) return std::nullopt;
  // Everything before the first ';' is the name=value pair. The attributes keep their leading ';',
  // which the loop strips at each step.
  size_t semicolon = value.find(';');
  std::string_view pair = value.substr(0, semicolon);
  std::string_view attributes =
      semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon);
  size_t equals = pair.find('=');
  // A pair without '=' is rejected, but an empty value after '=' is allowed.
  if (equals == std::string_view::npos) return std::nullopt;
  HTTPCookie cookie;
  cookie.name = TrimWSP(pair.substr(0, equals));
  cookie.value = TrimWSP(pair.substr(equals + 1));
  if (cookie.name.empty()) return std::nullopt;

  std::optional<platform::Date> expires;
  std::optional<platform::Date> maxAge;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  // Unknown attributes are ignored. A later Domain or Path, or a later valid Expires or Max-Age,
  // replaces an earlier one of the same kind.
  while (!attributes.empty()) {
    attributes.remove_prefix(1);  // the ';'
    size_t end = attributes.find(';');
    std::string_view av = attributes.substr(0, end);
    attributes = end == std::string_view::npos ? std::string_view() : attributes.substr(end);
    size_t eq = av.find('=');
    std::string_view attributeName = TrimWSP(av.substr(0, eq));
    std::string_view attributeValue =
        eq == std::string_view::npos ? std::string_view() : TrimWSP(av.substr(eq + 1));
    if (platform::EqualsIgnoringASCIICase(attributeName, "expires")) {
      if (auto date = ParseCookieDate(attributeValue)) expires = date;
    } else if (platform::EqualsIgnoringASCIICase(attributeName, "max-age")) {
      std::string_view digits = attributeValue;
      bool negative = !digits.empty() && digits.front() == '-';
      if (negative) digits.remove_prefix(1);
      // A Max-Age that is not an optional '-' followed by digits is ignored, and any earlier
      // Max-Age is kept.
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) continue;
      auto seconds = platform::ParseInt64(digits);
      // More digits than fit still mean "a very long time".
      double delta = seconds ? static_cast<double>(*seconds) : 1e18;
      // A zero or negative Max-Age means the cookie has already expired. Positive values are
      // capped at 1e11 seconds from now, so a value too long for ParseInt64 also gives now plus
      // 1e11.
      maxAge = negative || delta <= 0 ? platform::Date::distantPast()
                                      : platform::Date::now() + std::min(delta, 1e11);
    } else if (platform::EqualsIgnoringASCIICase(attributeName, "domain")) {
      if (attributeValue.empty()) continue;
      // Stripping one leading dot makes ".example.com" and "example.com" the same. A value of only
      // "." leaves an empty domain, which is then handled as if there were no Domain attribute.
      if (attributeValue.front() == '.') attributeValue.remove_prefix(1);
      domain = LowercasedASCII(attributeValue);
    } else if (platform::EqualsIgnoringASCIICase(attributeName, "path")) {
      // A Path that is empty or does not start with '/' falls back to the default path of the URL.
      path = attributeValue.empty() || attributeValue.front() != '/' ? DefaultPath(url)
                                                                      : std::string(attributeValue);
    } else if (platform::EqualsIgnoringASCIICase(attributeName, "secure")) {
      cookie.isSecure = true;
    } else if (platform::EqualsIgnoringASCIICase(attributeName, "httponly")) {
      cookie.isHTTPOnly = true;
    }
  }

  // Max-Age wins over Expires whatever their order. With neither, the cookie stays a session
  // cookie.
  cookie.expiresDate = maxAge ? maxAge : expires;
  if (domain && !domain->empty()) {
    // A host may set a cookie for itself and its parent domains, never for a sibling or for a
    // name that merely ends with the same letters.
    if (!CookieDomainMatches(host, *domain)) return std::nullopt;
    // The leading dot marks a domain cookie, while a host-only cookie keeps the bare lower-cased
    // host.
    cookie.domain = "." + *domain;
  } else {
    cookie.domain = host;
  }
  cookie.path = path ? *path : DefaultPath(url);
  return cookie;
}

std::vector<HTTPCookie> HTTPCookie::cookiesWithSetCookieHeaders(
    const std::vector<std::string>& values, const platform::URL& url) {
  std::vector<HTTPCookie> cookies;
  for (const std::string& value : values) {
    // A field that fails is dropped without affecting the others, and the order of the rest is
    // kept.
    if (auto cookie = cookieWithSetCookieHeader(value, url)) cookies.push_back(std::move(*cookie));
  }
  return cookies;
}

// Cookies are joined in the given order with no filtering or escaping, and an empty list gives an
// empty string.
std::string HTTPCookie::requestHeaderValue(const std::vector<HTTPCookie>& cookies) {
  std::string header;
  for (const HTTPCookie& cookie : cookies) {
    if (!header.empty()) header += "; ";
    header += cookie.name + "=" + cookie.value;
  }
  return header;
}
