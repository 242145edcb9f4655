/*
 * Converts between UTF-8 and UTF-16, checks and repairs UTF-8, and formats and parses numbers in a
 * way that does not depend on the host's locale. Every UTF-8 reader goes through DecodeUTF8. It
 * consumes either one well-formed code point or exactly one byte, so validation, length,
 * conversion and sanitizing agree on where ill-formed input starts and how many U+FFFD it becomes.
 * StringVPrintf puts the calling thread under a process-lifetime C locale for the length of the
 * call. The parsers and FormatDouble use from_chars and to_chars, which ignore the locale.
 */
#include "platform/foundation/text.h"

#include <locale.h>

#include <charconv>
#include <cstdio>
#include <system_error>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[*pos]; advances *pos past it. On an ill-formed sequence it
// advances by one byte and returns nothing.
std::optional<char32_t> DecodeUTF8(std::string_view text, size_t* pos) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  size_t i = *pos;
  uint8_t lead = byte(i);
  *pos = i + 1;
  if (lead < 0x80) return lead;
  size_t length;
  char32_t cp;
  char32_t minimum;
  // 0xC0 and 0xC1 are refused because they could only begin overlong two-byte forms, and 0xF4 is
  // the last lead byte whose sequences can stay at or below U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut off at the end fails here, before any byte past the text is read. Only the lead
  // byte has been consumed.
  if (text.size() - i < length) return std::nullopt;
  for (size_t k = 1; k < length; ++k) {
    uint8_t next = byte(i + k);
    // A byte that is not a continuation ends the sequence. Since *pos is already one past the
    // lead, that byte is decoded afresh on the next call: "\xe2A" gives U+FFFD and then 'A'.
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  // Example: E0 80 AF builds 0x2F, which is below the three-byte minimum 0x800, so it is overlong.
  // ED A0 80 builds 0xD800, a surrogate. F4 90 80 80 builds 0x110000, which is past the top.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  *pos = i + length;
  return cp;
}

// The caller must hand over a scalar value no higher than U+10FFFF. The encoder writes whatever it
// gets.
void AppendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The C locale, created once and never freed: it is handed to uselocale on any thread.
locale_t CLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// Switches the calling thread to the C locale for its lifetime. uselocale is per thread, so other
// threads and the host's global locale are untouched.
class ScopedCLocale {
 public:
  // When the C locale could not be made, previous_ stays null and the thread's locale is never
  // touched.
  ScopedCLocale() : previous_(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(0)) {}
  ~ScopedCLocale() {
    if (previous_) uselocale(previous_);
  }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t previous_;
};

}  // namespace

bool IsValidUTF8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (!DecodeUTF8(text, &pos)) return false;
  }
  return true;
}

size_t UTF16Length(std::string_view text) {
  size_t units = 0;
  for (size_t pos = 0; pos < text.size();) {
    std::optional<char32_t> cp = DecodeUTF8(text, &pos);
    // Each ill-formed byte counts one unit, matching the single U+FFFD that ToUTF16 emits for it.
    units += (cp && *cp >= 0x10000) ? 2 : 1;
  }
  return units;
}

std::u16string ToUTF16(std::string_view text) {
  std::u16string out;
  // UTF-16 never needs more units than UTF-8 has bytes, so this reserve is enough.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp = DecodeUTF8(text, &pos).value_or(kReplacement);
    if (cp >= 0x10000) {
      // Example: U+1F5FA minus 0x10000 is 0xF5FA. The high half is 0xD800 + 0x3D = 0xD83D and the
      // low half is 0xDC00 + 0x1FA = 0xDDFA.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string FromUTF16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    // A high surrogate joins only with a low surrogate right after it. Either half alone falls to
    // the next branch and becomes U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      AppendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUTF8(out, kReplacement);
    } else {
      AppendUTF8(out, unit);
    }
  }
  return out;
}

std::string SanitizeUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    AppendUTF8(out, DecodeUTF8(text, &pos).value_or(kReplacement));
  }
  return out;
}

std::string StringPrintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string result = StringVPrintf(format, arguments);
  va_end(arguments);
  return result;
}

std::string StringVPrintf(const char* format, va_list arguments) {
  // Held for the whole call so that both vsnprintf passes format under the C locale.
  ScopedCLocale cLocale;
  char stackBuffer[256];
  va_list copy;
  // A va_list can be walked only once, so each pass formats from its own copy and the caller's
  // list is left intact.
  va_copy(copy, arguments);
  int length = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, copy);
  va_end(copy);
  // A negative result means a formatting error, which yields an empty string.
  if (length < 0) return std::string();
  // vsnprintf returns the full length it needed, not counting the NUL. A 300-character result
  // fails this test, is formatted again into 301 bytes, and is then cut back to 300.
  if (static_cast<size_t>(length) < sizeof stackBuffer) return std::string(stackBuffer, length);
  std::string result(static_cast<size_t>(length) + 1, '\0');
  va_copy(copy, arguments);
  std::vsnprintf(result.data(), result.size(), format, copy);
  va_end(copy);
  result.resize(static_cast<size_t>(length));
  return result;
}

std::optional<double> ParseDouble(std::string_view text) {
  // from_chars takes '-' but not '+', so one '+' is stripped by hand. The check after it keeps
  // "+-1" failing.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The emptiness test comes after stripping, so a lone "+" fails too. Out-of-range text such as
  // "1e999" reports an error and is refused.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

std::optional<int64_t> ParseInt64(std::string_view text) {
  int64_t value = 0;
  // Nothing strips '+' here, so "+1" fails. "9223372036854775808" overflows int64 and is refused.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

std::string FormatDouble(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return std::string();
  return std::string(buffer, end);
}

std::string_view TrimWhitespace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  size_t first = text.find_first_not_of(kSpace);
  // Empty text, or text made only of white space, yields an empty view.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace platform
