// Percent-escaping of URL components (RFC 3986 sections 2.1 to 2.4).
#include "platform/foundation/text.h"
#include "platform/foundation/url.h"
#include "platform/foundation/url_syntax.h"

namespace platform {
namespace {

bool Allowed(unsigned char c, URLComponent component) {
  if (url_syntax::IsUnreserved(c)) return true;
  switch (component) {
    case URLComponent::User:
      return url_syntax::IsSubDelim(c);
    case URLComponent::Password:
      return url_syntax::IsSubDelim(c) || c == ':';
    case URLComponent::Host:
      return url_syntax::IsSubDelim(c);
    case URLComponent::PathSegment:
      return url_syntax::IsPChar(c);
    case URLComponent::Path:
      return url_syntax::IsPChar(c) || c == '/';
    case URLComponent::Query:
    case URLComponent::Fragment:
      return url_syntax::IsPChar(c) || c == '/' || c == '?';
    case URLComponent::QueryValue:
      // A name or value inside "a=b&c=d": the separators, and '+' (read as a space by form
      // decoders), must be escaped.
      return (url_syntax::IsPChar(c) || c == '/' || c == '?') && c != '&' && c != '=' && c != '+';
  }
  return false;
}

}  // namespace

std::string PercentEscape(std::string_view text, URLComponent component) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (Allowed(c, component)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::optional<std::string> PercentUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (text.size() - i < 3) return std::nullopt;
    int high = url_syntax::HexValue(text[i + 1]);
    int low = url_syntax::HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!IsValidUTF8(out)) return std::nullopt;
  return out;
}

}  // namespace platform
