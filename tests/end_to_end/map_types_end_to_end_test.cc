// The map types over a map view fed by the demo's map server: a hybrid map shows the imagery with
// coasts, borders and names drawn over it, a terrain map the imagery with names alone, and a
// normal map switched to either and back draws exactly what it drew before. The frames are
// judged by their pixels' colours against the demo's palettes.

#include <doctest/doctest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "mapview/gl_view_snapshot.h"
#include "mapview/labels_entity_provider.h"
#include "mapview/map_view.h"
#include "mapview/projection.h"
#include "mapview/tiles_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/window.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace map_types_end_to_end_cases {

namespace {

using end_to_end::Near;
using end_to_end::ShareNear;

constexpr double kTypesMapSize = 320;
// The island's border runs along 3°E, its coast along 10° in every direction, its city at 5°N 5°E.
constexpr int kTypesBorderLongitude = 3;
constexpr double kCityLatitude = 5, kCityLongitude = 5;
// The vector map's fills come out exact but for rounding; the imagery passes through PNG and a
// GL texture, a few steps more. Letters are told by the colours of their cores and outlines,
// closely enough that neither look's names pass for the other's: the normal map's dark letters
// outlined in white, and the greys between them, are near neither the light letters nor the dark
// outline drawn over imagery. A one-pixel stroke blends into what lies under it.
constexpr int kFillTolerance = 2;
constexpr int kImageryTolerance = 6;
constexpr int kLetterTolerance = 8;
constexpr int kStrokeTolerance = 24;

// Open land on both sides of the border, away from the coast and the city; open sea.
constexpr std::pair<double, double> kLandPlaces[] = {{-5, -5}, {-6, 4}, {6, -6}};
constexpr std::pair<double, double> kSeaPlaces[] = {{-12.5, -12.5}, {12.5, 0}, {0, 13}};

// A 320 by 320 map of the served island at 0°, 0° and zoom 4, in a window on screen.
struct TypesMap {
  TypesMap() {
    graph.startWithActiveStyles();
    map = KRVMapView::mapWithFrame({0, 0, kTypesMapSize, kTypesMapSize},
                                   KRVCameraPosition::cameraWithLatitude(0, 0, 4.0f));
    REQUIRE(map);
    map->setDelegate(delegate);
    window->addSubview(map);
    window->makeKeyAndVisible();
    tiles =
        std::dynamic_pointer_cast<KRVTilesEntityProvider>(map->mapView()->tilesEntityProvider());
    labels =
        std::dynamic_pointer_cast<KRVLabelsEntityProvider>(map->mapView()->labelsEntityProvider());
    REQUIRE(tiles);
    REQUIRE(labels);
  }

  // Switches to the type and runs until the map is ready again with every tile in and its names
  // shown and stable; then takes the frame.
  std::shared_ptr<platform::Image> frameOf(uint32_t type) {
    map->setMapType(type);
    delegate->ready = false;
    REQUIRE(graph.runUntil([&] {
      return delegate->readyNow(*map) && tiles->totalMissingVisibleTiles() == 0 &&
             !labels->renderedLabels().empty() && labels->visibleLabelsAreStable();
    }));
    auto image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
    return image;
  }

  std::pair<int, int> pixelOf(const platform::Image& image, double lat, double lng) const {
    const auto p = map->projection().pointForCoordinate({lat, lng});
    return {static_cast<int>(p.x * image.scale()), static_cast<int>(p.y * image.scale())};
  }
  uint32_t pixelAt(const platform::Image& image, double lat, double lng) const {
    const auto [x, y] = pixelOf(image, lat, lng);
    return image.rgbaAt(x, y);
  }
  // Pixels of the colour in a 97 by 49 box around a place: where a name written beside its
  // point lies.
  int pixelsAround(const platform::Image& image, double lat, double lng, uint32_t argb) const {
    const auto [cx, cy] = pixelOf(image, lat, lng);
    int count = 0;
    for (int y = cy - 24; y <= cy + 24; ++y) {
      for (int x = cx - 48; x <= cx + 48; ++x) {
        if (Near(image.rgbaAt(x, y), argb, kLetterTolerance)) ++count;
      }
    }
    return count;
  }
  // The share of the rows from 8°N to 8°S whose pixels within two of the border's longitude have
  // the colour: a dashed line's dashes cover most of them.
  double borderShare(const platform::Image& image, uint32_t argb) const {
    const int top = pixelOf(image, 8, kTypesBorderLongitude).second;
    const int bottom = pixelOf(image, -8, kTypesBorderLongitude).second;
    const int bx = pixelOf(image, 0, kTypesBorderLongitude).first;
    int rows = 0;
    for (int y = top; y <= bottom; ++y) {
      for (int dx = -2; dx <= 2; ++dx) {
        if (Near(image.rgbaAt(bx + dx, y), argb, kStrokeTolerance)) {
          ++rows;
          break;
        }
      }
    }
    return static_cast<double>(rows) / (bottom - top + 1);
  }

