/*
 * Builds absolute URLs only through fromComponents, which checks scheme, path, query and fragment
 * against character sets, splits any authority into user, password, host and port, has libcurl
 * check a non-empty authority, and recomposes the stored text. The parsers split text first and
 * pass the parts in. The derived URLs (appended, stripped, normalized) are rebuilt the same way
 * and fall back to the unchanged URL when rebuilding fails.
 */
#include "platform/foundation/url.h"

#include <curl/curl.h>

#include <functional>
#include <memory>

#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"
#include "platform/foundation/url_syntax.h"

namespace platform {
namespace {

using url_syntax::Reference;

bool IsPathChar(unsigned char c) { return url_syntax::IsPChar(c) || c == '/'; }
// Fragments are checked against this same set.
bool IsQueryChar(unsigned char c) { return IsPathChar(c) || c == '?'; }
bool IsUserInfoChar(unsigned char c) {
  return url_syntax::IsUnreserved(c) || url_syntax::IsSubDelim(c) || c == ':';
}

// Only ASCII letters change; other bytes pass through.
std::string Lowercase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

struct CurlURLDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// Asks libcurl whether an authority is well formed: host syntax (names, IPv4, bracketed IPv6
// with zone), user information and a port in range.
bool CurlAcceptsAuthority(const std::string& scheme, const std::string& authority) {
  std::unique_ptr<CURLU, CurlURLDeleter> handle(curl_url());
  if (!handle) return false;
  std::string probe = scheme + "://" + authority + "/";
  return curl_url_set(handle.get(), CURLUPART_URL, probe.c_str(),
                      CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) == CURLUE_OK;
}

// Upper-cases the hex digits of escapes and unescapes unreserved characters (RFC 3986 sections
// 6.2.2.1 and 6.2.2.2).
std::string NormalizeEscapes(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the '%': "%7e" becomes "~" and "%2f" becomes "%2F", while "%zz"
    // or a trailing "%4" is copied as it is.
    if (text[i] == '%' && text.size() - i >= 3) {
      int high = url_syntax::HexValue(text[i + 1]), low = url_syntax::HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        auto byte = static_cast<unsigned char>(high * 16 + low);
        if (url_syntax::IsUnreserved(byte)) {
          out.push_back(static_cast<char>(byte));
        } else {
          out += {'%', kHex[high], kHex[low]};
        }
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::optional<URL> URL::fromComponents(std::string scheme, std::optional<std::string> authority,
                                       std::string path, std::optional<std::string> query,
                                       std::optional<std::string> fragment) {
  if (!url_syntax::IsValidScheme(scheme)) return std::nullopt;
  if (!url_syntax::IsValidComponent(path, IsPathChar)) return std::nullopt;
  if (query && !url_syntax::IsValidComponent(*query, IsQueryChar)) return std::nullopt;
  if (fragment && !url_syntax::IsValidComponent(*fragment, IsQueryChar)) return std::nullopt;

  URL url;
  // scheme_ is lower-cased, but the recomposed text below is built from the scheme as given.
  url.scheme_ = Lowercase(scheme);
  if (authority) {
    // With an authority the path is empty or absolute (RFC 3986 section 3.3).
    if (!path.empty() && path.front() != '/') return std::nullopt;
    std::string_view rest = *authority;
    // The last '@' ends the user information; an earlier '@' stays in it, where the character
    // check refuses it.
    if (size_t at = rest.rfind('@'); at != std::string_view::npos) {
      std::string_view userInfo = rest.substr(0, at);
      if (!url_syntax::IsValidComponent(userInfo, IsUserInfoChar)) return std::nullopt;
      // Split at the first ':', so "u:p:q" gives user "u" and password "p:q".
      size_t colon = userInfo.find(':');
      url.user_ = std::string(userInfo.substr(0, colon));
      if (colon != std::string_view::npos) url.password_ = std::string(userInfo.substr(colon + 1));
      rest.remove_prefix(at + 1);
    }
    size_t portColon = rest.rfind(':');
    // A ':' counts as the port separator only when no ']' follows it, so "[::1]" has no port and
    // "[::1]:8080" has 8080. An empty port ("h:") sets none but still drops the colon from the
    // host.
    if (portColon != std::string_view::npos &&
        rest.find(']', portColon) == std::string_view::npos) {
      std::string_view port = rest.substr(portColon + 1);
      if (!port.empty()) {
        std::optional<int64_t> number = ParseInt64(port);
        // Signs are refused explicitly, as are ports above 65535.
        if (!number || port.front() == '+' || port.front() == '-' || *number > 65535) {
          return std::nullopt;
        }
        url.port_ = static_cast<int>(*number);
      }
      rest = rest.substr(0, portColon);
    }
    url.host_ = std::string(rest);
    // An empty authority ("file:///tmp") is valid syntax; anything else goes through libcurl.
    if (!authority->empty() && !CurlAcceptsAuthority(url.scheme_, *authority)) return std::nullopt;
    url.hasAuthority_ = true;
    url.authority_ = *authority;
  } else if (path.starts_with("//")) {
    return std::nullopt;
  }
  url.path_ = std::move(path);
  url.query_ = std::move(query);
  url.fragment_ = std::move(fragment);
  url.text_ = url_syntax::Recompose(
      Reference{std::move(scheme), authority, url.path_, url.query_, url.fragment_});
  return url;
}

std::optional<URL> URL::fromString(std::string_view text) {
  Reference parts = url_syntax::Split(text);
  // No scheme means a relative reference, which has no absolute form to return.
  if (!parts.scheme) return std::nullopt;
  return fromComponents(std::move(*parts.scheme), std::move(parts.authority), std::move(parts.path),
                        std::move(parts.query), std::move(parts.fragment));
}

std::optional<URL> URL::fromString(std::string_view reference, const URL& base) {
  Reference parts = url_syntax::Split(reference);
  // A scheme in the reference is checked before resolution.
  if (parts.scheme && !url_syntax::IsValidScheme(*parts.scheme)) return std::nullopt;
  Reference target = url_syntax::Resolve(url_syntax::Split(base.text_), parts);
  return fromComponents(std::move(*target.scheme), std::move(target.authority),
                        std::move(target.path), std::move(target.query),
                        std::move(target.fragment));
}

URL URL::fileURLWithPath(std::string_view path) {
  if (path.empty() || path.front() != '/') {
    throw Exception(kInvalidArgumentException, "file URL path must be absolute");
  }
  std::optional<URL> url = fromString("file://" + PercentEscape(path, URLComponent::Path));
  if (!url) throw Exception(kInvalidArgumentException, "file URL path cannot be represented");
  return *url;
}

std::optional<int> URL::effectivePort() const {
  // An explicit port wins even when it equals the default.
  if (port_) return port_;
  if (scheme_ == "http" || scheme_ == "ws") return 80;
  if (scheme_ == "https" || scheme_ == "wss") return 443;
  if (scheme_ == "ftp") return 21;
  return std::nullopt;
}

std::string URL::path() const { return PercentUnescape(path_).value_or(path_); }

std::string URL::lastPathComponent() const {
  std::string_view p = path_;
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  size_t slash = p.rfind('/');
  std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  return PercentUnescape(last).value_or(std::string(last));
}

std::string URL::pathExtension() const {
  std::string last = lastPathComponent();
  size_t dot = last.rfind('.');
  // A leading dot does not start an extension: ".bashrc" gives "", "a.tar.gz" gives "gz" and "a."
  // gives "".
  if (dot == std::string::npos || dot == 0) return std::string();
  return last.substr(dot + 1);
}

std::optional<std::string> URL::filePath() const {
  if (!isFileURL()) return std::nullopt;
  std::optional<std::string> path = PercentUnescape(path_);
  // An escaped NUL would cut the path short in every C interface it reaches.
  if (!path || path->find('\0') != std::string::npos) return std::nullopt;
  return path;
}

URL URL::URLByAppendingPathComponent(std::string_view component) const {
  std::string path = path_;
  // "/a" plus "b c" gives "/a/b%20c".
  if (path.empty() || path.back() != '/') path += '/';
  // With no authority and an empty path no '/' is added, so the new path is just the escaped
  // segment.
  if (!hasAuthority_ && path_.empty()) path = "";
  path += PercentEscape(component, URLComponent::PathSegment);
  std::optional<URL> url =
      fromComponents(scheme_, hasAuthority_ ? std::optional(authority_) : std::nullopt,
                     std::move(path), query_, fragment_);
  return url ? *url : *this;
}

URL URL::URLByRemovingQueryAndFragment() const {
  std::optional<URL> url = fromComponents(
      scheme_, hasAuthority_ ? std::optional(authority_) : std::nullopt, path_, {}, {});
  return url ? *url : *this;
}

URL URL::normalized() const {
  std::optional<std::string> authority;
  if (hasAuthority_) {
    std::string normalizedAuthority;
    if (user_) {
      normalizedAuthority += NormalizeEscapes(*user_);
      if (password_) normalizedAuthority += ":" + NormalizeEscapes(*password_);
      normalizedAuthority += "@";
    }
    normalizedAuthority += Lowercase(NormalizeEscapes(host_));
    // The port is written back in decimal, so "h:080" becomes "h:80".
    if (port_) normalizedAuthority += ":" + std::to_string(*port_);
    authority = std::move(normalizedAuthority);
  }
  // Escapes are normalized first, so "%2E%2E" turns into ".." and is then removed as a dot
  // segment.
  std::string path = url_syntax::RemoveDotSegments(NormalizeEscapes(path_));
  std::optional<std::string> query, fragment;
  if (query_) query = NormalizeEscapes(*query_);
  if (fragment_) fragment = NormalizeEscapes(*fragment_);
  // scheme_ is already lower-case, so the rebuilt text carries a lower-case scheme.
  std::optional<URL> url = fromComponents(scheme_, std::move(authority), std::move(path),
                                          std::move(query), std::move(fragment));
  return url ? *url : *this;
}

// Hashes the same text operator== compares, so equal URLs hash equally.
size_t URL::hash() const { return std::hash<std::string>()(text_); }

}  // namespace platform
