// The demo's view redrawn from a warm cache: a normal map of western Europe (47°N, 5°E) at zoom 5,
// 800 x 600 points at scale 2, over the 25 tiles of zoom 5 around the camera, made once by the
// demo's tile maker from the real geodata. Timed, each against a baseline of the same run:
// - building: reading every tile's record and building its GL tile's groups as the base map's
//   provider does, against reading alone. The groups' vertex data upload their buffers as they
//   are made, so upload is inside building;
// - drawing: one frame of the tiles' entities through the map's bins into an offscreen
//   framebuffer, finished, against clearing and finishing the same framebuffer. The labels'
//   renderer is not part of it.
// Prints medians and ratios.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/demo_view_scene.h"
#include "bench/label_bench_setup.h"
#include "mapview/gl_tile_updater_behavior.h"
#include "mapview/vector_map_render_bins.h"
#include "model/indoor_id.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/gles.h"
#include "renderer/block_based_behavior.h"
#include "renderer/entity_renderer.h"
#include "renderer/fbo_render_target.h"
#include "renderer/gl_state.h"
#include "renderer/krvx_time.h"
#include "renderer/render_target.h"
#include "renderer/texture_state.h"
#include "renderer/resource_finder.h"
#include "renderer/vector_map_passes.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"
#include "tiles/vector_tile_test_support.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/geodata.h"
#include "tools/tile_maker/vector_tile_maker.h"
#include "vector/camera.h"
#include "vector/gl_uwf_vector_tile.h"
#include "vector/label_source.h"
#include "vector/vector_map_resources.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::renderer::GLState;

constexpr int kZoom = bench::kDemoZoom;
constexpr int kFirstX = bench::kDemoFirstX, kLastX = bench::kDemoLastX;
constexpr int kFirstY = bench::kDemoFirstY, kLastY = bench::kDemoLastY;
constexpr int kWidthPoints = bench::kDemoWidthPoints, kHeightPoints = bench::kDemoHeightPoints;
constexpr float kScale = bench::kDemoScale;
constexpr int kRuns = 21;

using bench::MedianMilliseconds;

// A record of the tile cache, with the coordinates it is read at.
struct CachedTile {
  std::shared_ptr<const KRVTileCoords> coords;
  platform::Data record;
};

std::shared_ptr<KRVVectorTile> Read(const CachedTile& cached) {
  return KRVVectorTile::unpackedWithTileCoords(cached.coords, nullptr, cached.record, false, 0,
                                               KRVTileTypeBase(), 1000);
}

std::shared_ptr<KRVGLUWFVectorTile> Build(const CachedTile& cached,
                                          const KRVGLUWFVectorTile::LabelSourceRef& labels,
                                          const std::shared_ptr<KRVGLTileResources>& resources) {
  return bench::BuildDemoTile(Read(cached), labels, resources);
}

// The share of a snapshot's pixels (B, G, R, A) within two levels of an ARGB colour in every
// channel.
double ShareOfColour(const std::vector<uint8_t>& bgra, uint32_t argb) {
  size_t near = 0;
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
    bool same = true;
    for (int c = 0; c < 3; ++c) {
      const int wanted = static_cast<int>((argb >> (8 * c)) & 0xFF);
      same = same && std::abs(bgra[i + c] - wanted) <= 2;
    }
    near += same ? 1 : 0;
  }
  return static_cast<double>(near) / static_cast<double>(bgra.size() / 4);
}

}  // namespace

