// A map view of the normal type over the real service graph, fed on loopback by the demo's map
// server making vector tiles of a small island on demand: the frame it draws once it reports
// its snapshot ready, and the city label the labeller puts on it.

#include <doctest/doctest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "base/file_io_queue.h"
#include "fetcher/session_fetcher.h"
#include "labels/texture_atlas_cache.h"
#include "labels/texture_atlases_context.h"
#include "mapview/gl_view_snapshot.h"
#include "mapview/labels_entity_provider.h"
#include "mapview/map_view.h"
#include "mapview/map_view_delegate.h"
#include "mapview/projection.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "services/services.h"
#include "tileservice/tile_cipher_keys.h"
#include "tileservice/tile_crypt.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/map_server/map_server.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace map_view_end_to_end_cases {

namespace {

// The island's border at 3°E runs inside tiles, off every tile edge.
constexpr int kBorderLongitude = 3;

using end_to_end::Near;
using end_to_end::ReadyDelegate;

using Places = std::initializer_list<std::pair<double, double>>;

// A 320 by 320 normal map at 0°, 0° and zoom 4 over the served island, in a window on screen.
struct ServedNormalMap {
  static constexpr double kSize = 320;

  ServedNormalMap() {
    graph.startWithActiveStyles();
    map = KRVMapView::mapWithFrame({0, 0, kSize, kSize},
                                   KRVCameraPosition::cameraWithLatitude(0, 0, 4.0f));
    REQUIRE(map);
    map->setDelegate(delegate);
    map->setMapType(kKRVTypeNormal);
    window->addSubview(map);
    window->makeKeyAndVisible();
  }

  // Runs the main loop until the condition holds; the map server's log tells why it did not.
  bool runUntil(const std::function<bool()>& condition) { return graph.runUntil(condition); }

  // Until the map is ready and its labels are shown and stable.
  bool runUntilLabelsStable() {
    auto labels =
        std::dynamic_pointer_cast<KRVLabelsEntityProvider>(map->mapView()->labelsEntityProvider());
    REQUIRE(labels);
    return runUntil([&] {
      return delegate->readyNow(*map) && !labels->renderedLabels().empty() &&
             labels->visibleLabelsAreStable();
    });
  }

  // The frame as drawn now, and a place's pixel in it.
  void snapshot() {
    image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
  }
  std::pair<int, int> pixelOf(double lat, double lng) const {
    const auto p = map->projection().pointForCoordinate({lat, lng});
    return {static_cast<int>(p.x * image->scale()), static_cast<int>(p.y * image->scale())};
  }
  uint32_t pixelAt(double lat, double lng) const {
    const auto [x, y] = pixelOf(lat, lng);
    return image->rgbaAt(x, y);
  }

  end_to_end::MapServerGraph graph{tile_maker::Island(kBorderLongitude)};
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, kSize, kSize});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<ReadyDelegate> delegate = std::make_shared<ReadyDelegate>();
  std::shared_ptr<platform::Image> image;
};

}  // namespace

