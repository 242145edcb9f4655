// The kits' style foundation in a process that shows a map: once a map view is made over the
// service graph, the kits' Tessly faces come from the maps bundle's core resources and the kits'
// own bundles from beside it.

#include <doctest/doctest.h>

#include <filesystem>
#include <string>

#include "mapview/map_view.h"
#include "platform/text/font_face.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tests/support/test_paths.h"
#include "tools/tile_maker/tile_maker_test_support.h"
#include "uikit/font_loader.h"
#include "uikit/resources.h"
#include "uikit/typography.h"

namespace {

namespace fs = std::filesystem;

TEST_CASE("After a map view is made the kits read their faces from the maps bundle") {
  end_to_end::MapServerGraph graph{tile_maker::Island(3)};
  graph.startWithActiveStyles();
  auto map = KRVMapView::mapWithFrame({0, 0, 200, 200},
                                      KRVCameraPosition::cameraWithLatitude(0, 0, 4.0f));
  REQUIRE(map);

  const fs::path core =
      fs::path(krv_testing::BuildRoot()) / "OrvaneMaps.bundle" / "KRVCoreResources.bundle";
  auto& fonts = *KRVx_WKFTesslyFontLoader::sharedInstance();
  CHECK(fonts.bundleFileName() == "OrvaneMaps.bundle/KRVCoreResources.bundle");

  // The kit typography's body text: the regular face, registered from the core resources'
  // file, which is the file FreeType draws it from.
  const platform::TextFont body = KRVx_ZOVTypography::body1Font();
  CHECK(body == platform::TextFont{"Tessly-Regular", 14});
  auto loader = fonts.storedFontLoader(KRVx_WKFTesslyFontLoader::kRegular);
  REQUIRE(loader);
  CHECK(loader->isLoaded());
  auto face = platform::FontFace::forFont(body);
  REQUIRE(face);
  CHECK(fs::equivalent(face->file().path, core / "Tessly-Regular.ttf"));
  CHECK(face->familyName() == "Tessly");
  // Every style is a file of the same folder.
  for (const auto style : {KRVx_WKFTesslyFontLoader::kMedium, KRVx_WKFTesslyFontLoader::kItalic}) {
    CAPTURE(style);
    auto styled = platform::FontFace::forFont(fonts.fontOfStyle(style, 12));
    REQUIRE(styled);
    CHECK(fs::equivalent(fs::path(styled->file().path).parent_path(), core));
  }

  // The kits' own bundles are those assembled beside the maps bundle.
  auto& kit = *KRVx_ZOVResources::sharedInstance();
  CHECK(kit.checkboxImageForState(0));
  CHECK(kit.accessibilityNavigateBackString() == "Navigate up");
}

}  // namespace
