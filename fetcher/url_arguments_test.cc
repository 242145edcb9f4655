/*
 * Checks URL argument escaping against libcurl's curl_easy_escape for texts that include every
 * non-zero byte and an embedded NUL. It then tests unescaping failures and the round trip between
 * argument strings and maps.
 */
#include "fetcher/url_arguments.h"

#include <curl/curl.h>
#include <doctest/doctest.h>

#include <memory>

namespace {

std::string CurlEscape(std::string_view text) {
  // The handle is released by curl_easy_cleanup on return, and the escaped buffer by curl_free
  // once it has been copied.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  REQUIRE(curl);
  char* escaped = curl_easy_escape(curl.get(), text.data(), static_cast<int>(text.size()));
  REQUIRE(escaped);
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

TEST_CASE("URL argument escaping agrees with libcurl's") {
  std::string everyByte;
  // Starts at 1, and the NUL byte is covered by "nul\0byte", whose explicit length keeps it.
  for (int c = 1; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
  const std::string_view texts[] = {
      "a b&c/d", "~-_.", "\xC3\xA9", "!*'();:@&=+$,/?%#[]", "\xE2\x82\xAC 5 \xF0\x9F\x97\xBA",
      "plain", "", std::string_view("nul\0byte", 8), everyByte,
  };
  for (std::string_view text : texts) {
    CAPTURE(text);
    CHECK(KRVx_qxb_stringByEscapingForURLArgument(text) == CurlEscape(text));
  }
  CHECK(KRVx_qxb_stringByEscapingForURLArgument("a b&c/d") == "a%20b%26c%2Fd");
  CHECK(KRVx_qxb_stringByEscapingForURLArgument("\xC3\xA9") == "%C3%A9");
  CHECK(KRVNSStringByEscapingForURL("\xC3\xA9 ~") == "%C3%A9%20~");
}

TEST_CASE("URL argument unescaping") {
  CHECK(KRVx_qxb_stringByUnescapingFromURLArgument("a+b%20c") == "a b c");
  // Lower-case hex digits in an escape are accepted.
  CHECK(KRVx_qxb_stringByUnescapingFromURLArgument("%C3%a9") == "\xC3\xA9");
  // Nothing comes back for an escape that yields non-UTF-8 bytes, one cut short, or one with
  // non-hex digits.
  CHECK_FALSE(KRVx_qxb_stringByUnescapingFromURLArgument("%FF"));
  CHECK_FALSE(KRVx_qxb_stringByUnescapingFromURLArgument("%4"));
  CHECK_FALSE(KRVx_qxb_stringByUnescapingFromURLArgument("%zz"));
  // The '+' here is escaped as %2B, so the '+'-to-blank step leaves it alone on the way back.
  const std::string round = "k\xC3\xA9y & value=+/?";
  CHECK(KRVx_qxb_stringByUnescapingFromURLArgument(KRVx_qxb_stringByEscapingForURLArgument(round)) ==
        round);
}

TEST_CASE("arguments strings and dictionaries") {
  using Map = std::map<std::string, std::string>;
  // The first "a" wins over the later one.
  CHECK(KRVx_qxb_dictionaryWithHttpArgumentsString("a=1&b=2&a=3") == Map{{"a", "1"}, {"b", "2"}});
  CHECK(KRVx_qxb_dictionaryWithHttpArgumentsString("x") == Map{{"x", ""}});
  CHECK(KRVx_qxb_dictionaryWithHttpArgumentsString("k=v=w") == Map{{"k", "v=w"}});
  CHECK(KRVx_qxb_dictionaryWithHttpArgumentsString("&&a+b=c%20d&") == Map{{"a b", "c d"}});
  // Failed unescapes give the empty text, here once as a value and once as a key.
  CHECK(KRVx_qxb_dictionaryWithHttpArgumentsString("bad=%FF&%zz=ok") == Map{{"bad", ""}, {"", "ok"}});
  CHECK(KRVx_qxb_dictionaryWithHttpArgumentsString("").empty());

  CHECK(KRVx_qxb_httpArgumentsString({}) == "");
  const Map arguments{{"a&b", "1 2"}, {"k", "\xC3\xA9"}};
  CHECK(KRVx_qxb_httpArgumentsString(arguments) == "a%26b=1%202&k=%C3%A9");
  // The round trip holds because '&' and '=' in keys and values are escaped.
  CHECK(KRVx_qxb_dictionaryWithHttpArgumentsString(KRVx_qxb_httpArgumentsString(arguments)) ==
        arguments);
}

}  // namespace
