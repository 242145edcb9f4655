#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Which part of a URL a text is escaped for; each allows a different set of characters through
// unescaped (RFC 3986 section 3).
enum class URLComponent {
  User,         // userinfo before ':'
  Password,     // userinfo after ':'
  Host,         // reg-name
  Path,         // a whole path: '/' stays
  PathSegment,  // one segment: '/' is escaped
  Query,        // a whole query: '&', '=' and '?' stay
  QueryValue,   // one name or value of a query: '&', '=', '+' are escaped too
  Fragment,
};

// Percent-escapes every byte of text that the component does not allow, as "%XX" with upper-case
// hex digits. Unreserved characters (letters, digits, "-._~") are never escaped.
std::string PercentEscape(std::string_view text, URLComponent component);

// Replaces each "%XX" with its byte. Fails on a malformed escape ("%", "%4", "%zz") and when the
// result is not valid UTF-8.
std::optional<std::string> PercentUnescape(std::string_view text);

// An absolute URI reference (RFC 3986): a scheme, an optional authority (user, password, host,
// port), a path, and optional query and fragment. URLs are values; the text is kept as given and
// equality compares texts (use normalized() to compare equivalent forms).
//
// URLs with an authority ("scheme://…") have their authority checked by libcurl's URL parser
// (host syntax, port range); others ("mailto:a@b", "urn:x") are checked against the RFC grammar.
// Characters that may not appear in a URL (space, controls, non-ASCII, "<>\"{}|\\^`") and
// malformed escapes are refused; escape them with PercentEscape first.
class URL {
 public:
  // Parses an absolute URL; nothing for relative references and invalid text.
  static std::optional<URL> fromString(std::string_view text);
  // Resolves a reference (relative or absolute) against base as RFC 3986 section 5.2 does.
  static std::optional<URL> fromString(std::string_view reference, const URL& base);
  // "file://" URL of an absolute file-system path, escaping what must be escaped. Raises
  // "NSInvalidArgumentException" for a relative path.
  static URL fileURLWithPath(std::string_view path);

  const std::string& absoluteString() const { return text_; }

  // Lower-cased scheme, e.g. "https".
  const std::string& scheme() const { return scheme_; }
  bool hasAuthority() const { return hasAuthority_; }
  // Host as written (IPv6 literals keep their brackets); empty when absent.
  const std::string& host() const { return host_; }
  // The port written in the URL, if any.
  std::optional<int> port() const { return port_; }
  // The port written, else the scheme's default (http 80, https 443, ftp 21), else nothing.
  std::optional<int> effectivePort() const;
  // User and password, percent-escaped as written.
  const std::optional<std::string>& user() const { return user_; }
  const std::optional<std::string>& password() const { return password_; }

  // Path as written, percent-escaped.
  const std::string& percentEncodedPath() const { return path_; }
  // Path with escapes removed; the escaped form when unescaping fails.
  std::string path() const;
  // Query and fragment as written, percent-escaped, without "?" or "#".
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // Last segment of the path, unescaped ("" for "/" or an empty path).
  std::string lastPathComponent() const;
  // Extension of the last path component without the dot ("" if none).
  std::string pathExtension() const;

  bool isFileURL() const { return scheme_ == "file"; }
  // The file-system path of a file URL (unescaped); nothing for other URLs.
  std::optional<std::string> filePath() const;

  // This URL with one path segment appended (escaped as a segment); query and fragment stay:
  // "http://h/a?q" + "b c" gives "http://h/a/b%20c?q".
  URL URLByAppendingPathComponent(std::string_view component) const;
  // This URL without query and fragment.
  URL URLByRemovingQueryAndFragment() const;

  // Syntax-based normalisation (RFC 3986 section 6.2.2): lower-case scheme and host, upper-case
  // escape digits, unescaped unreserved characters, no dot segments.
  URL normalized() const;

  bool operator==(const URL& other) const { return text_ == other.text_; }
  bool operator<(const URL& other) const { return text_ < other.text_; }
  size_t hash() const;

 private:
  URL() = default;
  static std::optional<URL> fromComponents(std::string scheme, std::optional<std::string> authority,
                                           std::string path, std::optional<std::string> query,
                                           std::optional<std::string> fragment);

  std::string text_;
  std::string scheme_;
  bool hasAuthority_ = false;
  std::string authority_;
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  std::string host_;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace platform

template <>
struct std::hash<platform::URL> {
  size_t operator()(const platform::URL& url) const { return url.hash(); }
};