int main() {
  // The warm cache.
  const tile_maker::VectorTileMaker maker(std::make_shared<const tile_maker::Geodata>(
      tile_maker::Geodata::Load(KRV_BENCH_NODE_MODULES)));
  std::vector<CachedTile> cache;
  size_t cacheBytes = 0;
  for (int y = kFirstY; y <= kLastY; ++y) {
    for (int x = kFirstX; x <= kLastX; ++x) {
      auto message = maker.Make(kZoom, x, y);
      if (!message) return 1;
      cache.push_back({vector_tile_test::Coords(kZoom, x, y), vector_tile_test::Record(*message)});
      cacheBytes += cache.back().record.size();
    }
  }

  const auto context = bench::MakeCurrentGLContext();
  if (!context) return 1;
  const auto mainLoop = platform::RunLoop::main();
  auto resources = std::make_shared<KRVGLTileResources>(
      std::make_shared<KRVVectorMapSharedResources>(
          std::make_shared<krvcore::renderer::ios::IOSResourceFinder>(
              platform::Bundle::bundleWithPath(KRV_BENCH_RESOURCES_DIR))),
      std::make_shared<KRVVectorMapResources>(context, mainLoop));

  // Building, against reading alone.
  const auto labels = MakeReffed<krvcore::vector::LabelSource>("base");
  std::vector<std::shared_ptr<KRVGLUWFVectorTile>> tiles;
  size_t features = 0;
  const double readMs = MedianMilliseconds(
      kRuns, [&] { features = 0; },
      [&] {
        for (const auto& cached : cache) {
          auto model = Read(cached);
          features += model ? model->features().size() : 0;
        }
      });
  const double buildMs = MedianMilliseconds(
      kRuns, [&] { tiles.clear(); },
      [&] {
        for (const auto& cached : cache) tiles.push_back(Build(cached, labels, resources));
      });
  for (const auto& tile : tiles) {
    if (!tile) return 1;
  }
  mainLoop->runUntilIdle();

  // The view's camera and the map's bins, the tiles placed as the tile updater places them.
  const int width = static_cast<int>(kWidthPoints * kScale);
  const int height = static_cast<int>(kHeightPoints * kScale);
  auto target = bench::OffscreenTarget(width, height, kScale);
  if (!target->UsingRef()) {
    std::fprintf(stderr, "the offscreen framebuffer is incomplete\n");
    return 1;
  }
  bench::DemoViewScene scene(
      target,
      krvcore::vector::CameraPosition(krvcore::model::Point2D::MakeWithLatLong(47, 5), kZoom, 0,
                                      0, 0),
      tiles, resources, kZoom);
  krvcore::renderer::EntityRenderer& renderer = scene.renderer();
  renderer.Draw(true);
  glFinish();
  // The frame shows the map: sea and land both cover a good part of it.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  target->SnapshotToMemory(pixels.data());
  const double water = ShareOfColour(pixels, tile_maker::kWaterColor);
  const double land = ShareOfColour(pixels, tile_maker::kLandColor);
  if (water < 0.05 || land < 0.05) {
    std::fprintf(stderr, "the frame does not show the map: %.1f%% sea, %.1f%% land\n",
                 100 * water, 100 * land);
    return 1;
  }

  // Drawing, against clearing.
  GLState* gl = context->glState();
  const double drawMs = MedianMilliseconds(
      kRuns, [] {},
      [&] {
        renderer.Draw(true);
        glFinish();
      });
  const double clearMs = MedianMilliseconds(
      kRuns, [] {},
      [&] {
        gl->BindFramebuffer(target->framebuffer());
        gl->ClearColor({1, 1, 1, 1});
        gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glFinish();
      });
  const GLenum error = glGetError();

  std::printf(
      "the demo's view (zoom %d at 47N 5E, %dx%d points at scale %.0f) from a warm cache of %zu "
      "tiles (%zu record bytes, %zu features), %d runs each, medians:\n",
      kZoom, kWidthPoints, kHeightPoints, kScale, cache.size(), cacheBytes, features, kRuns);
  std::printf("the frame: %.0f%% sea, %.0f%% land\n", 100 * water, 100 * land);
  std::printf("building (reading + groups, buffer uploads included):  %8.2f ms\n", buildMs);
  std::printf("  baseline, reading alone:                              %8.2f ms  ratio %.2f\n",
              readMs, buildMs / readMs);
  std::printf(
      "upload: not separable, the vertex data upload their buffers as the groups make them\n");
  std::printf("drawing one frame of the tiles' entities, finished:     %8.2f ms\n", drawMs);
  std::printf("  baseline, clearing and finishing the framebuffer:     %8.2f ms  ratio %.2f\n",
              clearMs, drawMs / clearMs);
  if (error != GL_NO_ERROR) std::printf("GL error 0x%x after drawing\n", error);
  tiles.clear();
  target->UsingUnref();
  mainLoop->runUntilIdle();
  return error == GL_NO_ERROR ? 0 : 1;
}
