// A satellite map over the real service graph and tile services, fed by the local BRAID server:
// the tiles it asks for on the wire, and the pixels Mesa draws from them.

#include <doctest/doctest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "mapview/graph_map_view_services.h"
#include "mapview/map_view.h"
#include "mapview/tiles_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "platform/animation/display_link.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/transaction.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "platform/ui/window.h"
#include "proto/pb_mutable_array.h"
#include "renderer/display_link.h"
#include "services/services_graph_test_support.h"
#include "tileservice/map_tile_service.h"
#include "tileservice/map_tile_test_server.h"

namespace {

using WireKey = tileservice_test::MapTileTestServer::WireKey;

// Opaque colours every texture format keeps exactly.
constexpr uint8_t kPalette[][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},    {255, 255, 0},
                                   {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};

platform::Data SolidPNG(const uint8_t rgb[3]) {
  constexpr int kSize = 8;
  std::vector<uint8_t> pixels;
  for (int i = 0; i < kSize * kSize; ++i)
    pixels.insert(pixels.end(), {rgb[2], rgb[1], rgb[0], 255});
  auto image = platform::Image::withPixels(kSize, kSize, platform::PixelFormat::ARGB32Premultiplied,
                                           std::move(pixels));
  return *platform::EncodePNG(*image);
}

// The first pixel of a PNG as 0xRRGGBBAA, decoded with libpng itself.
uint32_t FirstPixelByLibpng(const platform::Data& png) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  REQUIRE(png_image_begin_read_from_memory(&image, png.bytes(), png.size()) != 0);
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  REQUIRE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0);
  return (uint32_t{rgba[0]} << 24) | (uint32_t{rgba[1]} << 16) | (uint32_t{rgba[2]} << 8) |
         uint32_t{rgba[3]};
}

// Client parameters whose zoom tables are one to one for satellite tiles everywhere.
std::string ParametersWithSatelliteZooms(const std::string& bytes) {
  auto request = KRVx_PXHClientParametersRequestProto::parseFromData(
      platform::Data::fromString(bytes), static_cast<const KRVx_PBExtensionRegistry*>(nullptr));
  auto reply = services_test::ClientParametersReply(services_test::AskedTypes(*request), true);
  auto regions = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  // The whole world: one region at zoom 0, the root of the zoom tables' tree.
  {
    auto region = KRVx_PXHQleTileProto::message();
    region->setZoomLevel(0);
    region->setTileIndexX(0);
    region->setTileIndexY(0);
    auto flags = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeInt32);
    flags->addInt32(static_cast<int32_t>(KRVTileTypeSatellite()->tileFlags()));
    region->setTileFlagsArray(flags);
    regions->addObject(region);
  }
  auto mapping = KRVx_PXHRegionalZoomMappingProto::message();
  mapping->setMinActiveCameraZoom(0);
  mapping->setMaxCameraZoom(21);
  mapping->setNumTileZoomsPerCameraZoom(1);
  mapping->setRegionArray(regions);
  auto progression = KRVx_PXHTileZoomProgressionProto::message();
  auto mappings = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  mappings->addObject(mapping);
  progression->setZoomMappingArray(mappings);
  for (const auto& object : reply->parameterGroupArray()->objects()) {
    auto group = std::static_pointer_cast<KRVx_PXHParameterGroupProto>(object);
    if (group->type() == 5) group->setTileZoomProgression(progression);
  }
  return reply->data().toString();
}

}  // namespace

