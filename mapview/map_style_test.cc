/*
 * Checks styles made from JSON text and from files. File cases cover UTF-8 and UTF-16 in both byte
 * orders, with and without a byte-order mark. Error cases cover a URL that is not a file URL, a
 * missing file, undecodable bytes and JSON of the wrong shape. One case checks that a symbolic
 * link is followed. Every file case writes into a scratch root and reads back through a file URL.
 */
#include "mapview/map_style.h"

#include <doctest/doctest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/file_util.h"
#include "platform/foundation/text.h"

namespace {

// Non-ASCII text in a value shows that the encodings are really decoded, not just stripped of
// zero bytes.
const std::string kStyleJSON =
    "[\n  {\"featureType\": \"road.highway\", \"elementType\": \"geometry\",\n"
    "   \"stylers\": [{\"color\": \"#FF0000\"}, {\"visibility\": \"\xC3\xA9t\xC3\xA9\"}]}\n]\n";
// What kStyleJSON must convert to: the six-digit colour gains the alpha byte, and the non-ASCII
// visibility value passes through byte for byte.
const std::string kStylePaint = "s.t:49|s.e:g|p.c:#ffFF0000|p.v:\xC3\xA9t\xC3\xA9";

// Binary mode, so the encoded bytes reach the file exactly as given.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Encodes the text as UTF-16 with no byte-order mark, splitting each code unit into its two bytes.
// For example, "A" (0x0041) becomes 00 41 big-endian and 41 00 little-endian.
std::string UTF16Bytes(const std::string& text, bool bigEndian) {
  std::string bytes;
  for (char16_t unit : platform::ToUTF16(text)) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST_CASE("a style from JSON text") {
  // Pre-filled so the check below proves a success resets the slot.
  std::optional<platform::Error> error = platform::Error("stale", 1);
  auto style = KRVMapStyle::styleWithJSONString(kStyleJSON, &error);
  REQUIRE(style != nullptr);
  CHECK_FALSE(error.has_value());
  CHECK(style->brushSVString() == kStylePaint);

  // An empty rule array gives a style with an empty paint string, not null.
  CHECK(KRVMapStyle::styleWithJSONString("[]")->brushSVString().empty());

  auto failed = KRVMapStyle::styleWithJSONString(R"([{"featureType":1}])", &error);
  CHECK(failed == nullptr);
  REQUIRE(error.has_value());
  CHECK(error->localizedDescription() == "Error: feature type is not a string.");
  // Empty text fails even when no error slot is given.
  CHECK(KRVMapStyle::styleWithJSONString("") == nullptr);

  // The constructor keeps its string as given, without parsing it.
  CHECK(KRVMapStyle("p.h:1").brushSVString() == "p.h:1");
}

TEST_CASE("a style from a file in any of the usual text encodings") {
  platform::testing::ScratchRoot root;
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The same JSON in six encodings must all decode to the same paint string.
  const Case cases[] = {
      {"utf-8", kStyleJSON},
      {"utf-8 with a byte-order mark", "\xEF\xBB\xBF" + kStyleJSON},
      {"utf-16 little-endian with a byte-order mark", "\xFF\xFE" + UTF16Bytes(kStyleJSON, false)},
      {"utf-16 big-endian with a byte-order mark", "\xFE\xFF" + UTF16Bytes(kStyleJSON, true)},
      {"utf-16 little-endian without a mark", UTF16Bytes(kStyleJSON, false)},
      {"utf-16 big-endian without a mark", UTF16Bytes(kStyleJSON, true)},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // Each case overwrites the same file, so no case depends on the one before.
    const std::string path = root / "style.json";
    WriteFile(path, c.bytes);
    std::optional<platform::Error> error;
    auto style =
        KRVMapStyle::styleWithContentsOfFileURL(platform::URL::fileURLWithPath(path), &error);
    REQUIRE(style != nullptr);
    CHECK_FALSE(error.has_value());
    CHECK(style->brushSVString() == kStylePaint);
  }
}

TEST_CASE("a style file that cannot be used") {
  platform::testing::ScratchRoot root;
  std::optional<platform::Error> error;

  SUBCASE("not a file URL") {
    // A web URL is valid yet is not a file URL, so the call must fail before any reading.
    auto url = platform::URL::fromString("https://example.com/style.json");
    REQUIRE(url.has_value());
    CHECK(KRVMapStyle::styleWithContentsOfFileURL(*url, &error) == nullptr);
    REQUIRE(error.has_value());
    CHECK(error->domain == "com.orvane.maps.sdk.KRVMapStyle.ErrorDomain");
    CHECK(error->code == -1);
    CHECK(error->localizedDescription() == "Provided URL is not a file URL.");
    // With no error slot the answer is still null.
    CHECK(KRVMapStyle::styleWithContentsOfFileURL(*url) == nullptr);
  }
  SUBCASE("a missing file passes the read error on") {
    CHECK(KRVMapStyle::styleWithContentsOfFileURL(
              platform::URL::fileURLWithPath(root / "missing.json"), &error) == nullptr);
    REQUIRE(error.has_value());
    // A missing file keeps the file utility's domain, so the read error is not rewrapped.
    CHECK(error->domain == platform::FileUtil::kErrorDomain);
  }
  SUBCASE("bytes in no known encoding") {
    // The bytes 0xE9 here are not valid UTF-8 and the text is not UTF-16, so decoding must fail.
    WriteFile(root / "latin1.json", "[{\"stylers\":[{\"hue\":\"\xE9t\xE9\"}]}]");
    CHECK(KRVMapStyle::styleWithContentsOfFileURL(
              platform::URL::fileURLWithPath(root / "latin1.json"), &error) == nullptr);
    REQUIRE(error.has_value());
    // The decode failure keeps the domain and code that the text reader produces.
    CHECK(error->domain == "NSCocoaErrorDomain");
    CHECK(error->code == 264);
  }
  SUBCASE("a file whose JSON is wrong gives the parser's error") {
    // Valid JSON whose top level is an object reaches the parser and fails there.
    WriteFile(root / "object.json", R"({"stylers":[]})");
    CHECK(KRVMapStyle::styleWithContentsOfFileURL(
              platform::URL::fileURLWithPath(root / "object.json"), &error) == nullptr);
    REQUIRE(error.has_value());
    CHECK(error->localizedDescription() == "Error: basemap styling JSON is not an array.");
  }
  SUBCASE("a link the application points at is followed") {
    WriteFile(root / "real.json", kStyleJSON);
    // The style is read through a symbolic link pointing at a real style file.
    REQUIRE(symlink((root / "real.json").c_str(), (root / "link.json").c_str()) == 0);
    auto style = KRVMapStyle::styleWithContentsOfFileURL(
        platform::URL::fileURLWithPath(root / "link.json"), &error);
    REQUIRE(style != nullptr);
    CHECK(style->brushSVString() == kStylePaint);
  }
}

}  // namespace
