// The points layer over a map frame: 1,000 point symbols of the twelve sprites, scattered over
// an 800 x 600 point view at scale 2 of the demo's tiles (47°N, 5°E, zoom 5, made once by the
// demo's tile maker from the real geodata). Timed, each frame against the same frame without
// points, the camera step made before each frame:
// - the frame after a zoom step: the points' entities are rebuilt (one shared shader state, a
//   quad per sprite type) and placed;
// - the frame after a pan at one zoom: the entities are only placed.
// A frame is the renderer's whole step: its behaviours, then drawing into an offscreen
// framebuffer, finished. Prints medians and ratios.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/demo_view_scene.h"
#include "bench/label_bench_setup.h"
#include "labels/texture_atlases_context.h"
#include "mapview/graph_resource_cache.h"
#include "mapview/points_behavior.h"
#include "model/indoor_id.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/gles.h"
#include "renderer/entity_renderer.h"
#include "renderer/resource_finder.h"
#include "renderer/vector_map_passes.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"
#include "tiles/vector_tile_test_support.h"
#include "tools/tile_maker/geodata.h"
#include "tools/tile_maker/vector_tile_maker.h"
#include "vector/camera.h"
#include "vector/gl_uwf_vector_tile.h"
#include "vector/label_source.h"
#include "vector/sprite_atlas_tables.h"
#include "vector/vector_map_resources.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::model::Point2D;

using bench::kDemoFirstX;
using bench::kDemoFirstY;
using bench::kDemoHeightPoints;
using bench::kDemoLastX;
using bench::kDemoLastY;
using bench::kDemoLatitude;
using bench::kDemoLongitude;
using bench::kDemoScale;
using bench::kDemoWidthPoints;
using bench::kDemoZoom;
constexpr int kPoints = 1000;
constexpr int kRuns = 31;

using bench::MedianMilliseconds;

std::shared_ptr<KRVGLUWFVectorTile> MakeTile(const tile_maker::VectorTileMaker& maker, int x, int y,
                                             const KRVGLUWFVectorTile::LabelSourceRef& labels,
                                             const std::shared_ptr<KRVGLTileResources>& resources) {
  auto message = maker.Make(kDemoZoom, x, y);
  if (!message) return nullptr;
  return bench::BuildDemoTile(
      KRVVectorTile::unpackedWithTileCoords(vector_tile_test::Coords(kDemoZoom, x, y), nullptr,
                                            vector_tile_test::Record(*message), false, 0,
                                            KRVTileTypeBase(), 1000),
      labels, resources);
}

}  // namespace

