/*
 * Tests the bundle search over a scratch folder. In it, "lib" stands for the library bundle and
 * "app" is set as the main bundle, and each case writes the bundles it needs. It also tests that
 * the library bundle resolves to the test program's own folder. A bundle here is a directory whose
 * Info.json names its identifier. The log capture records developer messages, so the warning can
 * be compared word for word.
 */
#include "services/resource_utils.h"

#include <doctest/doctest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/log_sink.h"
#include "services/developer_message.h"

namespace {

using platform::testing::ScratchRoot;
using platform::testing::WriteTextFile;

// mkdir's result is ignored, so an existing directory is reused and only its Info.json is
// rewritten.
void MakeBundle(const std::string& path, const std::string& identifier) {
  mkdir(path.c_str(), 0700);
  WriteTextFile(path + "/Info.json", "{\"identifier\": \"" + identifier + "\"}");
}

// A library folder and a main folder, each holding an "OrvaneMaps.bundle".
struct BundleSearchFixture {
  BundleSearchFixture() {
    mkdir((root / "lib").c_str(), 0700);
    mkdir((root / "app").c_str(), 0700);
    platform::Bundle::setMainBundlePath(root / "app");
  }
  ~BundleSearchFixture() { platform::Bundle::setMainBundlePath(""); }

  // Each call opens the lib folder afresh as the library bundle and searches with a fixed
  // identifier and product name.
  std::shared_ptr<platform::Bundle> find(const std::string& name = "OrvaneMaps.bundle") {
    return KRVResourceUtils::findBundleWithName(
        name, "com.orvane.OrvaneMaps", platform::Bundle::bundleWithPath(root / "lib"), "TheSDK");
  }

  ScratchRoot root;
};

}  // namespace

TEST_CASE_FIXTURE(BundleSearchFixture, "The resource bundle is found by name and identifier") {
  platform::ScopedLogCapture log;
  SUBCASE("the library's bundle comes first") {
    MakeBundle(root / "lib/OrvaneMaps.bundle", "com.orvane.OrvaneMaps");
    MakeBundle(root / "app/OrvaneMaps.bundle", "com.orvane.OrvaneMaps");
    auto bundle = find();
    REQUIRE(bundle != nullptr);
    CHECK(bundle->bundlePath() == root / "lib/OrvaneMaps.bundle");
  }
  // The library candidate opens but fails the identifier check, and the lib folder itself has no
  // Info.json, so the search falls through to the main bundle's child.
  SUBCASE("a bundle with another identifier is passed over") {
    MakeBundle(root / "lib/OrvaneMaps.bundle", "com.example.Other");
    MakeBundle(root / "app/OrvaneMaps.bundle", "com.orvane.OrvaneMaps");
    auto bundle = find();
    REQUIRE(bundle != nullptr);
    CHECK(bundle->bundlePath() == root / "app/OrvaneMaps.bundle");
  }
  SUBCASE("the library folder may be the bundle itself") {
    WriteTextFile(root / "lib/Info.json", R"({"identifier": "com.orvane.OrvaneMaps"})");
    auto bundle = find();
    REQUIRE(bundle != nullptr);
    CHECK(bundle->bundlePath() == root / "lib");
  }
  SUBCASE("a name that leaves the folder finds nothing") {
    MakeBundle(root / "OrvaneMaps.bundle", "com.orvane.OrvaneMaps");
    // The bundle sits in the scratch root, reachable only by leaving lib or app. Because the name
    // is not confined, only the two bases are tried, and neither has an Info.json.
    CHECK(find("../OrvaneMaps.bundle") == nullptr);
  }
  SUBCASE("nothing found: one developer warning") {
    CHECK(find() == nullptr);
    REQUIRE(log.lines().size() == 1);
    CHECK(log.lines()[0] ==
          "WARNING: Unable to find and load 'OrvaneMaps.bundle' for TheSDK. This may be a sign "
          "that you've forgotten to include a resources bundle in your 'Copy Bundle Resources' "
          "build phase. As this bundle contains important resources, you may encounter missing "
          "images, translations and other incorrect behavior.");
  }
}

TEST_CASE("The library's bundle is the folder of the code that holds the SDK") {
  // In this test program the SDK is linked in statically: its folder is the program's.
  auto library = KRVResourceUtils::libraryBundle();
  REQUIRE(library != nullptr);
  char exe[4096];
  // readlink writes no terminating null, so the answered length is what bounds the string built
  // below.
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  REQUIRE(length > 0);
  const std::string program(exe, static_cast<size_t>(length));
  // The expected folder is the executable's path up to its last slash.
  CHECK(library->bundlePath() == program.substr(0, program.rfind('/')));
}
