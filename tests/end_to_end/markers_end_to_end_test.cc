// Markers on a map view over the real service graph, fed on loopback by the demo's map server:
// the tinted default marker, a PNG with alpha and alignment insets and a view marker, each with
// its anchor where the Web-Mercator formulas written out here put its coordinate; the tint's
// pixels by the W3C compositing formulas; and the drawing order of overlapping markers.

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "mapview/gl_view_snapshot.h"
#include "mapview/map_view.h"
#include "overlays/marker.h"
#include "overlays/marker_test_support.h"
#include "overlays/offscreen_entities_host_view.h"
#include "overlays/stickers_entity_provider.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image_codec.h"
#include "platform/ui/window.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_maker_test_support.h"
#include "tests/end_to_end/pixel_boxes.h"

namespace markers_end_to_end_cases {

namespace {

using krv_testing::Box;
using krv_testing::BoxOf;

// Plain land of the island, away from its border, coast and city.
constexpr double kLatitude = -5;
constexpr double kLongitude = -5;
constexpr double kZoom = 17;
constexpr double kMarkersSize = 320;

double WorldX(double lng) { return (lng + 180) / 360 * 256 * std::exp2(kZoom); }
double WorldY(double lat) {
  const double phi = lat * std::numbers::pi / 180;
  return (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * 256 * std::exp2(kZoom);
}
double Latitude(double worldY) {
  const double n = std::numbers::pi * (1 - 2 * worldY / (256 * std::exp2(kZoom)));
  return std::atan(std::sinh(n)) * 180 / std::numbers::pi;
}
// The coordinate dx, dy points from the centre of the north-up map, and back to screen points.
KRVCoordinate At(double dx, double dy) {
  return {Latitude(WorldY(kLatitude) + dy), kLongitude + dx / (256 * std::exp2(kZoom)) * 360};
}
platform::Point Project(KRVCoordinate c) {
  return {WorldX(c.longitude) - WorldX(kLongitude) + kMarkersSize / 2,
          WorldY(c.latitude) - WorldY(kLatitude) + kMarkersSize / 2};
}

// The anchor of a box whose bottom centre lies on the coordinate, in pixels.
void CheckBottomCentre(const Box& box, platform::Point at, double scale) {
  REQUIRE_FALSE(box.empty());
  CHECK(std::abs((box.x0 + box.x1 + 1) / 2.0 - at.x * scale) <= 1.0);
  CHECK(std::abs((box.y1 + 1) - at.y * scale) <= 1.0);
}

// A PNG, read back, of `inset` transparent pixels around an opaque blue body and a
// half-transparent red stripe at its top, with alignment insets naming the body.
std::shared_ptr<platform::Image> InsetPng() {
  const int w = 24, h = 32;
  std::vector<uint8_t> bytes(w * h * 4, 0);
  for (int y = 2; y < 26; ++y) {
    for (int x = 4; x < 20; ++x) {
      const uint32_t argb = y < 4 ? 0x80800000u : 0xFF0000FFu;
      std::memcpy(&bytes[(y * w + x) * 4], &argb, 4);
    }
  }
  auto drawn = platform::Image::withPixels(w, h, platform::PixelFormat::ARGB32Premultiplied,
                                           std::move(bytes));
  const auto png = platform::EncodePNG(*drawn);
  REQUIRE(png);
  auto decoded = platform::DecodeImage(*png);
  REQUIRE(decoded);
  return decoded->withAlignmentRectInsets({2, 4, 6, 4});
}

struct MarkersMap {
  MarkersMap() {
    graph.startWithActiveStyles();
    map = KRVMapView::mapWithFrame(
        {0, 0, kMarkersSize, kMarkersSize},
        KRVCameraPosition::cameraWithLatitude(kLatitude, kLongitude, kZoom));
    REQUIRE(map);
    map->setDelegate(delegate);
    map->mapView()->setLabelingEnabled(false);
    handler->stickers = stickers;
    map->setOverlayHandler(handler);
    map->addSubview(host);
    map->mapView()->addEntityProvider(host);
    map->mapView()->addEntityProvider(stickers);
    window->addSubview(map);
    window->makeKeyAndVisible();
  }
  ~MarkersMap() {
    map->mapView()->removeEntityProvider(stickers);
    map->mapView()->removeEntityProvider(host);
  }

  // Runs until the map is ready, then until every marker is drawn, and takes the frame.
  void settle(const std::vector<std::shared_ptr<KRVMarker>>& markers) {
    // The first frame waits for the served tiles; later ones (a turned camera) only for the
    // markers, which the checks read.
    delegate->ready = false;
    const bool ready = platform::RunLoop::main()->runUntil([&] { return delegate->ready; },
                                                           image ? 5 : 60);
    if (!image) REQUIRE(ready);
    auto& behavior = *stickers->behavior();
    REQUIRE(platform::RunLoop::main()->runUntil(
        [&] {
          for (const auto& marker : markers) {
            auto sticker = behavior.stickerForID(marker->overlayID());
            if (!sticker || !behavior.markerBin() ||
                !behavior.markerBin()->ContainsEntity(sticker)) {
              return false;
            }
            if (marker->iconView() && !sticker->capturedImage()) return false;
          }
          return true;
        },
        30));
    platform::RunLoop::main()->runUntilIdle();
    image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
  }
  void turn(double bearing) {
    map->setCamera(KRVCameraPosition::cameraWithLatitude(kLatitude, kLongitude, kZoom, bearing, 0));
  }

  end_to_end::MapServerGraph graph{tile_maker::Island(3)};
  std::shared_ptr<platform::Window> window =
      platform::Window::create({0, 0, kMarkersSize, kMarkersSize});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<end_to_end::ReadyDelegate> delegate =
      std::make_shared<end_to_end::ReadyDelegate>();
  std::shared_ptr<MarkerDrawingHandler> handler = std::make_shared<MarkerDrawingHandler>();
  std::shared_ptr<KRVOffscreenEntitiesHostView> host = KRVOffscreenEntitiesHostView::create();
  std::shared_ptr<KRVStickersEntityProvider> stickers =
      std::make_shared<KRVStickersEntityProvider>(host);
  std::shared_ptr<platform::Image> image;
};

}  // namespace

TEST_CASE_FIXTURE(MarkersMap, "Markers stand on their coordinates over the served map") {
  const platform::Color tint{0.15, 0.35, 0.95, 1};
  auto tinted = KRVMarker::markerWithPosition(At(-70, 20));
  tinted->setIcon(KRVMarker::markerImageWithColor(tint));
  tinted->setMap(map);
  auto png = KRVMarker::markerWithPosition(At(0, 20));
  png->setIcon(InsetPng());
  png->setMap(map);
  auto view = platform::View::create({0, 0, 20, 16});
  view->setBackgroundColor(platform::Color{0, 0.8, 0, 1});
  auto viewMarker = KRVMarker::markerWithPosition(At(70, 20));
  viewMarker->setIconView(view);
  viewMarker->setTracksViewChanges(false);
  viewMarker->setMap(map);
  settle({tinted, png, viewMarker});
  const double s = image->scale();

  // The PNG's opaque body is its inset rectangle: its bottom centre is the anchor.
  CheckBottomCentre(BoxOf(*image, Project(png->position()), static_cast<int>(40 * s), 0xFF0000FF, 8),
                    Project(png->position()), s);
  // The view fills its frame, anchored at its bottom centre.
  const Box green = BoxOf(*image, Project(viewMarker->position()), static_cast<int>(30 * s),
                          0xFF00CC00, 8);
  CheckBottomCentre(green, Project(viewMarker->position()), s);
  CHECK(std::abs(green.x1 - green.x0 + 1 - 20 * s) <= 1);
  CHECK(std::abs(green.y1 - green.y0 + 1 - 16 * s) <= 1);

  // The tinted default marker: wherever the default marker is opaque, the screen shows the
  // colour blend of the tint at the marker's luminosity.
  const auto marker = KRVMarker::defaultMarker();
  const auto icon = tinted->icon();
  REQUIRE(icon);
  const platform::Point at = Project(tinted->position());
  // The icon's top-left pixel on screen: the anchor is its bottom centre.
  const double left = at.x * s - icon->pixelWidth() / 2.0;
  const double top = at.y * s - icon->pixelHeight();
  auto backdropContext =
      platform::BitmapContext::createRGB(icon->pixelWidth(), icon->pixelHeight());
  backdropContext->drawImage(*marker, platform::Rect(0, 0, icon->pixelWidth(), icon->pixelHeight()));
  const auto backdrop = backdropContext->makeImage(icon->scale());
  int compared = 0, same = 0;
  for (int y = 2; y < icon->pixelHeight() - 2; ++y) {
    for (int x = 2; x < icon->pixelWidth() - 2; ++x) {
      // Only where the marker and its neighbours are opaque, so a pixel's placement within one
      // pixel cannot mix in the land.
      bool opaque = true;
      for (int j = -1; j <= 1 && opaque; ++j) {
        for (int i = -1; i <= 1 && opaque; ++i) {
          opaque = (backdrop->rgbaAt(x + i, y + j) & 0xFF) == 0xFF;
        }
      }
      if (!opaque) continue;
      const Rgb want = TintedMarkerColor(backdrop->rgbaAt(x, y), tint);
      const uint32_t drawn = image->rgbaAt(static_cast<int>(std::lround(left + x)),
                                           static_cast<int>(std::lround(top + y)));
      const double channels[3] = {want.r, want.g, want.b};
      bool close = true;
      for (int c = 0; c < 3; ++c) {
        const int got = static_cast<int>((drawn >> (24 - 8 * c)) & 0xFF);
        // Neighbouring pixels of the smooth shading may differ by a few levels.
        close = close && std::abs(got - channels[c] * 255) <= 12;
      }
      ++compared;
      same += close ? 1 : 0;
    }
  }
  CHECK(compared > 50);
  CHECK(same >= compared * 95 / 100);
}

TEST_CASE_FIXTURE(MarkersMap, "Overlapping markers draw by z-index, then lower on the screen on top") {
  auto north = KRVMarker::markerWithPosition(At(0, -5));
  north->setIcon(SolidImage(30, 30, 0xFFFF0000));
  north->setMap(map);
  auto south = KRVMarker::markerWithPosition(At(0, 5));
  south->setIcon(SolidImage(30, 30, 0xFF0000FF));
  south->setMap(map);
  settle({north, south});
  // The overlap lies 5 to 25 points above the centre on a north-up map, and below it at 180.
  CHECK(end_to_end::Near(image->rgbaAt(static_cast<int>(160 * image->scale()),
                                       static_cast<int>(145 * image->scale())),
                         0xFF0000FF, 4));
  turn(180);
  settle({north, south});
  CHECK(end_to_end::Near(image->rgbaAt(static_cast<int>(160 * image->scale()),
                                       static_cast<int>(145 * image->scale())),
                         0xFFFF0000, 4));
  auto high = KRVMarker::markerWithPosition(At(-5, 0));
  high->setIcon(SolidImage(30, 30, 0xFF00FF00));
  high->setZIndex(1);
  high->setMap(map);
  for (double bearing : {180.0, 0.0}) {
    CAPTURE(bearing);
    turn(bearing);
    settle({north, south, high});
    CHECK(end_to_end::Near(image->rgbaAt(static_cast<int>(160 * image->scale()),
                                         static_cast<int>(145 * image->scale())),
                           0xFF00FF00, 4));
  }
}

}  // namespace markers_end_to_end_cases
