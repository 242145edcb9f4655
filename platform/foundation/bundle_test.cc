/*
 * Tests Bundle against a scratch folder built by a fixture. It covers resource look-up by name,
 * extension and subfolder, and resources in a preferred localisation folder. It checks that names
 * which would leave the bundle are refused, the fallback order for localised strings, and how the
 * main bundle and the bundle holding code are found. The fixture prefers "de-CH" then "fr" while
 * it lives and sets "en" back when destroyed, so later tests see English.
 */
#include "platform/foundation/bundle.h"

#include <doctest/doctest.h>
#include <sys/stat.h>

#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/log_sink.h"

namespace platform {
namespace {

using testing::ScratchRoot;
using testing::WriteTextFile;

// A bundle with resources, two localisations and a nested bundle, beside a file that lies
// outside it.
struct BundleFixture {
  BundleFixture() {
    std::string path = bundlePath();
    // The empty entry comes first so that the bundle folder exists before its subfolders are made
    // inside it.
    for (const char* folder :
         {"", "/fonts", "/en.lproj", "/de.lproj", "/Base.lproj", "/Core.bundle"}) {
      mkdir((path + folder).c_str(), 0700);
    }
    WriteTextFile(path + "/Info.json", R"({"identifier": "com.example.Maps"})");
    WriteTextFile(path + "/marker.png", "png bytes");
    WriteTextFile(path + "/LICENSE", "licence");
    WriteTextFile(path + "/fonts/Tessly-Regular.ttf", "font");
    WriteTextFile(path + "/de.lproj/flag.png", "german flag");
    WriteTextFile(path + "/en.lproj/Localizable.json",
                  R"({"Hello": "Hello", "OnlyEnglish": "only in English",
                      "Floors": {"one": "%d floor", "other": "%d floors"}})");
    WriteTextFile(path + "/de.lproj/Localizable.json", R"({"Hello": "Hallo"})");
    WriteTextFile(path + "/Base.lproj/KRVCore.json", R"({"ApiBackToList": "Back to list"})");
    // Deliberately truncated JSON, used to check that an unreadable table is logged and skipped.
    WriteTextFile(path + "/de.lproj/Broken.json", R"({"Hello": )");
    WriteTextFile(path + "/Core.bundle/Info.json", R"({"identifier": "com.example.Core"})");
    // secret.txt sits beside Maps.bundle rather than in it; it is the target of the escaping-name
    // cases.
    WriteTextFile(root / "secret.txt", "outside");
    bundle = Bundle::bundleWithPath(path);
    // No folder exists for "de-CH" or "fr". The tests below still expect German texts, so the
    // regional language is expected to reach "de".
    Bundle::setPreferredLanguages({"de-CH", "fr"});
  }
  ~BundleFixture() { Bundle::setPreferredLanguages({"en"}); }

  std::string bundlePath() const { return root / "Maps.bundle"; }

  ScratchRoot root;
  std::shared_ptr<Bundle> bundle;
};

}  // namespace

TEST_CASE_FIXTURE(BundleFixture, "bundle finds resources by name and extension") {
  REQUIRE(bundle);
  CHECK(bundle->bundleIdentifier() == "com.example.Maps");
  CHECK(bundle->pathForResource("marker", "png") == bundlePath() + "/marker.png");
  CHECK(bundle->pathForResource("LICENSE", "") == bundlePath() + "/LICENSE");
  CHECK(bundle->pathForResource("Tessly-Regular", "ttf", "fonts") ==
        bundlePath() + "/fonts/Tessly-Regular.ttf");
  // flag.png exists only in de.lproj, so a plain name finds it because German is a preferred
  // language.
  CHECK(bundle->pathForResource("flag", "png") == bundlePath() + "/de.lproj/flag.png");
  CHECK_FALSE(bundle->pathForResource("missing", "png"));
  CHECK(bundle->dataForResource("marker", "png")->toString() == "png bytes");
  CHECK_FALSE(bundle->dataForResource("missing", "png"));

  std::shared_ptr<Bundle> core = bundle->bundleForResource("Core");
  REQUIRE(core);
  CHECK(core->bundleIdentifier() == "com.example.Core");
  CHECK_FALSE(bundle->bundleForResource("Missing"));
  // A path to a plain file gives no bundle.
  CHECK_FALSE(Bundle::bundleWithPath(bundlePath() + "/marker.png"));
  // The expected list is in byte order: "Base" sorts before "de" and "en".
  CHECK(bundle->localizations() == std::vector<std::string>{"Base", "de", "en"});
}

