// Markers over a map frame: 1,000 markers (one 20 x 32 point image, random z-indexes) scattered
// over an 800 x 600 point view at scale 2 of the demo's tiles (47°N, 5°E, zoom 5, made once by
// the demo's tile maker from the real geodata), drawn by the sticker behaviour. Timed, each
// against the same map frame without markers:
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
constexpr int kRuns = 31;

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
  const double moveBaseMs = MedianMilliseconds(kRuns, moveStep, frame);
  const double stillBaseMs = MedianMilliseconds(kRuns, still, frame);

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
  const auto ids = scatter(kMarkers);
  frame();
  frame();
  auto* bin = stickers->behavior()->markerBin();
  if (!bin || bin->entity_count() != static_cast<size_t>(kMarkers)) {
    std::fprintf(stderr, "%zu of %d markers are drawn\n", bin ? bin->entity_count() : 0, kMarkers);
    return 1;
  }
  const double moveMs = MedianMilliseconds(kRuns, moveStep, frame);
  const double stillMs = MedianMilliseconds(kRuns, still, frame);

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
      "tiles), %d runs each, medians:\n",
      kMarkers, kDemoZoom, kDemoWidthPoints, kDemoHeightPoints, kDemoScale, demo.tile_count(),
      kRuns);
  std::printf("the frame after a camera move (markers placed and drawn): %8.2f ms\n", moveMs);
  std::printf(
      "  baseline, the same frame without markers:               %8.2f ms  ratio %.2f"
      " (target <= 3)\n",
      moveBaseMs, moveMs / moveBaseMs);
  std::printf("a still frame (markers drawn):                            %8.2f ms\n", stillMs);
  std::printf(
      "  baseline, the same frame without markers:               %8.2f ms  ratio %.2f"
      " (target <= 1.5)\n",
      stillBaseMs, stillMs / stillBaseMs);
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
