/*
 * Escapes and unescapes form-style URL argument text, and converts between an argument string and
 * a key-sorted map. Both conversions split on '&' and go through the single-value escape and
 * unescape functions.
 */
#include "fetcher/url_arguments.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/url.h"

namespace {

bool IsUnreservedASCII(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Keeps empty pieces and always returns at least one, so "" gives one empty piece and "a&" gives
// "a" and "".
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return pieces;
}

}  // namespace

std::string KRVx_qxb_stringByEscapingForURLArgument(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (IsUnreservedASCII(c)) {
      escaped.push_back(ch);
    } else {
      // Writes the high and low nibble in upper-case hex, so the byte 0xC3 becomes "%C3".
      escaped += {'%', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  return escaped;
}

std::optional<std::string> KRVx_qxb_stringByUnescapingFromURLArgument(std::string_view text) {
  std::string spaced(text);
  // Runs before unescaping, so an escaped "%2B" still comes out as '+'.
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return platform::PercentUnescape(spaced);
}

std::string KRVNSStringByEscapingForURL(std::string_view text) {
  return KRVx_qxb_stringByEscapingForURLArgument(text);
}

std::map<std::string, std::string> KRVx_qxb_dictionaryWithHttpArgumentsString(
    std::string_view text) {
  std::map<std::string, std::string> arguments;
  std::vector<std::string_view> pieces = Split(text, '&');
  // From the last piece back, so that the first occurrence of a key is the one kept.
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    // Empty pieces, as from "&&" or a trailing '&', add no entry.
    if (piece->empty()) continue;
    size_t equals = piece->find('=');
    // Without '=' the key is the whole piece. Only the first '=' splits, so "k=v=w" gives the
    // value "v=w".
    std::string_view key = piece->substr(0, equals);
    std::string_view value =
        equals == std::string_view::npos ? std::string_view() : piece->substr(equals + 1);
    // Walking backwards means an earlier piece overwrites a later one with the same key. A failed
    // unescape stores the empty text.
    arguments[KRVx_qxb_stringByUnescapingFromURLArgument(key).value_or("")] =
        KRVx_qxb_stringByUnescapingFromURLArgument(value).value_or("");
  }
  return arguments;
}

std::string KRVx_qxb_httpArgumentsString(const std::map<std::string, std::string>& arguments) {
  std::string text;
  // Follows std::map order, so keys come out sorted whatever order they were inserted in.
  for (const auto& [key, value] : arguments) {
    if (!text.empty()) text += "&";
    text += KRVx_qxb_stringByEscapingForURLArgument(key) + "=" +
            KRVx_qxb_stringByEscapingForURLArgument(value);
  }
  return text;
}
