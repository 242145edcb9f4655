/*
 * Tests the resource classes against two bundles: a scratch bundle with one English string table,
 * and the core resources bundle the build assembled. Strings are looked up by number as an offset
 * into a key table, and a number outside the table gives '!' followed by the number. Images go
 * through a small least-recently-used cache. Fonts register on first use or in the background.
 */
#include "services/resources.h"

#include <doctest/doctest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/graphics/image.h"
#include "platform/text/font_registry.h"
#include "renderer/resource_finder.h"
#include "services/core_resources.h"
#include "services/resource_bundle_test_support.h"
#include "tests/support/test_paths.h"

namespace {

using platform::testing::ScratchRoot;
using platform::testing::WriteTextFile;

// Keys for ids 100, 101 and 102 in that order. The string file has an entry for Greeting and
// plural entries for Items, but none for Missing.
constexpr const char* kTestTable[] = {"Greeting", "Missing", "Items"};

// A bundle with one string table "T" whose keys start at id 100.
struct StringTableFixture {
  StringTableFixture() {
    mkdir((root / "en.lproj").c_str(), 0700);
    WriteTextFile(root / "en.lproj/T.json",
                  R"({"Greeting": "Hello", "Items.one": "%d item", "Items.other": "%d items"})");
    // Fixes the language so the en.lproj table is the one read.
    platform::Bundle::setPreferredLanguages({"en"});
    resources = std::make_unique<KRVBaseResources>(platform::Bundle::bundleWithPath(root.path()),
                                                   kTestTable, 100, "T", 5);
  }

  ScratchRoot root;
  std::unique_ptr<KRVBaseResources> resources;
};

std::shared_ptr<KRVResources> CoreResources() {
  // Initialises the process-wide core resources from the assembled bundle; later initialisations
  // are ignored, as the first test checks.
  KRVx_InitializeKRVCoreResourcesRelativeToBundle(services_testing::MapsBundle());
  return KRVCoreResources();
}

}  // namespace

TEST_CASE("Core resources answer the KRVCore table by number") {
  platform::Bundle::setPreferredLanguages({"en"});
  auto core = CoreResources();
  REQUIRE(core != nullptr);
  CHECK(core->bundle()->bundleIdentifier() == "com.orvane.Maps.KRVCoreResources");
  CHECK(core->stringForID(0) == "My location");
  CHECK(core->stringForID(10) == "©%1$@ Orvane, Imagery ©%2$@ %3$@");
  // Ids past the end of the core table, negative ids and the most negative int all give '!'
  // followed by the number.
  CHECK(core->stringForID(11) == "!11");
  CHECK(core->stringForID(-1) == "!-1");
  CHECK(core->stringForID(INT32_MIN) == "!-2147483648");
  std::string key, table;
  CHECK(core->getKey(&key, &table, 7));
  CHECK(key == "AboutOrvaneMapsCopyrightLabel");
  CHECK(table == "KRVCore");

  // Made once: a later initialisation over another bundle changes nothing.
  KRVx_InitializeKRVCoreResourcesRelativeToBundle(
      platform::Bundle::bundleWithPath(krv_testing::RepoRoot() + "/services"));
  CHECK(KRVCoreResources() == core);
  CHECK(core->description().starts_with("KRVResources 0x"));
  CHECK(core->description().ends_with(": " + services_testing::CoreBundle()->bundlePath()));
}

TEST_CASE_FIXTURE(StringTableFixture, "Strings fall back to keys and defaults by number") {
  CHECK(resources->stringForID(100) == "Hello");
  // Id 101 has a key but no string, so the key is answered, or the default when one is given; a
  // default never replaces a found string.
  CHECK(resources->stringForID(101) == "Missing");
  CHECK(resources->stringForID(101, "fallback") == "fallback");
  CHECK(resources->stringForID(100, "fallback") == "Hello");
  CHECK(resources->stringForID(99) == "!99");
  // Ids 99 and 103 fall outside 100 to 102, so even a given default is ignored.
  CHECK(resources->stringForID(103, "fallback") == "!103");

  // Count 1 picks the one form, and 0 and 7 the other form. An id with no plural entries gives the
  // default, which is empty when none is given.
  CHECK(resources->formatStringForID(102, 1) == "%d item");
  CHECK(resources->formatStringForID(102, 0) == "%d items");
  CHECK(resources->formatStringForID(102, 7) == "%d items");
  CHECK(resources->formatStringForID(101, 2) == "");
  CHECK(resources->formatStringForID(101, 2, "none") == "none");
  CHECK(resources->formatStringForID(103, 1) == "!103");

  auto url = resources->URLForResource("T", "json", "en.lproj");
  REQUIRE(url.has_value());
  CHECK(url->isFileURL());
  // A subdirectory that climbs out of the bundle gives no URL.
  CHECK_FALSE(resources->URLForResource("T", "json", "..").has_value());
}

