// An application URL tile layer over a normal map of the real service graph: the layer's tiles
// come from the map server's tile layer route, on the same loopback listener as its map tiles, through the layer's custom tile
// service and an overlay image tile provider, and are drawn over the served island.

#include <doctest/doctest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "mapview/gl_view_snapshot.h"
#include "mapview/map_view.h"
#include "mapview/tiles_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "overlays/custom_tile_service.h"
#include "overlays/overlay.h"
#include "overlays/png_test_support.h"
#include "overlays/url_tile_layer.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/window.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tiles/tile_coordinate_generator_multi_zoom.h"
#include "tools/map_server/tile_layer_route.h"
#include "tools/tile_maker/tile_maker_test_support.h"
#include "vector/gl_image_tile_provider.h"

namespace {

constexpr int kLayerBorderLongitude = 3;
constexpr double kLayerSize = 320;
constexpr int kLayerZoom = 4;
constexpr double kTilePoints = 256;

// The served pixel laid over the map's pixel (both 0xRRGGBBAA).
uint32_t Over(uint32_t src, uint32_t dst) {
  const double a = (src & 0xFF) / 255.0;
  uint32_t out = 0xFF;
  for (int shift : {8, 16, 24}) {
    const double s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::lround(s * a + d * (1 - a))) << shift;
  }
  return out;
}

bool Close(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {8, 16, 24}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance) {
      return false;
    }
  }
  return true;
}

// Web-Mercator: the longitude and latitude of a point of the world at zoom z, in points.
std::pair<double, double> LatLngOfWorldPoint(double x, double y, int zoom) {
  const double world = kTilePoints * std::exp2(zoom);
  const double lng = x / world * 360 - 180;
  const double lat = std::atan(std::sinh(M_PI * (1 - 2 * y / world))) * 180 / M_PI;
  return {lat, lng};
}

// Inside the island, away from its coast, its border and its city.
bool OverIsland(double lat, double lng) {
  return std::abs(lat) < 8 && std::abs(lng) < 8 && std::abs(lng - kLayerBorderLongitude) > 1 &&
         (std::abs(lat - 5) > 2.5 || std::abs(lng - 5) > 2.5);
}

}  // namespace

TEST_CASE("A URL tile layer's tiles are drawn over the map at their places") {
  end_to_end::MapServerGraph graph{tile_maker::Island(kLayerBorderLongitude)};
  graph.startWithActiveStyles();

  auto window = platform::Window::create({0, 0, kLayerSize, kLayerSize});
  auto map = KRVMapView::mapWithFrame({0, 0, kLayerSize, kLayerSize},
                                      KRVCameraPosition::cameraWithLatitude(0, 0, kLayerZoom));
  REQUIRE(map);
  auto delegate = std::make_shared<end_to_end::ReadyDelegate>();
  map->setDelegate(delegate);
  map->setMapType(kKRVTypeNormal);
  map->mapView()->setLabelingEnabled(false);
  window->addSubview(map);
  window->makeKeyAndVisible();
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return delegate->ready; }, 60));
  const auto before = KRVImageFromSelfSnapshot(*map->mapView());
  REQUIRE(before);
  const double scale = before->scale();

  // The layer and what the map would build for it.
  std::mutex askedMutex;
  std::set<uint32_t> askedZooms;
  auto layer = KRVURLTileLayer::tileLayerWithURLConstructor(
      [&](uint32_t x, uint32_t y, uint32_t zoom) {
        std::lock_guard lock(askedMutex);
        askedZooms.insert(zoom);
        return platform::URL::fromString(map_server::TileLayerURL(graph.server, zoom, x, y));
      });
  REQUIRE(map->currentTileServiceRegistry());
  auto service = KRVCustomTileServiceWithLayer(*map->currentTileServiceRegistry(), layer);
  auto generator = KRVMultiZoomGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  generator->setMaxTileEdgeLength(static_cast<uint64_t>(layer->tileSize() * 1.3));
  auto provider = KRVGLTileProvider::overlayImageTileProviderWithTileService(
      service, generator, map->services()->tileRequestCoordinator(),
      KRVOverlayDrawPriority(layer->zIndex()), false);
  layer->setTileProvider(provider);
  auto tilesProvider =
      std::dynamic_pointer_cast<KRVTilesEntityProvider>(map->mapView()->tilesEntityProvider());
  REQUIRE(tilesProvider);
  tilesProvider->addOverlayTileProvider(provider);

  // The tiles' zoom: the first from the camera's on at which a tile's edge on screen, in pixels,
  // is no longer than 1.3 times the layer's tile size (at a screen scale of 2, one zoom finer).
  int tileZoom = kLayerZoom;
  while (kTilePoints * scale * std::exp2(kLayerZoom - tileZoom) > layer->tileSize() * 1.3)
    ++tileZoom;
  // A tile's edge in points at the camera's zoom.
  const double tilePoints = kTilePoints * std::exp2(kLayerZoom - tileZoom);

  // The visible tiles of the camera at 0°, 0°: the screen's centre is the world's centre.
  struct Sample {
    int px, py;        // screen pixel
    uint32_t expected;
  };
  std::vector<Sample> samples;
  const double world = kTilePoints * std::exp2(kLayerZoom);
  const double left = world / 2 - kLayerSize / 2, top = world / 2 - kLayerSize / 2;
  const int first = static_cast<int>(std::floor(left / tilePoints));
  const int last = static_cast<int>(std::floor((left + kLayerSize - 1) / tilePoints));
  for (int ty = first; ty <= last; ++ty) {
    for (int tx = first; tx <= last; ++tx) {
      int width = 0;
      const auto served = overlay_testing::DecodeWithLibpng(
          map_server::TileLayerTilePNG(tileZoom, tx, ty), &width);
      REQUIRE(width == kTilePoints);
      // The tile's screen rectangle, and its texels' centres every 3 texels.
      const double x0 = tx * tilePoints - left, y0 = ty * tilePoints - top;
      const double texel = tilePoints / width;
      for (int v = 1; v < width; v += 3) {
        for (int u = 1; u < width; u += 3) {
          const double sx = x0 + (u + 0.5) * texel, sy = y0 + (v + 0.5) * texel;
          if (sx < 0 || sy < 0 || sx >= kLayerSize || sy >= kLayerSize) continue;
          const auto [lat, lng] = LatLngOfWorldPoint(left + sx, top + sy, kLayerZoom);
          if (!OverIsland(lat, lng)) continue;
          const int px = static_cast<int>(sx * scale), py = static_cast<int>(sy * scale);
          samples.push_back({px, py, Over(served[static_cast<size_t>(v * width + u)],
                                           before->rgbaAt(px, py))});
        }
      }
    }
  }
  REQUIRE(samples.size() > 1000);

  // Until every sample shows the served tile over the map (a minute at most).
  size_t mismatches = samples.size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (mismatches > 0 && std::chrono::steady_clock::now() < deadline) {
    platform::RunLoop::main()->runUntil([] { return false; }, 0.2);
    const auto after = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(after);
    mismatches = 0;
    for (const Sample& s : samples) {
      if (!Close(after->rgbaAt(s.px, s.py), s.expected, 2)) ++mismatches;
    }
  }
  CHECK(mismatches == 0);
  CHECK(graph.maps.tileLayerRoute().requestCount() >= 4);
  {
    std::lock_guard lock(askedMutex);
    CHECK(askedZooms == std::set<uint32_t>{static_cast<uint32_t>(tileZoom)});
  }
  tilesProvider->removeOverlayTileProvider(provider);
  map->removeFromSuperview();
  platform::RunLoop::main()->runUntilIdle();
}