TEST_CASE_FIXTURE(ServedNormalMap, "A normal map draws the served island's land, sea and border") {
  // The city's name would cover its settlement: the fills are looked at without labels.
  map->mapView()->setLabelingEnabled(false);
  REQUIRE(runUntil([&] { return delegate->ready; }));
  snapshot();

  SUBCASE("the fills and the border") {
    // Solid fills come out exact but for rounding; the empty map's background is a few steps
    // from the land colour, so the tolerance stays below that.
    constexpr int kTolerance = 2;
    // Land on both sides of the border, away from the coast, the border and the city.
    for (const auto& [lat, lng] : Places{{-5, -5}, {-6, 4}, {6, -6}}) {
      CAPTURE(lat);
      CAPTURE(lng);
      CHECK(Near(pixelAt(lat, lng), tile_maker::kLandColor, kTolerance));
    }
    for (const auto& [lat, lng] : Places{{-12.5, -12.5}, {12.5, 0}, {0, 13}}) {
      CAPTURE(lat);
      CAPTURE(lng);
      CHECK(Near(pixelAt(lat, lng), tile_maker::kWaterColor, kTolerance));
    }
    // The dashed border runs along 3°E: some of its pixels, none beside it.
    int onBorder = 0, besideBorder = 0;
    for (double lat = -8; lat <= 8; lat += 0.1) {
      const int tolerance = 2 * kTolerance;
      if (Near(pixelAt(lat, kBorderLongitude), tile_maker::kBorderColor, tolerance)) ++onBorder;
      if (Near(pixelAt(lat, 1), tile_maker::kBorderColor, tolerance)) ++besideBorder;
    }
    CHECK(onBorder > 20);
    CHECK(besideBorder == 0);
    // The city's settlement.
    CHECK(Near(pixelAt(5, 5), tile_maker::kSettlementColor, kTolerance));
  }
}

TEST_CASE_FIXTURE(ServedNormalMap, "A normal map writes the served island's city name beside it") {
  REQUIRE(runUntilLabelsStable());
  snapshot();
  // Pixels dark enough to be the name's letters in a 97 by 49 box around a place's point.
  auto inkAround = [&](double lat, double lng) {
    const auto [cx, cy] = pixelOf(lat, lng);
    int ink = 0;
    for (int y = cy - 24; y <= cy + 24; ++y) {
      for (int x = cx - 48; x <= cx + 48; ++x) {
        const uint32_t rgba = image->rgbaAt(x, y);
        const uint32_t sum = ((rgba >> 24) & 0xFF) + ((rgba >> 16) & 0xFF) + ((rgba >> 8) & 0xFF);
        if (sum < 3 * 0x80) ++ink;
      }
    }
    return ink;
  };
  // The city's name, and no letters over plain land.
  CHECK(inkAround(5, 5) > 20);
  CHECK(inkAround(-5, -5) == 0);
}

// Counts the clearings of a texture atlas cache.
struct ClearCount : krvcore::vector::TextureAtlasCache::Listener {
  void TextureAtlasCacheDidClear(krvcore::vector::TextureAtlasCache*) override { ++clears; }
  int clears = 0;
};

TEST_CASE_FIXTURE(ServedNormalMap,
                  "Cleared texture caches fill again and the city's name is drawn as before") {
  REQUIRE(runUntilLabelsStable());
  std::shared_ptr<KRVVectorMapView> view = map->mapView();
  view->waitUntilAllGlyphsLoaded();
  platform::RunLoop::main()->runUntilIdle();
  snapshot();
  const auto before = image;
  auto differing = [&] {
    int count = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
      for (int x = 0; x < image->pixelWidth(); ++x) {
        if (image->rgbaAt(x, y) != before->rgbaAt(x, y)) ++count;
      }
    }
    return count;
  };
  const auto& atlases = view->textureAtlasesContext();
  ClearCount glyphClears, iconClears;
  atlases->glyph_cache()->AddListener(&glyphClears);
  atlases->icon_texture_cache()->AddListener(&iconClears);

  // The frame after the call empties every atlas; its labels keep what they drew and ask for
  // their glyphs again.
  view->clearTextureCaches();
  snapshot();
  CHECK(glyphClears.clears == 1);
  CHECK(iconClears.clears == 1);
  CHECK(differing() == 0);
  // Once the glyphs are in, the labels draw from the new atlases, every pixel as before.
  view->waitUntilAllGlyphsLoaded();
  platform::RunLoop::main()->runUntilIdle();
  snapshot();
  CHECK(differing() == 0);
  CHECK(glyphClears.clears == 1);
  atlases->glyph_cache()->RemoveListener(&glyphClears);
  atlases->icon_texture_cache()->RemoveListener(&iconClears);
}

}  // namespace map_view_end_to_end_cases
