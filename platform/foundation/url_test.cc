/*
 * Tests URL parsing, resolution, component accessors, percent escaping, normalisation and file-URL
 * helpers, mostly from tables of RFC 3986 examples. Each table row runs under CAPTURE, so a
 * failure reports the input that caused it. Resolution rows resolve a reference against one parsed
 * base and compare the absolute text; component rows compare each accessor against expected
 * values, where nullopt means absent and "" means present but empty.
 */
#include "platform/foundation/url.h"

#include <doctest/doctest.h>

#include <span>
#include <string>

#include "platform/foundation/exception.h"

namespace platform {
namespace {

// One reference and the exact absolute text it must resolve to.
struct Resolution {
  const char* reference;
  const char* target;
};

// RFC 3986 section 5.4: every reference resolved against "http://a/b/c/d;p?q".
const Resolution kNormalExamples[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
};

// Dot segments that climb above the root vanish, names that merely contain dots stay, and dot
// segments inside a query or fragment are left literal.
const Resolution kAbnormalExamples[] = {
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},  // a strict parser keeps the reference's own scheme
};

TEST_CASE("URL resolves the RFC 3986 reference examples") {
  // REQUIRE stops the test here, since every row dereferences base.
  std::optional<URL> base = URL::fromString("http://a/b/c/d;p?q");
  REQUIRE(base);
  // Both tables are viewed as spans so one loop body serves them.
  for (std::span<const Resolution> table : {std::span<const Resolution>(kNormalExamples),
                                            std::span<const Resolution>(kAbnormalExamples)}) {
    for (const Resolution& example : table) {
      CAPTURE(example.reference);
      // The two-argument fromString resolves the reference against base.
      std::optional<URL> target = URL::fromString(example.reference, *base);
      REQUIRE(target);
      CHECK(target->absoluteString() == example.target);
    }
  }
}

TEST_CASE("URL splits the RFC 3986 example URIs into components") {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<int> port;
    const char* path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
  };
  // The last row shows scheme() answering "https" while absoluteString() keeps "HTTPS" as written,
  // and a bare '?' and '#' giving an empty query and fragment rather than none; the rows without
  // an authority expect an empty host.
  const Case cases[] = {
      {"foo://example.com:8042/over/there?name=ferret#nose", "foo", "example.com", 8042,
       "/over/there", "name=ferret", "nose"},
      {"ftp://ftp.is.co.za/rfc/rfc1808.txt", "ftp", "ftp.is.co.za", {}, "/rfc/rfc1808.txt", {}, {}},
      {"ldap://[2001:db8::7]/c=GB?objectClass?one",
       "ldap",
       "[2001:db8::7]",
       {},
       "/c=GB",
       "objectClass?one",
       {}},
      {"mailto:John.Doe@example.com", "mailto", "", {}, "John.Doe@example.com", {}, {}},
      {"news:comp.infosystems.www.servers.unix",
       "news",
       "",
       {},
       "comp.infosystems.www.servers.unix",
       {},
       {}},
      {"tel:+1-816-555-1212", "tel", "", {}, "+1-816-555-1212", {}, {}},
      {"telnet://192.0.2.16:80/", "telnet", "192.0.2.16", 80, "/", {}, {}},
      {"urn:example:animal:ferret:nose",
       "urn",
       "",
       {},
       "example:animal:ferret:nose",
       {},
       {}},
      {"HTTPS://h?#", "https", "h", {}, "", "", ""},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    std::optional<URL> url = URL::fromString(c.text);
    REQUIRE(url);
    // Parsing must round-trip: the absolute text equals the input byte for byte.
    CHECK(url->absoluteString() == c.text);
    CHECK(url->scheme() == c.scheme);
    CHECK(url->host() == c.host);
    CHECK(url->port() == c.port);
    CHECK(url->percentEncodedPath() == c.path);
    CHECK(url->query() == c.query);
    CHECK(url->fragment() == c.fragment);
  }