int main() {
  const tile_maker::VectorTileMaker maker(std::make_shared<const tile_maker::Geodata>(
      tile_maker::Geodata::Load(KRV_BENCH_NODE_MODULES)));
  const auto context = bench::MakeCurrentGLContext();
  if (!context) return 1;
  const auto mainLoop = platform::RunLoop::main();
  auto finder = std::make_shared<krvcore::renderer::ios::IOSResourceFinder>(
      platform::Bundle::bundleWithPath(KRV_BENCH_RESOURCES_DIR));
  auto shared = std::make_shared<KRVVectorMapSharedResources>(finder);
  auto resources = std::make_shared<KRVGLTileResources>(
      shared, std::make_shared<KRVVectorMapResources>(context, mainLoop));
  const auto labels = MakeReffed<krvcore::vector::LabelSource>("base");
  std::vector<std::shared_ptr<KRVGLUWFVectorTile>> tiles;
  for (int y = kDemoFirstY; y <= kDemoLastY; ++y) {
    for (int x = kDemoFirstX; x <= kDemoLastX; ++x) {
      tiles.push_back(MakeTile(maker, x, y, labels, resources));
      if (!tiles.back()) return 1;
    }
  }
  mainLoop->runUntilIdle();

  // The map's sprite sheet at the view's scale, in the view's icon cache.
  auto atlases = MakeReffed<krvcore::vector::TextureAtlasesContext>(mainLoop, kDemoScale);
  atlases->icon_texture_cache()->AddIconsFromAtlas(KRVGraphResourceCache::makeAtlas(
      "KRVSprites", krvcore::vector::kKRVSpritesTextureAtlas_2x, *finder));

  // The view's camera and the map's bins over an offscreen framebuffer, the tiles placed as the
  // tile updater places them.
  const int width = static_cast<int>(kDemoWidthPoints * kDemoScale);
  const int height = static_cast<int>(kDemoHeightPoints * kDemoScale);
  auto target = bench::OffscreenTarget(width, height, kDemoScale);
  if (!target->UsingRef()) {
    std::fprintf(stderr, "the offscreen framebuffer is incomplete\n");
    return 1;
  }
  const Point2D centre = Point2D::MakeWithLatLong(kDemoLatitude, kDemoLongitude);
  bench::DemoViewScene scene(target, krvcore::vector::CameraPosition(centre, kDemoZoom, 0, 0, 0),
                             tiles, resources, kDemoZoom);
  krvcore::renderer::EntityRenderer& renderer = scene.renderer();
  const auto& camera = scene.camera();
  renderer.Draw(true);

  // The points, scattered over the middle 80 % of the view, every type in turn.
  std::mt19937 random(67);
  std::uniform_real_distribution<double> across(-0.4 * kDemoWidthPoints, 0.4 * kDemoWidthPoints);
  std::uniform_real_distribution<double> down(-0.4 * kDemoHeightPoints, 0.4 * kDemoHeightPoints);
  const double unitsPerPoint = 1073741824.0 / (256 * (1 << kDemoZoom));
  std::vector<krvcore::vector::ColoredPoint> points;
  for (int i = 0; i < kPoints; ++i) {
    const Point2D p{static_cast<int32_t>(centre.x + across(random) * unitsPerPoint),
                    static_cast<int32_t>(centre.y + down(random) * unitsPerPoint)};
    const KRVCoordinate c = p.coordinate();
    points.push_back({c.latitude, c.longitude, static_cast<uint32_t>(1 + i % 12)});
  }

  // Each frame follows one camera step: between two zooms, or between two targets a few points
  // apart at one zoom.
  int step = 0;
  auto zoomStep = [&] {
    camera->SetCameraPosition({centre, ++step % 2 == 0 ? kDemoZoom : kDemoZoom + 0.25f, 0, 0, 0});
  };
  auto panStep = [&] {
    const Point2D offset{static_cast<int32_t>((++step % 2) * 5 * unitsPerPoint), 0};
    camera->SetCameraPosition({centre + offset, kDemoZoom, 0, 0, 0});
  };
  auto frame = [&] {
    renderer.Draw(true);
    glFinish();
  };
  const double zoomFrameBaseMs = MedianMilliseconds(kRuns, zoomStep, frame);
  const double panFrameBaseMs = MedianMilliseconds(kRuns, panStep, frame);

  auto behavior = MakeReffed<PointsBehavior>(krvcore::renderer::KRVVectorMap::kPassIDPoints, camera,
                                             shared->premultipliedAlphaBlend(), points, atlases);
  renderer.AddBehavior(behavior);
  zoomStep();
  frame();
  if (behavior->entities().size() != static_cast<size_t>(kPoints)) {
    std::fprintf(stderr, "%zu of %d points have a sprite\n", behavior->entities().size(), kPoints);
    return 1;
  }
  const double zoomFrameMs = MedianMilliseconds(kRuns, zoomStep, frame);
  const double panFrameMs = MedianMilliseconds(kRuns, panStep, frame);
  const GLenum error = glGetError();

  std::printf(
      "%d points of the twelve sprites over the demo's view (zoom %d at 47N 5E, %dx%d points at "
      "scale %.0f, %zu tiles), %d runs each, medians:\n",
      kPoints, kDemoZoom, kDemoWidthPoints, kDemoHeightPoints, kDemoScale, tiles.size(), kRuns);
  std::printf("the frame after a zoom step (points rebuilt and placed): %8.2f ms\n", zoomFrameMs);
  std::printf("  baseline, the same frame without points:               %8.2f ms  ratio %.2f\n",
              zoomFrameBaseMs, zoomFrameMs / zoomFrameBaseMs);
  std::printf("the frame after a pan (points placed only):              %8.2f ms\n", panFrameMs);
  std::printf("  baseline, the same frame without points:               %8.2f ms  ratio %.2f\n",
              panFrameBaseMs, panFrameMs / panFrameBaseMs);
  if (error != GL_NO_ERROR) std::printf("GL error 0x%x after drawing\n", error);
  renderer.RemoveBehavior(behavior);
  renderer.Draw(true);
  tiles.clear();
  target->UsingUnref();
  mainLoop->runUntilIdle();
  return error == GL_NO_ERROR ? 0 : 1;
}
