#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether text is well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool IsValidUTF8(std::string_view text);

// Number of UTF-16 code units the text takes, which is how the interface counts characters
// (a character outside the Basic Multilingual Plane counts two). Each byte of an ill-formed
// sequence counts as one replacement character.
size_t UTF16Length(std::string_view text);

// UTF-8 to UTF-16 and back. Ill-formed input bytes and unpaired surrogates become U+FFFD.
std::u16string ToUTF16(std::string_view text);
std::string FromUTF16(std::u16string_view text);

// The text with every ill-formed sequence replaced by U+FFFD, for text from the network that
// must become a valid string.
std::string SanitizeUTF8(std::string_view text);

// printf-style formatting that always uses the C locale, whatever the host application set with
// setlocale: "%.2f" of 1.5 is "1.50" even under a locale with a decimal comma. The library never
// calls setlocale itself.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringVPrintf(const char* format, va_list arguments)
    __attribute__((format(printf, 1, 0)));

// Locale-independent number parsing of the whole text (no surrounding spaces, no trailing
// characters). ParseDouble accepts an optional leading '+' as well as '-'.
std::optional<double> ParseDouble(std::string_view text);
std::optional<int64_t> ParseInt64(std::string_view text);

// Shortest text that reads back as the same double ("0.1", "1e+100", "nan", "inf").
std::string FormatDouble(double value);

// The text without leading and trailing ASCII white space.
std::string_view TrimWhitespace(std::string_view text);

}  // namespace platform
