// The points layer of a map view over the real service graph, fed on loopback by the demo's map
// server: point sprites drawn over the served island at zoom 17 and 18, each where the
// Web-Mercator formulas written out here put its coordinate, with the map's own sprite pixels.

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "mapview/gl_view_snapshot.h"
#include "mapview/map_view.h"
#include "mapview/points_entity_provider.h"
#include "mapview/tiles_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image_codec.h"
#include "platform/ui/window.h"
#include "services/resource_bundle_test_support.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_maker_test_support.h"
#include "vector/sprite_atlas_tables.h"
#include "tests/end_to_end/pixel_boxes.h"

namespace points_end_to_end_cases {

namespace {

using krv_testing::Box;
using krv_testing::Difference;

using krvcore::vector::ColoredPoint;

// Plain land of the island, away from its border (3°E), coast and city.
constexpr double kPointsLatitude = -5;
constexpr double kPointsLongitude = -5;
constexpr double kSize = 320;
// How far a drawn pixel may be from the land to count as the sprite's.
constexpr int kInk = 24;

// Web Mercator in points of the zoom (256 points a tile).
double PointsWorldX(double lng, double zoom) { return (lng + 180) / 360 * 256 * std::exp2(zoom); }
double PointsWorldY(double lat, double zoom) {
  const double phi = lat * std::numbers::pi / 180;
  return (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * 256 * std::exp2(zoom);
}
double Latitude(double worldY, double zoom) {
  const double n = std::numbers::pi * (1 - 2 * worldY / (256 * std::exp2(zoom)));
  return std::atan(std::sinh(n)) * 180 / std::numbers::pi;
}

struct PointsScreenPoint {
  double x;
  double y;
};

PointsScreenPoint Project(double lat, double lng, double zoom) {
  return {PointsWorldX(lng, zoom) - PointsWorldX(kPointsLongitude, zoom) + kSize / 2,
          PointsWorldY(lat, zoom) - PointsWorldY(kPointsLatitude, zoom) + kSize / 2};
}

// The point of a type shown dx, dy points from the centre at zoom 17.
ColoredPoint PointAt(double dx, double dy, uint32_t type) {
  return {Latitude(PointsWorldY(kPointsLatitude, 17) + dy, 17),
          kPointsLongitude + dx / (256 * std::exp2(17)) * 360, type};
}

// One sprite of the map's sheet at a scale: its rectangle in the sheet and the sheet's pixels.
struct SheetSprite {
  const krvcore::vector::KRVSpriteAtlasItem* item = nullptr;
  std::shared_ptr<platform::Image> sheet;

  SheetSprite(const char* name, int scale) {
    const auto& descriptor = scale >= 3   ? krvcore::vector::kKRVSpritesTextureAtlas_3x
                             : scale == 2 ? krvcore::vector::kKRVSpritesTextureAtlas_2x
                                          : krvcore::vector::kKRVSpritesTextureAtlas_1x;
    for (uint64_t i = 0; i < descriptor.count; ++i) {
      if (std::string(descriptor.items[i].name) == name) item = &descriptor.items[i];
    }
    REQUIRE(item != nullptr);
    std::ifstream file(services_testing::CoreBundle()->bundlePath() + "/" + item->image + ".png",
                       std::ios::binary);
    REQUIRE(file);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    sheet = platform::DecodeImage(platform::Data::fromString(bytes));
    REQUIRE(sheet);
  }
  // The sprite's pixel composited over an opaque colour, as 0xRRGGBBAA.
  uint32_t over(int x, int y, uint32_t argb) const {
    const uint32_t p = sheet->rgbaAt(item->x + x, item->y + y);
    const int a = static_cast<int>(p & 0xFF);
    uint32_t out = 0xFF;
    for (int shift : {8, 16, 24}) {
      const int c = static_cast<int>((p >> shift) & 0xFF);
      const int under = static_cast<int>((argb >> (shift - 8)) & 0xFF);
      out |= static_cast<uint32_t>((c * a + under * (255 - a) + 127) / 255) << shift;
    }
    return out;
  }
  // Whether the sprite's pixel and its neighbours within two pixels are one opaque colour.
  bool uniformAt(int x, int y) const {
    if (x < 2 || y < 2 || x >= item->width - 2 || y >= item->height - 2) return false;
    const uint32_t p = sheet->rgbaAt(item->x + x, item->y + y);
    if ((p & 0xFF) != 0xFF) return false;
    for (int j = -2; j <= 2; ++j) {
      for (int i = -2; i <= 2; ++i) {
        if (sheet->rgbaAt(item->x + x + i, item->y + y + j) != p) return false;
      }
    }
    return true;
  }
};

// A normal map of the island at zoom 17 in a window on screen, without labels.
struct PointsMap {
  PointsMap() {
    graph.startWithActiveStyles();
    map = KRVMapView::mapWithFrame(
        {0, 0, kSize, kSize},
        KRVCameraPosition::cameraWithLatitude(kPointsLatitude, kPointsLongitude, 17));
    REQUIRE(map);
    map->setDelegate(delegate);
    map->mapView()->setLabelingEnabled(false);
    window->addSubview(map);
    window->makeKeyAndVisible();
  }

  KRVPointsEntityProvider& points() { return *map->mapView()->pointsEntityProvider(); }

  // Runs until the map is ready and the camera's frame is drawn, then takes the frame.
  void settle() {
    delegate->ready = false;
    REQUIRE(graph.runUntil([&] { return delegate->ready; }));
    platform::RunLoop::main()->runUntilIdle();
    image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
  }

  // The box of pixels that differ from the land within `radius` pixels of a point.
  Box inkAround(PointsScreenPoint p, int radius) const {
    const double scale = image->scale();
    const int cx = static_cast<int>(p.x * scale), cy = static_cast<int>(p.y * scale);
    Box box;
    for (int y = std::max(0, cy - radius); y <= std::min(image->pixelHeight() - 1, cy + radius);
         ++y) {
      for (int x = std::max(0, cx - radius); x <= std::min(image->pixelWidth() - 1, cx + radius);
           ++x) {
        if (Difference(image->rgbaAt(x, y), tile_maker::kLandColor) > kInk) box.add(x, y);
      }
    }
    return box;
  }

  end_to_end::MapServerGraph graph{tile_maker::Island(3)};
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, kSize, kSize});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<end_to_end::ReadyDelegate> delegate =
      std::make_shared<end_to_end::ReadyDelegate>();
  std::shared_ptr<platform::Image> image;
};

struct Placed {
  double dx, dy;
  uint32_t type;
  const char* sprite;
};

}  // namespace