  // user() keeps its escapes ("us%20er"), the password keeps every ':' after the first, and path()
  // decodes "%2F", so the path reads "/a/b/c" and its last component is "c".
  std::optional<URL> withUser = URL::fromString("https://us%20er:pa:ss@[::1]:8443/a%2Fb/c");
  REQUIRE(withUser);
  CHECK(withUser->user() == "us%20er");
  CHECK(withUser->password() == "pa:ss");
  CHECK(withUser->host() == "[::1]");
  CHECK(withUser->port() == 8443);
  CHECK(withUser->path() == "/a/b/c");
  CHECK(withUser->lastPathComponent() == "c");
  // An https URL with no port gets 443, a written port wins, and a scheme with no known default
  // gives none.
  CHECK(URL::fromString("https://h/")->effectivePort() == 443);
  CHECK(URL::fromString("http://h:8080")->effectivePort() == 8080);
  CHECK_FALSE(URL::fromString("urn:x")->effectivePort());
}

TEST_CASE("URL refuses relative and malformed text") {
  // Covers an empty text, relative forms, a scheme starting with a digit, spaces, raw non-ASCII
  // and control bytes, bad escapes, ports out of range or not numeric, an unclosed bracket, '{'
  // and a second '#'.
  const char* invalid[] = {
      "",
      "relative/path",
      "//host/only",
      "1http://h/",
      "ht tp://h/",
      "http://exa mple.com/",
      "http://h/a b",
      "http://h/\xc3\xa9",
      "http://h/\n",
      "http://h/<x>",
      "http://h/%zz",
      "http://h/%4",
      "http://h:99999/",
      "http://h:-1/",
      "http://h:8x/",
      "http://[::1/",
      "http://exa{mple/",
      "http://h/a#b#c",
  };
  for (const char* text : invalid) {
    CAPTURE(text);
    CHECK_FALSE(URL::fromString(text));
  }
  std::optional<URL> base = URL::fromString("http://a/b");
  REQUIRE(base);
  // A base does not excuse malformed text: spaces and a scheme starting with a digit still fail.
  CHECK_FALSE(URL::fromString("a b", *base));
  CHECK_FALSE(URL::fromString("1x:y", *base));
}

TEST_CASE("percent escaping follows the component rules of RFC 3986") {
  SUBCASE("escapes use upper-case hex and leave unreserved characters") {
    CHECK(PercentEscape("a b", URLComponent::Path) == "a%20b");
    CHECK(PercentEscape("AZaz09-._~", URLComponent::QueryValue) == "AZaz09-._~");
    CHECK(PercentEscape("\xc3\xa9", URLComponent::PathSegment) == "%C3%A9");
    CHECK(PercentEscape("%", URLComponent::Query) == "%25");
  }
  // The same input through each component shows which delimiters each one leaves literal.
  SUBCASE("each component keeps its own delimiters") {
    struct Case {
      URLComponent component;
      const char* escaped;
    };
    // The input carries each delimiter on which the component rules differ.
    const char* input = "a/b?c=d&e+f:g@h#i";
    const Case cases[] = {
        {URLComponent::Path, "a/b%3Fc=d&e+f:g@h%23i"},
        {URLComponent::PathSegment, "a%2Fb%3Fc=d&e+f:g@h%23i"},
        {URLComponent::Query, "a/b?c=d&e+f:g@h%23i"},
        {URLComponent::QueryValue, "a/b?c%3Dd%26e%2Bf:g@h%23i"},
        {URLComponent::Fragment, "a/b?c=d&e+f:g@h%23i"},
        {URLComponent::User, "a%2Fb%3Fc=d&e+f%3Ag%40h%23i"},
        {URLComponent::Password, "a%2Fb%3Fc=d&e+f:g%40h%23i"},
        {URLComponent::Host, "a%2Fb%3Fc=d&e+f%3Ag%40h%23i"},
    };
    for (const Case& c : cases) {
      CAPTURE(static_cast<int>(c.component));
      CHECK(PercentEscape(input, c.component) == c.escaped);
    }
  }
  SUBCASE("unescaping inverts escaping for every component") {
    std::string all;
    // Every ASCII byte from 1 to 127, then multi-byte UTF-8 sequences, so every escaping rule is
    // exercised.
    for (int c = 1; c < 128; ++c) all.push_back(static_cast<char>(c));
    all += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x97\xba";
    for (URLComponent component :
         {URLComponent::User, URLComponent::Password, URLComponent::Host, URLComponent::Path,
          URLComponent::PathSegment, URLComponent::Query, URLComponent::QueryValue,
          URLComponent::Fragment}) {
      CAPTURE(static_cast<int>(component));
      // The round trip holds for every component because unescaping decodes any escape, whatever
      // component it came from.
      CHECK(PercentUnescape(PercentEscape(all, component)) == all);
    }
  }
  SUBCASE("malformed escapes and invalid UTF-8 fail") {
    // Lower-case hex is accepted on input, though escaping writes upper case.
    CHECK(PercentUnescape("%7e%7E") == "~~");
    CHECK(PercentUnescape("%C3%A9") == "\xc3\xa9");
    // "%FF" and "%C3" are well-formed escapes, but the bytes they decode to are not valid UTF-8,
    // so they fail too.
    for (const char* bad : {"%", "%4", "a%zz", "%g0", "%FF", "%C3"}) {
      CAPTURE(bad);
      CHECK_FALSE(PercentUnescape(bad));
    }
  }
}

