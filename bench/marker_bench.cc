// Markers over a map frame: 1,000 markers (one 20 x 32 point image, random z-indexes) scattered
// over an 800 x 600 point view at scale 2 of the demo's tiles (47°N, 5°E, zoom 5, made once by
// the demo's tile maker from the real geodata), drawn by the sticker behaviour. Timed in rounds
// that alternate with the same map frame without markers (bench::CompareMilliseconds):
// - the frame after a camera move: every sticker placed again, then everything drawn;
// - a still frame: nothing placed, everything drawn.
// A frame is the renderer's whole step: its behaviours, then drawing into an offscreen
// framebuffer, finished. Also prints the frame whose sticker commit builds 10,000 new markers.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/demo_map_frame.h"
#include "labels/texture_atlases_context.h"
#include "mapview/entity_provider.h"
#include "overlays/offscreen_entities_host_view.h"
#include "overlays/sticker_draw_style.h"
#include "overlays/stickers_entity_provider.h"
#include "platform/gl/gles.h"
#include "platform/graphics/bitmap_context.h"
#include "renderer/entity_renderer.h"
#include "vector/camera.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::model::Point2D;

using bench::kDemoHeightPoints;
using bench::kDemoScale;
using bench::kDemoWidthPoints;
using bench::kDemoZoom;
using bench::MedianMilliseconds;
constexpr int kMarkers = 1000;
constexpr int kManyMarkers = 10000;
// Rounds alternate between the frame without and with the markers; each side of a round is
// warmed, then timed.
constexpr int kRounds = 7;
constexpr int kRuns = 15;
constexpr int kWarm = 2;

// A pin: a round head on a stem, at scale 2.
std::shared_ptr<platform::Image> PinImage() {
  auto context = platform::BitmapContext::createRGB(40, 64);
  context->setFillColor({0.85, 0.2, 0.15, 1});
  context->addEllipseInRect(platform::Rect(2, 2, 36, 36));
  context->fillPath();
  context->fillRect(platform::Rect(17, 30, 6, 34));
  return context->makeImage(2);
}

}  // namespace

int main() {
  bench::DemoMapFrame demo;
  if (!demo.Setup()) return 1;
  krvcore::renderer::EntityRenderer& renderer = demo.renderer();
  const auto& camera = demo.camera();
  const Point2D centre = demo.centre();
  // The map's user-image atlases, uploaded each frame as the map view does.
  auto atlases = MakeReffed<krvcore::vector::TextureAtlasesContext>(demo.main_loop(), kDemoScale);
  atlases->AddBehaviors(&renderer);
  renderer.Draw(true);

  const double unitsPerPoint = bench::DemoMapFrame::kUnitsPerPoint;
  auto moveStep = [&] { demo.PanStep(); };
  auto still = [] {};
  auto frame = [&] { demo.Frame(); };

  auto host = KRVOffscreenEntitiesHostView::create();
  auto stickers = std::make_shared<KRVStickersEntityProvider>(host);
  const KRVEntityProviderResources providerResources(nullptr, nullptr, atlases);
  stickers->didCreateRenderer(renderer, providerResources, camera);
  const auto icon = PinImage();
  std::mt19937 random(56);
  std::uniform_real_distribution<double> across(-0.45 * kDemoWidthPoints, 0.45 * kDemoWidthPoints);
  std::uniform_real_distribution<double> down(-0.45 * kDemoHeightPoints, 0.45 * kDemoHeightPoints);
  std::uniform_int_distribution<int> zIndex(-5, 5);
  auto scatter = [&](int count) {
    std::vector<uint64_t> ids;
    for (int i = 0; i < count; ++i) {
      const Point2D p{static_cast<int32_t>(centre.x + across(random) * unitsPerPoint),
                      static_cast<int32_t>(centre.y + down(random) * unitsPerPoint)};
      ids.push_back(stickers->updateSticker(
          KRVStickerDrawStyle::styleWithIcon(icon, {0.5, 1}, {0.5, 0}, false, false, false, 0,
                                             zIndex(random), 1),
          p.coordinate(), 0));
    }
    return ids;
  };
  // The same markers in every round: the generator starts again from its seed.
  auto show = [&](bool shown) {
    stickers->clearStickers();
    if (shown) {
      random.seed(56);
      scatter(kMarkers);
    }
    frame();
    // Past the markers' appearing animation (a few frames of the real clock).
    for (int i = 0; i < 100 && stickers->hasAnimatingStickers(); ++i) frame();
  };
  show(true);
  auto* bin = stickers->behavior()->markerBin();
  if (!bin || bin->entity_count() != static_cast<size_t>(kMarkers)) {
    std::fprintf(stderr, "%zu of %d markers are drawn\n", bin ? bin->entity_count() : 0, kMarkers);
    return 1;
  }
  const bench::Comparison move =
      bench::CompareMilliseconds(kRounds, kRuns, kWarm, show, moveStep, frame);
  const bench::Comparison stillFrames =
      bench::CompareMilliseconds(kRounds, kRuns, kWarm, show, still, frame);
  show(false);

  // The frame whose commit builds 10,000 new stickers: the queued updates applied, entities built
  // and placed, then drawn.
  std::vector<uint64_t> many;
  const double commitMs = MedianMilliseconds(
      5,
      [&] {
        for (uint64_t id : many) stickers->removeStickerWithID(id);
        frame();
        many = scatter(kManyMarkers);
      },
      frame);
  const GLenum error = glGetError();

  std::printf(
      "%d markers over the demo's view (zoom %d at 47N 5E, %dx%d points at scale %.0f, %zu "
      "tiles), %d rounds of %d runs without and with them, medians:\n",
      kMarkers, kDemoZoom, kDemoWidthPoints, kDemoHeightPoints, kDemoScale, demo.tile_count(),
      kRounds, kRuns);
  std::printf("the frame after a camera move (markers placed and drawn): %8.2f ms\n",
              move.with_ms);
  std::printf("  baseline, the same frame without markers:               %8.2f ms\n",
              move.without_ms);
  bench::PrintRatios(move, "<= 3");
  std::printf("a still frame (markers drawn):                            %8.2f ms\n",
              stillFrames.with_ms);
  std::printf("  baseline, the same frame without markers:               %8.2f ms\n",
              stillFrames.without_ms);
  bench::PrintRatios(stillFrames, "<= 1.5");
  std::printf("the frame committing %d new markers (built, placed, drawn): %8.2f ms\n",
              kManyMarkers, commitMs);
  if (error != GL_NO_ERROR) std::printf("GL error 0x%x after drawing\n", error);
  stickers->clearStickers();
  frame();
  stickers->willDestroyRenderer(renderer);
  atlases->RemoveBehaviors();
  renderer.Draw(true);
  return error == GL_NO_ERROR ? 0 : 1;
}
