/*
 * Tests FormatStringWithArguments first on its own, through a table of format, arguments and
 * expected text. It then tests it through a bundle's localised table, where the same placeholder
 * rules apply to a looked-up text and, when the key has no text, to the key itself.
 */
#include "platform/foundation/bundle_string_format.h"

#include <doctest/doctest.h>
#include <sys/stat.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"

namespace platform {
namespace {

TEST_CASE("string-table formats take their arguments by position, as data") {
  struct Case {
    const char* format;
    std::vector<std::string> arguments;
    const char* expected;
  };
  // The "[%@]" case shows that "%%" inside an argument stays doubled, since only the format's own
  // "%%" becomes one percent sign. The overflowing index expects its placeholder kept as written.
  const Case cases[] = {
      {"%2$@ %1$@", {"one", "two"}, "two one"},
      {"%1$@ and %1$@", {"x"}, "x and x"},
      {"%@, %@", {"a", "b"}, "a, b"},
      // An argument holding placeholders is printed, never read as a format.
      {"%2$@ %1$@", {"%@", "%1$@"}, "%1$@ %@"},
      {"[%@]", {"100%%"}, "[100%%]"},
      {"100%% of %1$@", {"tiles"}, "100% of tiles"},
      // Placeholders without an argument, and other conversions, stay as written.
      {"%3$@ %0$@ %@", {}, "%3$@ %0$@ %@"},
      {"%99999999999999999999$@", {"a"}, "%99999999999999999999$@"},
      {"%d %s %1$", {"a"}, "%d %s %1$"},
      {"trailing %", {}, "trailing %"},
      {"", {"unused"}, ""},
      {"\u00a9%1$@ \u00e9", {"2016"}, "\u00a92016 \u00e9"},
  };
  for (const Case& c : cases) {
    // CAPTURE records the format, so a failing check reports which case broke.
    CAPTURE(std::string(c.format));
    CHECK(FormatStringWithArguments(c.format, c.arguments) == c.expected);
  }
}

TEST_CASE("a bundle fills its localised formats with arguments") {
  testing::ScratchRoot root;
  const std::string path = root / "Core.bundle";
  mkdir(path.c_str(), 0700);
  mkdir((path + "/en.lproj").c_str(), 0700);
  testing::WriteTextFile(path + "/en.lproj/KRVCore.json",
                         R"({"MapCopyrightsMapDataOnly": "Map data \u00a9%2$@ %3$@, \u00a9%1$@"})");
  // Preferring "en" makes the en.lproj folder, the only localisation written here, the one whose
  // KRVCore table is read.
  Bundle::setPreferredLanguages({"en"});
  auto bundle = Bundle::bundleWithPath(path);
  REQUIRE(bundle);
  // The arguments are picked by position: %2$@ takes "2017", %3$@ takes "%@ Provider", which is
  // printed literally, and %1$@ takes "2016".
  CHECK(bundle->localizedStringWithArguments("MapCopyrightsMapDataOnly",
                                             {"2016", "2017", "%@ Provider"}, "KRVCore") ==
        "Map data \u00a92017 %@ Provider, \u00a92016");
  // A key without a text formats the key itself.
  CHECK(bundle->localizedStringWithArguments("Missing %1$@", {"key"}, "KRVCore") == "Missing key");
}

}  // namespace
}  // namespace platform