TEST_CASE("Resource images are cached, five at most") {
  auto core = CoreResources();
  REQUIRE(core != nullptr);
  auto location = core->imageNamed("ic_qu_direction_mylocation");
  REQUIRE(location != nullptr);
  // The device facts describe a 2x screen, so the 2x file is chosen.
  CHECK(location->scale() == 2.0);
  // 48 pixels at scale 2 make an image 24 points wide.
  CHECK(location->pixelWidth() == 48);
  CHECK(core->imageNamed("ic_qu_direction_mylocation") == location);
  CHECK(core->imageNamed("") == nullptr);
  CHECK(core->imageNamed("no_such_image") == nullptr);

  SUBCASE("tinted images keep the shape in one colour") {
    const platform::Color red{1, 0, 0, 1};
    auto tinted = core->imageNamed("ic_qu_direction_mylocation", red);
    REQUIRE(tinted != nullptr);
    CHECK(tinted != location);
    CHECK(core->imageNamed("ic_qu_direction_mylocation", red) == tinted);
    CHECK(core->imageNamed("ic_qu_direction_mylocation", std::nullopt) == location);
    // The arrow's body at (12, 12) points is opaque; the corner is clear.
    CHECK(tinted->rgbaAt(24, 24) == 0xff0000ffu);
    CHECK((tinted->rgbaAt(0, 0) & 0xff) == 0);
  }
  SUBCASE("the sixth key evicts the least recently used") {
    // A fresh object over the same bundle starts with an empty cache. The producer counts its
    // calls, so each increase is a miss.
    KRVBaseResources resources(core->bundle(), {}, 0, "KRVCore", 5);
    int produced = 0;
    auto producer = [&] {
      ++produced;
      return location;
    };
    for (int i = 0; i < 5; ++i) resources.cachedImageWithKey("k" + std::to_string(i), producer);
    resources.cachedImageWithKey("k0", producer);  // k0 is now the youngest
    CHECK(produced == 5);
    // From oldest to youngest the order was k1, k2, k3, k4, k0, so k1 goes.
    resources.cachedImageWithKey("k5", producer);  // evicts k1
    CHECK(produced == 6);
    resources.cachedImageWithKey("k0", producer);
    CHECK(produced == 6);
    resources.cachedImageWithKey("k1", producer);
    CHECK(produced == 7);
    // A producer with nothing to give caches nothing.
    CHECK(resources.cachedImageWithKey("none", [] { return nullptr; }) == nullptr);
  }
}

TEST_CASE("Bundle fonts register on first use") {
  KRVResources resources(services_testing::CoreBundle(), kKRVCoreStringTable, 0, "KRVCore", 5);
  // Registering a font that is already registered still answers true.
  CHECK(resources.registerFontWithName("Tessly-Bold", false));
  CHECK(resources.registerFontWithName("Tessly-Bold", false));
  CHECK_FALSE(resources.registerFontWithName("NoSuchFont", true));

  // Nothing is waiting before loadSystemResources, so the lazy path declines.
  CHECK_FALSE(resources.lazyRegisterFontWithName("Tessly-Medium"));
  resources.loadSystemResources();
  CHECK(resources.lazyRegisterFontWithName("Tessly-Medium"));
  CHECK_FALSE(resources.lazyRegisterFontWithName("Tessly-Medium"));
  CHECK(platform::FontRegistry::fileForRegisteredFont("Tessly-Medium").has_value());
  // Background fonts are never put in the waiting set.
  CHECK_FALSE(resources.lazyRegisterFontWithName("Siemreap"));

  auto font = resources.fontWithName("TesslyCondensed-Regular", 14);
  REQUIRE(font.has_value());
  CHECK(font->pointSize == 14);
  CHECK(platform::FontRegistry::fileForRegisteredFont("TesslyCondensed-Regular").has_value());
  CHECK(resources.copyOfFontWithName("No Such Family At All", 9) ==
        platform::FontRegistry::systemFont(9));

  // The background fonts arrive from the global queue.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls with a deadline because registration runs on another thread; on timeout the check below
  // fails instead of the test hanging.
  while (!platform::FontRegistry::fileForRegisteredFont("QuilletSansMerged-Regular") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  CHECK(platform::FontRegistry::fileForRegisteredFont("QuilletSansMerged-Regular").has_value());

  auto finder = resources.resourceFinder();
  // The finder resolves names in the same bundle as the resources.
  CHECK(finder->PathForResourceName("bubble_left", "png") ==
        services_testing::CoreBundle()->pathForResource("bubble_left", "png"));
}