TEST_CASE_FIXTURE(PointsMap, "Points show their sprites where their coordinates are") {
  const auto& providers = map->mapView()->entityProviders();
  REQUIRE(providers.size() >= 4);
  CHECK(providers[0] == map->mapView()->labelsEntityProvider());
  CHECK(providers[1] == map->mapView()->tilesEntityProvider());
  CHECK(providers[2] == map->myLocationEntityProvider());
  CHECK(providers[3] == map->mapView()->pointsEntityProvider());

  // Offsets in points at zoom 17; twice as far at zoom 18, still well inside the view.
  const Placed drawn[] = {{-40, -35, 1, "KRVSpritesMeasle_blank"},
                          {40, -35, 2, "KRVSpritesMeasle_dot"},
                          {-40, 35, 3, "KRVSpritesMeasle_a"},
                          {40, 35, 12, "KRVSpritesMeasle_j"}};
  const Placed skipped[] = {{0, -55, 0, nullptr}, {0, 55, 13, nullptr}};
  std::vector<ColoredPoint> given;
  for (const auto& p : drawn) given.push_back(PointAt(p.dx, p.dy, p.type));
  for (const auto& p : skipped) given.push_back(PointAt(p.dx, p.dy, p.type));
  const std::vector<ColoredPoint> kept = given;
  points().setPoints(std::move(given));
  CHECK(given.empty());  // NOLINT: the provider leaves the moved-from vector empty
  settle();
  const int scale = static_cast<int>(image->scale());
  REQUIRE(points().pointsBehavior());
  CHECK(points().pointsBehavior()->entities().size() == 4);

  Box sizes[2][4];
  const float zooms[] = {17, 18};
  for (int z = 0; z < 2; ++z) {
    CAPTURE(zooms[z]);
    if (z > 0) {
      map->setCamera(
          KRVCameraPosition::cameraWithLatitude(kPointsLatitude, kPointsLongitude, zooms[z]));
      settle();
    }
    for (int i = 0; i < 4; ++i) {
      CAPTURE(drawn[i].type);
      const SheetSprite sprite(drawn[i].sprite, scale);
      // The sprite's own ink over the land, and where its centre lies in its rectangle.
      Box own;
      for (int y = 0; y < sprite.item->height; ++y) {
        for (int x = 0; x < sprite.item->width; ++x) {
          if (Difference(sprite.over(x, y, tile_maker::kLandColor), tile_maker::kLandColor) >
              kInk) {
            own.add(x, y);
          }
        }
      }
      REQUIRE_FALSE(own.empty());
      const PointsScreenPoint at = Project(kept[i].latitude, kept[i].longitude, zooms[z]);
      const Box ink = inkAround(at, sprite.item->width);
      REQUIRE_FALSE(ink.empty());
      sizes[z][i] = ink;
      // Centred on the point within a pixel, at the sprite's pixel size.
      const double wantX = at.x * scale - sprite.item->width / 2.0 + own.cx();
      const double wantY = at.y * scale - sprite.item->height / 2.0 + own.cy();
      CHECK(std::abs(ink.cx() - wantX) <= 1.0);
      CHECK(std::abs(ink.cy() - wantY) <= 1.0);
      CHECK(std::abs(ink.width() - own.width()) <= 1);
      CHECK(std::abs(ink.height() - own.height()) <= 1);
      // Inside the sprite's flat areas the frame shows the sheet's own pixels, upright.
      int compared = 0, same = 0;
      for (int y = 0; y < sprite.item->height; ++y) {
        for (int x = 0; x < sprite.item->width; ++x) {
          if (!sprite.uniformAt(x, y)) continue;
          const int fx = ink.x0 + x - own.x0, fy = ink.y0 + y - own.y0;
          ++compared;
          same += Difference(image->rgbaAt(fx, fy),
                             (sprite.over(x, y, 0xFF000000) >> 8) | 0xFF000000) <= 3
                      ? 1
                      : 0;
        }
      }
      CHECK(compared > 0);
      CHECK(same == compared);
    }
    // Types 0 and 13 draw nothing: plain land where they stand (closer than the neighbours).
    for (const auto& p : skipped) {
      CAPTURE(p.type);
      const ColoredPoint c = PointAt(p.dx, p.dy, p.type);
      CHECK(inkAround(Project(c.latitude, c.longitude, zooms[z]), 12 * scale).empty());
    }
  }
  for (int i = 0; i < 4; ++i) {
    CHECK(sizes[0][i].width() == sizes[1][i].width());
    CHECK(sizes[0][i].height() == sizes[1][i].height());
  }

  // An empty list takes the behaviour away and the land shows again.
  points().setPoints({});
  CHECK_FALSE(points().pointsBehavior());
  map->setCamera(KRVCameraPosition::cameraWithLatitude(kPointsLatitude, kPointsLongitude, 17));
  settle();
  for (int i = 0; i < 4; ++i) {
    CAPTURE(drawn[i].type);
    CHECK(inkAround(Project(kept[i].latitude, kept[i].longitude, 17), 30 * scale).empty());
  }
}

}  // namespace points_end_to_end_cases
