// Markup on a map view over the real service graph, fed on loopback by the demo's map server:
// a gradient line, a polygon with a hole and a turned ground overlay drawn over the served
// island where the Web-Mercator formulas written out here put them; a geodesic line through its
// great-circle midpoint; draw order by z-index and age; ground overlays after the user texture
// cache was emptied; polygons of more vertices than 16-bit indices name, filled and outlined.

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "labels/user_texture_cache.h"
#include "mapview/gl_view_snapshot.h"
#include "mapview/map_view.h"
#include "mapview/vector_map_view.h"
#include "model/krv_polygon_2d.h"
#include "model/point_2d.h"
#include "model/wrapped_rectangle_2d.h"
#include "overlays/colored_polyline_geometry.h"
#include "overlays/markup_provider.h"
#include "overlays/overlay.h"
#include "overlays/path.h"
#include "overlays/polyline.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/window.h"
#include "renderer/vector_map_passes.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace markup_end_to_end_cases {

namespace {

using krvcore::model::Point2D;
using krvcore::vector::ColorSpan;

constexpr double kSize = 320;
constexpr uint32_t kRed = 0xFF0000FF;  // packed: red in the low byte
constexpr uint32_t kBlue = 0xFFFF0000;

// Web Mercator in points of the zoom (256 points a tile).
double WorldX(double lng, double zoom) { return (lng + 180) / 360 * 256 * std::exp2(zoom); }
double WorldY(double lat, double zoom) {
  const double phi = lat * std::numbers::pi / 180;
  return (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * 256 * std::exp2(zoom);
}
double Latitude(double worldY, double zoom) {
  const double n = std::numbers::pi * (1 - 2 * worldY / (256 * std::exp2(zoom)));
  return std::atan(std::sinh(n)) * 180 / std::numbers::pi;
}

// A markup map: a window of kSize points on a camera, the provider on its inner view.
struct MarkupMap {
  MarkupMap(double latitude, double longitude, double zoom)
      : lat(latitude), lng(longitude), zoom(zoom) {
    graph.startWithActiveStyles();
    map = KRVMapView::mapWithFrame({0, 0, kSize, kSize},
                                   KRVCameraPosition::cameraWithLatitude(lat, lng, zoom));
    REQUIRE(map);
    map->setDelegate(delegate);
    map->mapView()->setLabelingEnabled(false);
    provider->setTapPriority(KRVMarkupProvider::kMapTapPriority);
    map->mapView()->addEntityProvider(provider);
    window->addSubview(map);
    window->makeKeyAndVisible();
  }
  ~MarkupMap() { map->mapView()->removeEntityProvider(provider); }

  // The world point shown dx, dy points from the view's centre.
  Point2D At(double dx, double dy) const {
    const double y = Latitude(WorldY(lat, zoom) + dy, zoom);
    const double x = lng + dx / (256 * std::exp2(zoom)) * 360;
    return Point2D::MakeWithLatLong(y, x);
  }
  // The screen point (in points) of a coordinate, by the formulas above.
  std::pair<double, double> Project(double latitude, double longitude) const {
    return {WorldX(longitude, zoom) - WorldX(lng, zoom) + kSize / 2,
            WorldY(latitude, zoom) - WorldY(lat, zoom) + kSize / 2};
  }

  void settle() {
    delegate->ready = false;
    const bool ready = platform::RunLoop::main()->runUntil([&] { return delegate->ready; }, 60);
    REQUIRE(ready);
    platform::RunLoop::main()->runUntilIdle();
    capture();
  }
  void capture() {
    image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
  }
  // 0xRRGGBBAA at a point in points (dx, dy from the centre).
  uint32_t Pixel(double dx, double dy) const {
    const double s = image->scale();
    return image->rgbaAt(static_cast<int>((kSize / 2 + dx) * s), static_cast<int>((kSize / 2 + dy) * s));
  }

  double lat, lng, zoom;
  end_to_end::MapServerGraph graph{tile_maker::Island(3)};
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, kSize, kSize});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<end_to_end::ReadyDelegate> delegate =
      std::make_shared<end_to_end::ReadyDelegate>();
  std::shared_ptr<KRVMarkupProvider> provider =
      KRVMarkupProvider::providerWithPassID(krvcore::renderer::KRVVectorMap::kPassIDMarkup);
  std::shared_ptr<platform::Image> image;
};

