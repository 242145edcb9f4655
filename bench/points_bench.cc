// The points layer over a map frame: 1,000 point symbols of the twelve sprites, scattered over
// an 800 x 600 point view at scale 2 of the demo's tiles (47°N, 5°E, zoom 5, made once by the
// demo's tile maker from the real geodata). Timed, each frame against the same frame without
// points, the camera step made before each frame:
// - the frame after a zoom step: the points' entities are rebuilt (one shared shader state, a
//   quad per sprite type) and placed;
// - the frame after a pan at one zoom: the entities are only placed.
// A frame is the renderer's whole step: its behaviours, then drawing into an offscreen
// framebuffer, finished. Timed in rounds that alternate with the frame without points
// (bench::CompareMilliseconds); prints medians and ratios.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/demo_map_frame.h"
#include "labels/texture_atlases_context.h"
#include "mapview/graph_resource_cache.h"
#include "mapview/points_behavior.h"
#include "platform/gl/gles.h"
#include "renderer/entity_renderer.h"
#include "renderer/vector_map_passes.h"
#include "vector/camera.h"
#include "vector/sprite_atlas_tables.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;

using bench::kDemoHeightPoints;
using bench::kDemoScale;
using bench::kDemoWidthPoints;
using bench::kDemoZoom;
constexpr int kPoints = 1000;
// Rounds alternate between the frame without and with the points; each side of a round is
// warmed, then timed.
constexpr int kRounds = 7;
constexpr int kRuns = 15;
constexpr int kWarm = 2;

}  // namespace

int main() {
  bench::DemoMapFrame demo;
  if (!demo.Setup()) return 1;
  krvcore::renderer::EntityRenderer& renderer = demo.renderer();
  const auto& camera = demo.camera();
  const Point2D centre = demo.centre();

  // The map's sprite sheet at the view's scale, in the view's icon cache.
  auto atlases = MakeReffed<krvcore::vector::TextureAtlasesContext>(demo.main_loop(), kDemoScale);
  atlases->icon_texture_cache()->AddIconsFromAtlas(KRVGraphResourceCache::makeAtlas(
      "KRVSprites", krvcore::vector::kKRVSpritesTextureAtlas_2x, *demo.finder()));

  // The points, scattered over the middle 80 % of the view, every type in turn.
  std::mt19937 random(67);
  std::uniform_real_distribution<double> across(-0.4 * kDemoWidthPoints, 0.4 * kDemoWidthPoints);
  std::uniform_real_distribution<double> down(-0.4 * kDemoHeightPoints, 0.4 * kDemoHeightPoints);
  const double unitsPerPoint = bench::DemoMapFrame::kUnitsPerPoint;
  std::vector<krvcore::vector::ColoredPoint> points;
  for (int i = 0; i < kPoints; ++i) {
    const Point2D p{static_cast<int32_t>(centre.x + across(random) * unitsPerPoint),
                    static_cast<int32_t>(centre.y + down(random) * unitsPerPoint)};
    const KRVCoordinate c = p.coordinate();
    points.push_back({c.latitude, c.longitude, static_cast<uint32_t>(1 + i % 12)});
  }

  // Each frame follows one camera step: between two zooms, or between two targets a few points
  // apart at one zoom.
  auto zoomStep = [&] { demo.ZoomStep(); };
  auto panStep = [&] { demo.PanStep(); };
  auto frame = [&] { demo.Frame(); };
  // A fresh behaviour over the points, or none.
  reffed_ptr<PointsBehavior> behavior;
  auto show = [&](bool shown) {
    if (behavior) renderer.RemoveBehavior(behavior);
    behavior = nullptr;
    if (shown) {
      behavior =
          MakeReffed<PointsBehavior>(krvcore::renderer::KRVVectorMap::kPassIDPoints, camera,
                                     demo.shared()->premultipliedAlphaBlend(), points, atlases);
      renderer.AddBehavior(behavior);
      zoomStep();
    }
    frame();
  };
  show(true);
  if (behavior->entities().size() != static_cast<size_t>(kPoints)) {
    std::fprintf(stderr, "%zu of %d points have a sprite\n", behavior->entities().size(), kPoints);
    return 1;
  }
  const bench::Comparison zoom =
      bench::CompareMilliseconds(kRounds, kRuns, kWarm, show, zoomStep, frame);
  const bench::Comparison pan =
      bench::CompareMilliseconds(kRounds, kRuns, kWarm, show, panStep, frame);
  show(false);
  const GLenum error = glGetError();

  std::printf(
      "%d points of the twelve sprites over the demo's view (zoom %d at 47N 5E, %dx%d points at "
      "scale %.0f, %zu tiles), %d rounds of %d runs without and with them, medians:\n",
      kPoints, kDemoZoom, kDemoWidthPoints, kDemoHeightPoints, kDemoScale, demo.tile_count(),
      kRounds, kRuns);
  std::printf("the frame after a zoom step (points rebuilt and placed): %8.2f ms\n",
              zoom.with_ms);
  std::printf("  baseline, the same frame without points:               %8.2f ms\n",
              zoom.without_ms);
  bench::PrintRatios(zoom, "<= 2");
  std::printf("the frame after a pan (points placed only):              %8.2f ms\n", pan.with_ms);
  std::printf("  baseline, the same frame without points:               %8.2f ms\n",
              pan.without_ms);
  bench::PrintRatios(pan, "<= 1.2");
  if (error != GL_NO_ERROR) std::printf("GL error 0x%x after drawing\n", error);
  renderer.Draw(true);
  return error == GL_NO_ERROR ? 0 : 1;
}
