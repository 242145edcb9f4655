/*
 * Runs each case through both functions: sanitizing keeps the special characters, and escaping
 * turns them into entities.
 */
#include "fetcher/string_xml_additions.h"

#include <doctest/doctest.h>

namespace {

TEST_CASE("XML sanitising and escaping") {
  struct Case {
    std::string_view input;
    std::string_view sanitized;
    std::string_view escaped;
  };
  const Case cases[] = {
      {"a<b & \"c\"", "a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
      {"it's > x", "it's > x", "it&apos;s &gt; x"},
      // NUL, vertical tab, form feed and an emoji go; tab, line feed and return stay.
      {std::string_view("a\0b\vc\fd\te\nf\rg\xF0\x9F\x97\xBAh", 18), "abcd\te\nf\rgh",
       "abcd\te\nf\rgh"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xC3\xA9", "\xEF\xBF\xBD\xC3\xA9", "\xEF\xBF\xBD\xC3\xA9"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    CAPTURE(c.input);
    CHECK(KRVx_qxb_stringBySanitizingToXMLSpec(c.input) == c.sanitized);
    CHECK(KRVx_qxb_stringBySanitizingAndEscapingForXML(c.input) == c.escaped);
  }
}

}  // namespace