// An ARGB colour as 0xRRGGBBAA-comparable: each channel within the tolerance.
using end_to_end::Near;

// The largest channel difference from the land colour.
int FromLand(uint32_t rgba) {
  int most = 0;
  for (int shift : {8, 16, 24}) {
    most = std::max(most, std::abs(static_cast<int>((rgba >> shift) & 0xFF) -
                                   static_cast<int>((tile_maker::kLandColor >> (shift - 8)) & 0xFF)));
  }
  return most;
}

std::shared_ptr<platform::Image> SolidColorImage(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < w * h; ++i) bytes.insert(bytes.end(), {b, g, r, 255});
  return platform::Image::withPixels(w, h, platform::PixelFormat::ARGB32Premultiplied, bytes);
}

KRVPolygonDrawStyle::Ptr Fill(double r, double g, double b) {
  return KRVPolygonDrawStyle::styleWithFillColor(KRVMakeColor({r, g, b, 1}), nullptr);
}

std::shared_ptr<KRVPolygon2D> Rect(const MarkupMap& m, double x0, double y0, double x1, double y1) {
  return KRVPolygon2D::polygonForPoints({m.At(x0, y1), m.At(x1, y1), m.At(x1, y0), m.At(x0, y0)});
}

}  // namespace

TEST_CASE("A gradient line, a polygon with a hole and a turned ground overlay") {
  MarkupMap m(-5, -5, 14);
  // The line across the top, red to blue.
  const uint64_t line =
      m.provider->setPolyline({m.At(-120, -100), m.At(120, -100)}, {{{kRed, kBlue}, 1}}, nullptr,
                              6, true, KRVOverlayDrawPriority(0), 0);
  // A square with a square hole, on the left.
  const auto polygon = KRVPolygon2D::polygonForPoints(
      {m.At(-110, 70), m.At(-10, 70), m.At(-10, -30), m.At(-110, -30)},
      {{m.At(-80, 40), m.At(-40, 40), m.At(-40, 0), m.At(-80, 0)}});
  const uint64_t area =
      m.provider->setPolygon(polygon, Fill(0, 0.5, 0), true,
                             krvcore::vector::kGeometryScaleModeFixed, KRVOverlayDrawPriority(0), 0);
  // An 80 x 40 point box on the right, its image turned by 90 degrees about the centre.
  const krvcore::model::WrappedRectangle2D bounds(
      krvcore::model::Rectangle2D(m.At(30, 20), m.At(110, -20)));
  const auto style = KRVIconDrawStyle::styleWithIcon(SolidColorImage(40, 20, 255, 0, 255),
                                                     {0.5, 0.5}, std::numbers::pi / 2, 1);
  const uint64_t overlay =
      m.provider->setIcon(bounds, style, true, KRVOverlayDrawPriority(0), 0, "turned");
  CHECK(area == line + 1);
  CHECK(overlay == line + 2);
  m.settle();

  SUBCASE("the line is the blend of its ends half way and fades out at its caps") {
    const uint32_t half = krvcore::vector::LerpBytes(kRed, kBlue, 0.5f, 1.0f);
    const uint32_t halfARGB = 0xFF000000u | (half & 0xFF) << 16 | (half & 0xFF00) | (half >> 16 & 0xFF);
    CAPTURE(m.Pixel(0, -100));
    CHECK(Near(m.Pixel(0, -100), halfARGB, 3));
    // Solid near the ends, fading at them, nothing beyond.
    CHECK(FromLand(m.Pixel(-110, -100)) > 150);
    CHECK(FromLand(m.Pixel(-120, -100)) < FromLand(m.Pixel(-110, -100)));
    CHECK(FromLand(m.Pixel(-124, -100)) < 8);
    CHECK(FromLand(m.Pixel(120, -100)) < FromLand(m.Pixel(110, -100)));
    CHECK(FromLand(m.Pixel(124, -100)) < 8);
  }
  SUBCASE("the fill shows inside the polygon and the land inside the hole") {
    for (auto [x, y] : {std::pair{-100.0, 60.0}, {-20.0, -20.0}, {-60.0, 55.0}, {-95.0, 20.0}}) {
      CAPTURE(x);
      CAPTURE(y);
      CHECK(Near(m.Pixel(x, y), 0xFF008000, 3));
    }
    for (auto [x, y] : {std::pair{-60.0, 20.0}, {-75.0, 5.0}, {-45.0, 35.0}}) {
      CAPTURE(x);
      CAPTURE(y);
      CHECK(FromLand(m.Pixel(x, y)) < 8);
    }
    // Just outside the outer edge: land again.
    CHECK(FromLand(m.Pixel(-114, 20)) < 8);
  }
  SUBCASE("the image covers exactly the turned footprint") {
    // Turned about its centre (70, 0): 40 points wide, 80 high.
    const double s = m.image->scale();
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    // Within 20 points around the turned footprint and the unturned box.
    for (int y = static_cast<int>((kSize / 2 - 60) * s); y < (kSize / 2 + 60) * s; ++y) {
      for (int x = static_cast<int>((kSize / 2 + 10) * s); x < (kSize / 2 + 130) * s; ++x) {
        // Any trace of the image counts: its outer half pixel is blended with the clear edge.
        if (FromLand(m.image->rgbaAt(x, y)) <= 24) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    REQUIRE(x1 >= x0);
    // Within a point: the image's outermost texels sample up to half a texel (here half a
    // point) inside the footprint's edge.
    CHECK(std::abs(x0 - (kSize / 2 + 50) * s) <= s);
    CHECK(std::abs(x1 + 1 - (kSize / 2 + 90) * s) <= s);
    CHECK(std::abs(y0 - (kSize / 2 - 40) * s) <= s);
    CHECK(std::abs(y1 + 1 - (kSize / 2 + 40) * s) <= s);
    CHECK(Near(m.Pixel(70, 30), 0xFFFF00FF, 3));
    CHECK(Near(m.Pixel(70, -30), 0xFFFF00FF, 3));
    // The parts of the box that the turn uncovers show the land.
    CHECK(FromLand(m.Pixel(40, 0)) < 8);
    CHECK(FromLand(m.Pixel(100, 0)) < 8);
  }
}

TEST_CASE("A geodesic line is drawn through its great-circle midpoint") {
  // The midpoint of (0°, -40°) and (40°, 40°) on the sphere: the normalised sum of the two unit
  // vectors.
  const auto unit = [](double lat, double lng) {
    const double a = lat * std::numbers::pi / 180, o = lng * std::numbers::pi / 180;
    return std::array<double, 3>{std::cos(a) * std::cos(o), std::cos(a) * std::sin(o),
                                 std::sin(a)};
  };
  const auto p = unit(0, -40), q = unit(40, 40);
  const double x = p[0] + q[0], y = p[1] + q[1], z = p[2] + q[2];
  const double midLat = std::atan2(z, std::hypot(x, y)) * 180 / std::numbers::pi;
  const double midLng = std::atan2(y, x) * 180 / std::numbers::pi;

  MarkupMap m(midLat, midLng, 6);
  auto polyline = KRVPolyline::polylineWithPath(
      KRVPath::pathWithVector({{0, -40}, {40, 40}}));
  polyline->setGeodesic(true);
  polyline->setStrokeColor(platform::Color{1, 0, 0, 1});
  polyline->setStrokeWidth(4);
  // Handed over as the map view will hand it.
  m.provider->setPolyline(polyline->points(), polyline->colorSpans(), polyline->strokeTexture(),
                          static_cast<float>(polyline->strokeWidth()), polyline->isTappable(),
                          KRVOverlayDrawPriority(polyline->zIndex()), 0);
  m.settle();
  // Down the column through the midpoint: the run of red pixels is centred on it.
  const auto [sx, sy] = m.Project(midLat, midLng);
  CHECK(sx == doctest::Approx(kSize / 2));
  const double s = m.image->scale();
  const int column = static_cast<int>(sx * s);
  int first = -1, last = -1;
  for (int row = 0; row < m.image->pixelHeight(); ++row) {
    if (Near(m.image->rgbaAt(column, row), 0xFFFF0000, 40)) {
      if (first < 0) first = row;
      last = row;
    }
  }
  REQUIRE(first >= 0);
  CHECK(last - first < 30);  // one crossing, a few pixels wide
  CHECK(std::abs((first + last + 1) / 2.0 - sy * s) <= 1.0);
}

TEST_CASE("Overlapping areas draw by z-index, then by age") {
  MarkupMap m(-5, -5, 14);
  // Red above (z-index 1) though older than blue (z-index 0); green, as new as can be at z-index
  // 0, above blue.
  m.provider->setPolygon(Rect(m, -60, -60, 20, 20), Fill(1, 0, 0), false,
                         krvcore::vector::kGeometryScaleModeFixed, KRVOverlayDrawPriority(1), 0);
  m.provider->setPolygon(Rect(m, -20, -20, 60, 60), Fill(0, 0, 1), false,
                         krvcore::vector::kGeometryScaleModeFixed, KRVOverlayDrawPriority(0), 0);
  m.provider->setPolygon(Rect(m, 40, 40, 100, 100), Fill(0, 1, 0), false,
                         krvcore::vector::kGeometryScaleModeFixed, KRVOverlayDrawPriority(0), 0);
  m.settle();
  CHECK(Near(m.Pixel(0, 0), 0xFFFF0000, 3));
  CHECK(Near(m.Pixel(50, 50), 0xFF00FF00, 3));
  CHECK(Near(m.Pixel(30, 30), 0xFF0000FF, 3));
}

TEST_CASE("Ground overlays draw the same after the user texture cache was emptied") {
  MarkupMap m(-5, -5, 14);
  const krvcore::model::WrappedRectangle2D bounds(
      krvcore::model::Rectangle2D(m.At(-60, 30), m.At(60, -30)));
  m.provider->setIcon(
      bounds,
      KRVIconDrawStyle::styleWithIcon(SolidColorImage(30, 15, 0, 128, 255), {0.5, 0.5}, 0, 0.5f),
      false, KRVOverlayDrawPriority(0), 0, "cleared");
  m.settle();
  const auto before = m.image;
  const auto instances = m.provider->behavior()->GetInstances();
  REQUIRE(instances.size() == 1);
  REQUIRE(instances[0]->entities().size() == 1);
  const auto sprite = instances[0]->entities()[0];
  // Half the opacity: half way between the land and the image's colour.
  CHECK(FromLand(m.Pixel(0, 0)) > 40);
  CHECK(FromLand(m.Pixel(0, 0)) < 160);

  m.map->mapView()->textureAtlasesContext()->user_texture_cache()->Clear();
  REQUIRE(platform::RunLoop::main()->runUntil(
      [&] { return instances[0]->entities().size() == 1 && instances[0]->entities()[0] != sprite; },
      10));
  platform::RunLoop::main()->runUntilIdle();
  m.capture();
  int differing = 0;
  for (int y = 0; y < before->pixelHeight(); ++y) {
    for (int x = 0; x < before->pixelWidth(); ++x) {
      if (before->rgbaAt(x, y) != m.image->rgbaAt(x, y)) ++differing;
    }
  }
  CHECK(differing == 0);
}

// Rings of 100,000 vertices and more: the fill and its outline are drawn in meshes 16-bit
// indices can draw, exactly where the shape is, and the half-transparent fill is blended once
// everywhere, so that no seam between the meshes shows.
TEST_CASE("Polygons of 100,000 vertices fill inside their outline and nowhere else") {
  struct Case {
    const char* what;
    // The outline's distance from the view's centre, in points, by direction.
    std::function<double(double)> outer;
    int outerVertices;
    // The hole's radius about the centre (0: none) and its vertex count.
    double hole;
    int holeVertices;
  };
  const Case cases[] = {
      {"a circle", [](double) { return 100.0; }, 100000, 0, 0},
      {"a wavy coast round a round lake",
       [](double a) { return 95 * (1 + 0.12 * std::sin(5 * a) + 0.01 * std::sin(37 * a)); },
       120000, 30, 20000},
  };
  // Screen offsets in points from the centre of the map, to its world points.
  const auto ring = [](const MarkupMap& m, const std::function<double(double)>& radius, int n,
                       bool clockwise) {
    std::vector<Point2D> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
      const double a = (clockwise ? -2 : 2) * std::numbers::pi * i / n;
      points.push_back(m.At(radius(a) * std::cos(a), radius(a) * std::sin(a)));
    }
    return points;
  };
  constexpr uint32_t kOutlineBlue = 0xFF0000FF;
  for (const Case& c : cases) {
    INFO(c.what);
    // A 100 km circle at zoom 7 is about 82 points across: these shapes are country-sized.
    MarkupMap m(-5, -5, 7);
    std::vector<std::vector<Point2D>> holes;
    if (c.hole > 0) holes.push_back(ring(m, [&](double) { return c.hole; }, c.holeVertices, true));
    const auto polygon =
        KRVPolygon2D::polygonForPoints(ring(m, c.outer, c.outerVertices, false), holes);
    // Half-transparent green inside a 2-point blue outline.
    const auto style = KRVPolygonDrawStyle::styleWithFillColor(
        KRVMakeColor({0, 1, 0, 0.5}),
        KRVPolylineDrawStyle::styleWithStrokeWidth(2, KRVMakeColor({0, 0, 1, 1}), 0));
    m.provider->setPolygon(polygon, style, false, krvcore::vector::kGeometryScaleModeFixed,
                           KRVOverlayDrawPriority(0), 0);
    m.settle();

    // Half way between the land and green, the same in every pixel well inside; the land in
    // every pixel well outside.
    const double s = m.image->scale();
    const uint32_t inside = m.Pixel(c.hole + 20, 0);
    CAPTURE(inside);
    CHECK(Near(inside, 0xFF000000u | (0xF1 / 2) << 16 | ((0xEE + 0xFF) / 2) << 8 | 0xE6 / 2, 3));
    int insideCount = 0, outsideCount = 0, wrongInside = 0, wrongOutside = 0;
    for (int y = 0; y < m.image->pixelHeight(); ++y) {
      for (int x = 0; x < m.image->pixelWidth(); ++x) {
        const double dx = (x + 0.5) / s - kSize / 2, dy = (y + 0.5) / s - kSize / 2;
        const double r = std::hypot(dx, dy);
        // Screen y grows south: the direction of the ring's point at this pixel.
        const double edge = c.outer(std::atan2(dy, dx));
        const uint32_t pixel = m.image->rgbaAt(x, y);
        // 5 points along the ray keep at least 3.5 points off the steepest slope of the coast,
        // clear of the outline and its antialiasing.
        if (r < edge - 5 && r > c.hole + 5) {
          ++insideCount;
          if (!Near(pixel, 0xFF000000u | (inside >> 8), 2)) ++wrongInside;
        } else if (r > edge + 5 || r < c.hole - 5) {
          ++outsideCount;
          if (FromLand(pixel) >= 8) ++wrongOutside;
        }
      }
    }
    CHECK(insideCount > 10000 * s * s);
    CHECK(outsideCount > 10000 * s * s);
    CHECK(wrongInside == 0);
    CHECK(wrongOutside == 0);

    // The outline crosses every ray from the centre, round the outer ring and round the hole.
    for (int k = 0; k < 24; ++k) {
      const double a = 2 * std::numbers::pi * k / 24;
      for (double radius : {c.outer(a), c.hole}) {
        if (radius == 0) continue;
        CAPTURE(k);
        CAPTURE(radius);
        bool blue = false;
        for (double t = radius - 2; t <= radius + 2; t += 0.25) {
          blue = blue || Near(m.Pixel(t * std::cos(a), t * std::sin(a)), kOutlineBlue, 40);
        }
        CHECK(blue);
      }
    }
  }
}

}  // namespace markup_end_to_end_cases