TEST_CASE_FIXTURE(BundleFixture, "bundle look-ups refuse escaping names") {
  struct Case {
    const char* name;
    const char* extension;
    const char* subdirectory;
  };
  // Each case reaches for secret.txt or the bundle folder through "..", an absolute subdirectory,
  // ".." hidden in the extension, or an empty name; every one must give no path.
  const Case cases[] = {
      {"../secret", "txt", ""},  {"..", "", ""},           {"x/../../secret", "txt", ""},
      {"secret", "txt", ".."},   {"secret", "txt", "../"}, {"secret", "txt", "fonts/../.."},
      {"secret", "/../txt", ""}, {"secret.txt", "", "/"},  {"", "png", ""},
      {"secret", "txt", "./.."},
  };
  for (const Case& entry : cases) {
    CAPTURE(std::string(entry.name));
    CAPTURE(std::string(entry.extension));
    CAPTURE(std::string(entry.subdirectory));
    CHECK_FALSE(bundle->pathForResource(entry.name, entry.extension, entry.subdirectory));
  }
  CHECK_FALSE(bundle->dataForResource("../secret", "txt"));
  CHECK_FALSE(bundle->bundleForResource(".."));
  // The table name climbs out and back into de.lproj, which would reach a real file. Getting the
  // key back rather than "Hallo" shows the table name is refused.
  CHECK(bundle->localizedStringForKey("Hello", "", "../de.lproj/Localizable") == "Hello");
}

TEST_CASE_FIXTURE(BundleFixture, "bundle localised strings fall back by language then key") {
  CHECK(bundle->localizedStringForKey("Hello") == "Hallo");
  // OnlyEnglish is missing from the German table, so the answer comes from the English one.
  CHECK(bundle->localizedStringForKey("OnlyEnglish") == "only in English");
  // KRVCore exists only in Base.lproj, and it is still found with German preferred.
  CHECK(bundle->localizedStringForKey("ApiBackToList", "", "KRVCore") == "Back to list");
  CHECK(bundle->localizedStringForKey("Unknown") == "Unknown");
  // The second argument replaces the key as the answer when no table has the key.
  CHECK(bundle->localizedStringForKey("Unknown", "fallback") == "fallback");
  CHECK(bundle->localizedStringForKey("Hello", "", "Missing") == "Hello");

  std::optional<Value> floors = bundle->localizedValueForKey("Floors");
  REQUIRE(floors);
  CHECK((*floors)["other"].stringValue() == "%d floors");
  // Floors maps to an object of plural forms rather than a string, so the string look-up falls
  // back to the key. localizedValueForKey hands out the raw value instead.
  CHECK(bundle->localizedStringForKey("Floors") == "Floors");

  // doctest runs the test case once per subcase, so the fixture, with its German preference, is
  // rebuilt before each one.
  SUBCASE("a preferred language changes the answer") {
    // "en-GB" has no folder of its own and is expected to land on en.lproj.
    Bundle::setPreferredLanguages({"en-GB"});
    CHECK(bundle->localizedStringForKey("Hello") == "Hello");
  }
  SUBCASE("an unreadable table is logged and skipped") {
    ScopedLogCapture capture;
    CHECK(bundle->localizedStringForKey("Hello", "", "Broken") == "Hello");
    CHECK(capture.contains("Broken.json"));
  }
}

TEST_CASE("main bundle path is set by the host") {
  ScratchRoot root;
  Bundle::setMainBundlePath(root.path());
  CHECK(Bundle::mainBundle()->bundlePath() == root.path());
  // An empty path drops the override; the default main bundle path is expected to be non-empty and
  // different.
  Bundle::setMainBundlePath("");
  CHECK(Bundle::mainBundle()->bundlePath() != root.path());
  CHECK_FALSE(Bundle::mainBundle()->bundlePath().empty());
}

TEST_CASE("the bundle of code is the folder of the file that holds it, whatever the main bundle") {
  ScratchRoot root;
  // The main bundle is pointed elsewhere first, to show that the address look-up does not depend
  // on it.
  Bundle::setMainBundlePath(root.path());
  static const int kInThisProgram = 1;
  const std::string program = Bundle::bundleContainingAddress(&kInThisProgram)->bundlePath();
  Bundle::setMainBundlePath("");
  // This test program links the platform statically: its code lies in the program's own file.
  CHECK(program == Bundle::mainBundle()->bundlePath());
  const int onTheStack = 0;
  // A stack address lies in no loaded file, so no bundle contains it.
  CHECK(Bundle::bundleContainingAddress(&onTheStack) == nullptr);
}

}  // namespace platform