TEST_CASE("URL normalisation makes the RFC 3986 equivalent forms equal") {
  std::optional<URL> url = URL::fromString("eXAMPLE://a/./b/../b/%63/%7bfoo%7d");
  REQUIRE(url);
  // Normalisation lowers the scheme case, removes dot segments, decodes "%63" to the unreserved
  // 'c', and upper-cases the escapes that remain.
  CHECK(url->normalized().absoluteString() == "example://a/b/c/%7Bfoo%7D");
  // The host is lowered and "%7e" becomes '~', so the two normalised URLs compare equal.
  CHECK(URL::fromString("HTTP://www.EXAMPLE.com/%7euser")->normalized() ==
        *URL::fromString("http://www.example.com/~user"));
  // Equality itself compares the text as written.
  CHECK(*URL::fromString("http://h/%7e") != *URL::fromString("http://h/~"));
}

TEST_CASE("file URLs and path helpers") {
  // The space and '#' in the path must be escaped, and filePath() decodes them back.
  URL file = URL::fileURLWithPath("/tmp/a b#c/map.tile.png");
  CHECK(file.absoluteString() == "file:///tmp/a%20b%23c/map.tile.png");
  CHECK(file.isFileURL());
  CHECK(file.filePath() == "/tmp/a b#c/map.tile.png");
  CHECK(file.lastPathComponent() == "map.tile.png");
  CHECK(file.pathExtension() == "png");
  // A relative path throws instead of returning a URL.
  CHECK_THROWS_AS(URL::fileURLWithPath("relative"), Exception);
  // An escaped NUL must never reach a file-system call.
  CHECK_FALSE(URL::fromString("file:///tmp/a%00b")->filePath());
  // filePath() answers only for file URLs.
  CHECK_FALSE(URL::fromString("http://h/x")->filePath());

  URL tiles = *URL::fromString("https://h/tiles?v=2#top");
  URL appended = tiles.URLByAppendingPathComponent("a/b c");
  // The appended text is one escaped segment, so its '/' becomes "%2F"; query and fragment are
  // kept.
  CHECK(appended.absoluteString() == "https://h/tiles/a%2Fb%20c?v=2#top");
  CHECK(URL::fromString("https://h")->URLByAppendingPathComponent("x").absoluteString() ==
        "https://h/x");
  CHECK(tiles.URLByRemovingQueryAndFragment().absoluteString() == "https://h/tiles");
  // A trailing slash is ignored when taking the last component.
  CHECK(URL::fromString("http://h/dir/")->lastPathComponent() == "dir");
  // A name that only starts with a dot has no extension.
  CHECK(URL::fromString("http://h/.hidden")->pathExtension() == "");
}

}  // namespace
}  // namespace platform