TEST_CASE("A satellite map asks the local server for exactly its visible tiles and draws them") {
  services_testing::GraphFixture f;
  KRVMapViewServices::setSharedServicesBuilder(nullptr);
  f.server.server.setMessageHandler(75, ParametersWithSatelliteZooms);
  tileservice_test::MapTileTestServer tileServer;
  tileServer.install(f.server.server);
  // Every tile of the wire zooms 1 to 6 has a colour of its own place. The map may ask for any
  // of them (the finest for imagery sharper than the camera's zoom): a tile the server left out
  // would not be dead but asked again, and the map would never be whole.
  std::map<WireKey, platform::Data> sent;
  for (int32_t z = 1; z <= 6; ++z) {
    for (int32_t x = 0; x < (1 << z); ++x) {
      for (int32_t y = 0; y < (1 << z); ++y) {
        const WireKey key(z, x, y);
        sent[key] = SolidPNG(kPalette[(x + 2 * y + z) % 7]);
        tileServer.setTile(key, sent[key]);
      }
    }
  }

  auto window = platform::Window::create({0, 0, 64, 48});
  window->makeKeyAndVisible();
  auto map =
      KRVMapView::mapWithFrame({0, 0, 64, 48}, KRVCameraPosition::cameraWithLatitude(10, 20, 3.5f));
  REQUIRE(map);
  auto services = std::dynamic_pointer_cast<KRVGraphMapViewServices>(map->services());
  REQUIRE(services);
  REQUIRE(platform::RunLoop::main()->runUntil(
      [&] {
        auto source = services->zoomTableSource();
        return source && source->zoomTableQuadTree() != nullptr;
      },
      20));
  window->addSubview(map);
  map->layoutIfNeeded();
  platform::Transaction::flush();
  map->setMapType(kKRVTypeSatellite);
  auto tiles =
      std::static_pointer_cast<KRVTilesEntityProvider>(map->mapView()->tilesEntityProvider());
  REQUIRE(tiles);
  REQUIRE(tiles->tileProviders().size() == 1);
  auto service = tiles->tileProviders().front()->tileService();
  CHECK(service->serverTileType() == KRVTileTypeSatellite());
  const int32_t shift = static_cast<KRVMapTileService&>(*service).zoomShift();

  auto graph = KRVServices::sharedServicesIfActive();
  auto frame = [&] {
    f.time.advanceMillis(1000.0 / 60);
    platform::Transaction::flush();
    platform::LayerAnimator::shared().tick();
    graph->displayLink()->displayLink()->tick();
    platform::RunLoop::main()->runUntilIdle();
  };
  auto states = [&] { return tiles->tileUpdaterBehavior()->provider_states(); };
  // Every coordinate the map showed or wanted in any frame, as it goes on the wire. A loaded
  // ancestor standing in for a missing tile is shown too, but it came with the prefetches, and
  // whether it stands in at all depends on which answer arrives first.
  std::set<WireKey> expected;
  auto shownAndWanted = [&] {
    auto note = [&](const KRVTileCoords& c) { expected.insert({c.zoom() + shift, c.x(), c.y()}); };
    const auto& fallbacks = states().front()->fallbackTiles();
    for (const auto& tile : states().front()->visibleTiles()) {
      if (fallbacks && std::find(fallbacks->begin(), fallbacks->end(), tile) != fallbacks->end()) {
        continue;
      }
      note(*tile->coords());
    }
    for (const auto& c : states().front()->missingTileCoordinates()) note(*c);
  };
  auto frameAndNote = [&] {
    frame();
    if (tiles->tileUpdaterBehavior()) shownAndWanted();
  };
  frameAndNote();
  REQUIRE(tiles->tileUpdaterBehavior());
  const bool allThere = platform::RunLoop::main()->runUntil(
      [&] {
        frameAndNote();
        return tiles->lastTileUpdateHadAllTiles() && !states().front()->visibleTiles().empty();
      },
      30);
  REQUIRE(allThere);
  const auto& visible = states().front()->visibleTiles();

  // On the wire: exactly the visible tiles, one zoom finer; prefetches of ancestors travel apart.
  std::set<WireKey> asked;
  for (const auto& batch : tileServer.batches()) {
    if (batch.fetchType == 12) continue;
    for (const auto& t : batch.tiles) asked.insert(t.key);
  }
  CHECK(shift == 1);
  CHECK(asked == expected);

  // Every pixel of a grid over the view has the colour of the PNG of the tile under it.
  frame();
  auto drawn = map->mapView()->drawable()->lastPresentedFrame();
  REQUIRE(drawn);
  auto camera = map->mapView()->viewCameraCopy();
  std::set<std::string> tilesSampled;
  for (double y = 2; y < 47; y += 3) {
    for (double x = 2; x < 63; x += 3) {
      bool onGround = false;
      const auto ground = camera->GetGroundPlaneCoordinatesPt({x, y}, &onGround);
      REQUIRE(onGround);
      for (const auto& tile : visible) {
        const auto c = tile->coords();
        const auto bounds = c->bound2D();
        // Away from the tile's edges, where filtering may blend neighbours.
        const int32_t margin = bounds.width() / 32;
        if (ground.x < bounds.low().x + margin || ground.x > bounds.high().x - margin ||
            ground.y < bounds.low().y + margin || ground.y > bounds.high().y - margin) {
          continue;
        }
        CAPTURE(c->stringValue());
        CHECK(drawn->rgbaAt(static_cast<int>(x * drawn->scale()),
                            static_cast<int>(y * drawn->scale())) ==
              FirstPixelByLibpng(sent.at({c->zoom() + shift, c->x(), c->y()})));
        tilesSampled.insert(c->stringValue());
      }
    }
  }
  CHECK(tilesSampled.size() == visible.size());

  map->removeFromSuperview();
  platform::Transaction::flush();
  platform::RunLoop::main()->runUntilIdle();
}