  end_to_end::MapServerGraph graph{tile_maker::Island(kTypesBorderLongitude)};
  std::shared_ptr<platform::Window> window =
      platform::Window::create({0, 0, kTypesMapSize, kTypesMapSize});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<end_to_end::ReadyDelegate> delegate =
      std::make_shared<end_to_end::ReadyDelegate>();
  std::shared_ptr<KRVTilesEntityProvider> tiles;
  std::shared_ptr<KRVLabelsEntityProvider> labels;
};

int DifferingPixels(const platform::Image& a, const platform::Image& b) {
  REQUIRE(a.pixelWidth() == b.pixelWidth());
  REQUIRE(a.pixelHeight() == b.pixelHeight());
  int count = 0;
  for (int y = 0; y < a.pixelHeight(); ++y) {
    for (int x = 0; x < a.pixelWidth(); ++x) {
      if (a.rgbaAt(x, y) != b.rgbaAt(x, y)) ++count;
    }
  }
  return count;
}

struct ImageryType {
  const char* name;
  uint32_t type;
  // Whether coasts and borders are drawn over the imagery: the terrain map draws names only.
  bool strokes;
};

// Normal, then the type, then normal again.
void CheckTypeOverImageryAndBack(const ImageryType& c) {
  CAPTURE(c.name);
  TypesMap m;
  const auto normal = m.frameOf(kKRVTypeNormal);
  // The normal map as the demo draws it: its land and sea, its dark name beside the city.
  for (const auto& [lat, lng] : kLandPlaces) {
    CHECK(Near(m.pixelAt(*normal, lat, lng), tile_maker::kLandColor, kFillTolerance));
  }
  for (const auto& [lat, lng] : kSeaPlaces) {
    CHECK(Near(m.pixelAt(*normal, lat, lng), tile_maker::kWaterColor, kFillTolerance));
  }
  CHECK(m.pixelsAround(*normal, kCityLatitude, kCityLongitude, tile_maker::kCityTextColor) > 20);

  const auto over = m.frameOf(c.type);
  // The imagery everywhere, none of the normal map's fills over it.
  for (const auto& [lat, lng] : kLandPlaces) {
    CAPTURE(lat);
    CAPTURE(lng);
    CHECK(Near(m.pixelAt(*over, lat, lng), tile_maker::kImageryLandColor, kImageryTolerance));
  }
  for (const auto& [lat, lng] : kSeaPlaces) {
    CAPTURE(lat);
    CAPTURE(lng);
    CHECK(Near(m.pixelAt(*over, lat, lng), tile_maker::kImageryWaterColor, kImageryTolerance));
  }
  CHECK(ShareNear(*over,
                  {tile_maker::kLandColor, tile_maker::kWaterColor, tile_maker::kSettlementColor},
                  kFillTolerance) < 0.005);
  CHECK(ShareNear(*over,
                  {tile_maker::kImageryLandColor, tile_maker::kImageryWaterColor,
                   tile_maker::kImagerySettlementColor, tile_maker::kImageryBorderColor},
                  kImageryTolerance) > 0.9);
  // The city's name in light letters with a dark outline, and no letters over open land.
  const uint32_t text = tile_maker::kOverImageryCityTextColor;
  const uint32_t outline = tile_maker::kOverImageryCityTextOutlineColor;
  CHECK(m.pixelsAround(*over, kCityLatitude, kCityLongitude, text) > 20);
  CHECK(m.pixelsAround(*over, kCityLatitude, kCityLongitude, outline) > 20);
  CHECK(m.pixelsAround(*over, -5, -5, text) == 0);
  CHECK(m.pixelsAround(*over, -5, -5, outline) == 0);
  // Coasts and borders in the colours that read on the imagery, or none at all.
  const double border = m.borderShare(*over, tile_maker::kOverImageryBorderColor);
  const double coast = ShareNear(*over, {tile_maker::kOverImageryCoastColor}, kStrokeTolerance);
  if (c.strokes) {
    CHECK(border > 0.3);
    CHECK(coast > 0.001);
  } else {
    CHECK(border == 0);
    CHECK(coast == 0);
  }

  // Back to normal: every pixel as before.
  const auto again = m.frameOf(kKRVTypeNormal);
  CHECK(DifferingPixels(*normal, *again) == 0);
}

}  // namespace

TEST_CASE(
    "A hybrid map draws coasts, borders and names over the imagery, and normal again as before") {
  CheckTypeOverImageryAndBack({"hybrid", kKRVTypeHybrid, true});
}

TEST_CASE("A terrain map draws names alone over the imagery, and normal again as before") {
  CheckTypeOverImageryAndBack({"terrain", kKRVTypeTerrain, false});
}

}  // namespace map_types_end_to_end_cases
