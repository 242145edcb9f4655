#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// Form-style URL arguments ("a=1&b=two%20words").

// Every byte of the text's UTF-8 form percent-escaped ("%XX", upper-case hex) except ASCII
// letters, digits and "-_.~".
std::string KRVx_qxb_stringByEscapingForURLArgument(std::string_view text);
// "+" read as a blank, then percent escapes decoded; nothing for a malformed escape or bytes
// that are not UTF-8.
std::optional<std::string> KRVx_qxb_stringByUnescapingFromURLArgument(std::string_view text);
// The same as KRVx_qxb_stringByEscapingForURLArgument.
std::string KRVNSStringByEscapingForURL(std::string_view text);

// The arguments of "k=v&k2=v2": keys and values unescaped (the empty text where that fails), a
// piece without "=" gives the empty value, and of a repeated key the first occurrence wins.
std::map<std::string, std::string> KRVx_qxb_dictionaryWithHttpArgumentsString(std::string_view text);
// "k=v" of every entry, key and value escaped, joined by "&".
std::string KRVx_qxb_httpArgumentsString(const std::map<std::string, std::string>& arguments);
