/*
 * Builds the pieces of a User-Agent value. A cleaner reduces any text to one product token by
 * decoding UTF-8 and dropping or replacing code points. The system part is taken once from uname,
 * and the application part is read from a bundle's info and cached per bundle identifier. The
 * standard string joins those two with a blank, and each passes its raw text through the cleaner,
 * so none carries blanks, slashes or separators.
 */
#include "fetcher/user_agent.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

namespace {

// Unicode's White_Space property (PropList.txt): a fixed table, so the result does not depend
// on the process locale as isspace's would.
bool IsUnicodeWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Only reached for code points other than blank and comma, which the cleaner turns into
// underscores first.
bool IsDeleted(char32_t c) {
  if (IsUnicodeWhiteSpace(c)) return true;
  // Control characters can end or split a header line; none belongs in a token.
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '(': case ')': case '<': case '>': case '@': case ';': case ':': case '\\':
    case '"': case '/': case '[': case ']': case '?': case '=': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// Length of the well-formed UTF-8 sequence at the start of text and its code point; 0 when the
// bytes there are ill-formed.
size_t DecodeUTF8(std::string_view text, char32_t* codePoint) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(0);
  // The lead byte decides the length: 0xC3 has top bits 110, so 2, and 0xE3 gives 3. A stray
  // continuation byte such as 0xA9, or 0xFF, gives 0.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                  : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || length > text.size()) return 0;
  // Keeps the lead's payload bits: the mask is 0x1F for 2 bytes, 0x0F for 3 and 0x07 for 4, so C3
  // A9 yields 0x03 and then 0xE9.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (C0 80 would give 0, below the 2-byte minimum of 0x80), values past
  // U+10FFFF and UTF-16 surrogates.
  if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *codePoint = c;
  return length;
}

std::string StringInfoValue(const platform::Bundle& bundle, const char* key) {
  const auto& info = bundle.infoDictionary();
  auto found = info.find(key);
  if (found == info.end()) return {};
  // A numeric info value such as 77 comes back as "77"; a missing key gives the empty string.
  if (found->second.isInt()) return std::to_string(found->second.intValue());
  return found->second.stringValue();
}

}  // namespace

std::string KRVx_QXBFetcherCleanedUserAgentString(std::optional<std::string_view> text) {
  if (!text) return {};
  std::string cleaned;
  cleaned.reserve(text->size());
  std::string_view rest = *text;
  while (!rest.empty()) {
    char32_t c = 0;
    size_t length = DecodeUTF8(rest, &c);
    // Ill-formed bytes are dropped one at a time, so decoding resyncs on the next byte.
    // "\xFF\xC3(" loses FF, then C3, whose follower is no continuation byte, then "(" as a deleted
    // character.
    if (length == 0) {
      rest.remove_prefix(1);
      continue;
    }
    if (c == ' ' || c == ',') {
      cleaned.push_back('_');
    } else if (!IsDeleted(c)) {
      cleaned.append(rest.substr(0, length));
    }
    rest.remove_prefix(length);
  }
  return cleaned;
}

std::string KRVx_QXBFetcherSystemVersionString() {
  static const std::string systemPart = [] {
    utsname names{};
    // Fallback when uname fails; the release then stays empty, giving "Linux/ hw/sim".
    std::string system = "Linux";
    std::string release;
    if (uname(&names) == 0) {
      system = names.sysname;
      release = names.release;
    }
    // A kernel's release is whatever its build chose, so it is cleaned like any other token.
    return KRVx_QXBFetcherCleanedUserAgentString(system) + "/" +
           KRVx_QXBFetcherCleanedUserAgentString(release) + " hw/sim";
  }();
  return systemPart;
}

std::string KRVx_QXBFetcherApplicationIdentifier(std::shared_ptr<platform::Bundle> bundle) {
  static std::mutex mutex;
  static std::map<std::string, std::string> identifiers;
  // One lock covers the lookup, the build and the insert, so threads never use the map at once.
  std::lock_guard lock(mutex);
  if (!bundle) bundle = platform::Bundle::mainBundle();
  // Bundles without an identifier all map to the empty key and share one cached result.
  const std::string key = bundle->bundleIdentifier().value_or("");
  if (auto cached = identifiers.find(key); cached != identifiers.end()) return cached->second;

  std::string name = StringInfoValue(*bundle, "QXBUserAgentID");
  if (name.empty()) name = key;
  if (name.empty()) name = std::string("proc_") + program_invocation_short_name;
  name = KRVx_QXBFetcherCleanedUserAgentString(name);
  std::string version = StringInfoValue(*bundle, "CFBundleShortVersionString");
  if (version.empty()) version = StringInfoValue(*bundle, "CFBundleVersion");
  version = KRVx_QXBFetcherCleanedUserAgentString(version);
  std::string identifier = version.empty() ? name : name + "/" + version;
  identifiers.emplace(key, identifier);
  return identifier;
}

std::string KRVx_QXBFetcherStandardUserAgentString(std::shared_ptr<platform::Bundle> bundle) {
  return KRVx_QXBFetcherApplicationIdentifier(std::move(bundle)) + " " +
         KRVx_QXBFetcherSystemVersionString();
}
