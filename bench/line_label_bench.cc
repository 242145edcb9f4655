// The cost of line labels and of the label renderer on one core:
// - laying out 1,000 line labels on ten-vertex roads for a new zoom (their stretch, sideways
//   shift, collision band, direction, curvature, flip and tilt), against a baseline that only
//   copies every road once (the least a new layout allocates);
// - the label renderer's frame preparation with 600 point and 400 line labels, drawn through the
//   batches, after a camera move, against a baseline that runs the same labels' own camera
//   update and frame step without the renderer.
// Prints medians, the ratios to the baselines and the targets.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/int32_array.h"
#include "bench/bench_timing.h"
#include "bench/label_bench_setup.h"
#include "labels/gl_line_label.h"
#include "labels/gl_point_label.h"
#include "labels/label_renderer.h"
#include "labels/texture_atlases_context.h"
#include "platform/foundation/run_loop.h"
#include "renderer/entity_renderer.h"
#include "renderer/render_target.h"
#include "renderer/vector_map_passes.h"
#include "tiles/model_style.h"
#include "tiles/point_of_interest.h"
#include "tiles/style_table.h"
#include "tiles/tile_type.h"
#include "vector/camera.h"
#include "vector/poi_labelable_feature.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::vector::GLLabel;
using krvcore::vector::GLLineLabel;
namespace passes = krvcore::renderer::KRVVectorMap;

// Of the kLineLabels laid out, the first kShownLines are later cloned into the renderer beside up
// to kShownPoints point labels; every position in the file is an offset from kCenter.
constexpr int kLineLabels = 1000;
constexpr int kShownPoints = 600;
constexpr int kShownLines = 400;
constexpr Point2D kCenter{1 << 29, 1 << 29};
constexpr int kRuns = 21;

using bench::MedianMilliseconds;

// One text-only style, shared by every line label and, through each point's style table, by every
// point label.
std::shared_ptr<KRVModelStyle> NameStyle() {
  krvcore::model::TextStyle text;
  text.color_ = 0xFF202020u;
  text.size_ = 12;
  text.leading_ratio_ = 1;
  return std::make_shared<KRVModelStyle>(
      KRVModelStyle::kComponentTextStyle, std::vector<uint32_t>{},
      std::vector<krvcore::model::Stroke>{}, text, krvcore::model::TextBoxStyle{},
      krvcore::model::Stroke{}, nullptr, 0, 0, 14);
}

// A gently winding road of ten vertices, about 900 pixels long at zoom 15, left of `start`.
std::shared_ptr<KRVPolyline2D> Road(Point2D start, int i) {
  std::vector<Point2D> points;
  // Points step 12,800 units in x, so the road spans 115,200 units from `start` towards larger x;
  // y cycles through 0, 1,500 and 3,000 by (v + i) % 3, so the wave's phase shifts with i (i = 1
  // starts 1,500, 3,000, 0).
  for (int v = 0; v < 10; ++v) {
    points.push_back(start + Point2D{v * 12800, ((v + i) % 3) * 1500});
  }
  return std::make_shared<KRVPolyline2D>(std::move(points));
}

std::string RoadName(int i) {
  // Names cycle every 36 labels and may repeat a word: i = 7 picks kWords[1] twice, "Mill Mill
  // Road".
  static const char* const kWords[] = {"Harbour", "Mill", "Quay", "Station", "Market", "Bridge"};
  return std::string(kWords[i % 6]) + " " + kWords[(i / 6) % 6] + " Road";
}

}  // namespace

int main(int argc, char** argv) {
  // The font and a current GL context come first; the atlases and every label below need them, and
  // either failure ends the program with 1.
  if (!bench::RegisterLabelFont(argc, argv, KRV_BENCH_RESOURCES_DIR)) return 1;
  const auto context = bench::MakeCurrentGLContext();
  if (!context) return 1;
  const auto main_loop = platform::RunLoop::main();
  const auto style = NameStyle();
  auto atlases = MakeReffed<krvcore::vector::TextureAtlasesContext>(main_loop, 1.0);
  auto target = MakeReffed<krvcore::renderer::RenderTarget>(1024, 768, 1.0f);
  // Every camera shares the one 1024 by 768 render target and differs only in centre, zoom and
  // tilt.
  auto camera_at = [&](float zoom, double tilt, Point2D at) {
    return MakeReffed<krvcore::vector::Camera>(
        target, krvcore::vector::CameraPosition(at, zoom, tilt, 0, 0));
  };

  // Laying out for a new zoom.
  std::vector<reffed_ptr<GLLineLabel>> lines;
  for (int i = 0; i < kLineLabels; ++i) {
    // A grid of 20 columns 6,000 units apart and 50 rows 2,000 apart: i = 25 is column 5, row 1,
    // at kCenter plus (-30,000, -48,000).
    const Point2D start{kCenter.x - 60000 + (i % 20) * 6000, kCenter.y - 50000 + (i / 20) * 2000};
    // The raw `new` is handed to reffed_ptr with kAdoptRef, so the vector's pointer is the label's
    // owning reference.
    lines.emplace_back(
        new GLLineLabel(nullptr, RoadName(i), passes::kPassIDGroundPlaneLabelIcons,
                        passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines, style, 0,
                        Road(start, i), 2, GLLineLabel::kAnchorMiddle, 0, 12, 1.2f, 0, atlases,
                        true, main_loop),
        krvcore::base::kAdoptRef);
  }
  // Two cameras half a zoom level apart; the setup step bumps zoom_step, so each timed run lays
  // every label out for the other zoom than the run before.
  const reffed_ptr<krvcore::vector::Camera> zooms[2] = {camera_at(15.0f, 0, kCenter),
                                                        camera_at(15.5f, 0, kCenter)};
  int zoom_step = 0;
  size_t laid_out = 0;
  const double layout_ms = MedianMilliseconds(
      kRuns, [&] { ++zoom_step; },
      [&] {
        // Reset inside the timed body, so the printed count is the sum of UpdateCamera's results
        // from the last run only.
        laid_out = 0;
        for (const auto& label : lines) laid_out += label->UpdateCamera(zooms[zoom_step % 2]);
      });
  std::vector<std::shared_ptr<KRVPolyline2D>> copies;
  // Cleared before each run, so every run copies all 1,000 roads into an empty vector rather than
  // growing it.
  const double copy_ms = MedianMilliseconds(
      kRuns, [&] { copies.clear(); },
      [&] {
        for (const auto& label : lines) {
          copies.push_back(std::make_shared<KRVPolyline2D>(*label->line()));
        }
      });

  // The renderer's frame.
  auto camera = camera_at(15, 0, kCenter);
  std::unique_ptr<krvcore::renderer::KRVx_Time> clock{krvcore::renderer::KRVx_Time::CreateTime()};
  krvcore::renderer::EntityRenderer entities{clock.get()};
  krvcore::vector::LabelRenderer renderer(&entities, camera, atlases);
  // Animation is turned off for the renderer's frames.
  renderer.set_animation_enabled(false);
  std::vector<reffed_ptr<GLLabel>> shown;
  // The renderer gets clones of the first 400 line labels, leaving the layout labels above
  // untouched.
  for (int i = 0; i < kShownLines; ++i)
    shown.push_back(lines[static_cast<size_t>(i)]->Clone(main_loop));
  // Each point's style table has one zoom entry and one style entry whose index 0 picks `style`,
  // the only style in its list.
  const std::vector<int32_t> table_zoom = {1};
  for (int i = 0; i < kShownPoints; ++i) {
    // 30 columns 3,000 apart and 20 rows 2,500 apart: x offsets run from -45,000 to +42,000 and y
    // from -25,000 to +22,500.
    const Point2D at{kCenter.x + (i % 30) * 3000 - 45000, kCenter.y + (i / 30) * 2500 - 25000};
    krvcore::model::AbsolutePosition position;
    position.position = at;
    std::vector<krvcore::model::LabelElement> primary = {
        krvcore::model::LabelElement::MakeTextElement(
            RoadName(i + 3), krvcore::model::StyleID{1, KRVStyleTypeLabel})};
    auto poi = std::make_shared<KRVPointOfInterest>(
        KRVRenderOpInfo(0, nullptr, 0, 0), nullptr, 15, at, krvcore::model::FeatureID(),
        std::vector<krvcore::model::AbsolutePosition>{position},
        krvcore::model::LabelGroup(std::move(primary), 5), krvcore::model::LabelGroup(),
        std::vector<krvcore::model::Alignment>{}, krvcore::model::StyleID(), 1, 0, -1, 0, "poi",
        krvcore::model::kDefaultLabelAlignment);
    const int32_t index = 0;
    auto table = std::make_shared<KRVStyleTable>(
        std::vector<std::shared_ptr<KRVModelStyle>>{style}, KRVInt32Array(table_zoom.data(), 1),
        std::vector<std::shared_ptr<KRVStyleEntry>>{std::make_shared<KRVStyleEntry>(
            krvcore::model::StyleID{1, KRVStyleTypeLabel}, KRVInt32Array(&index, 1))});
    auto feature = std::make_shared<krvcore::vector::POILabelableFeature>(
        poi, 14, MakeReffed<krvcore::vector::LabelSource>("base"),
        std::set<krvcore::model::IndoorID>(), false, KRVTileTypeBase(), table,
        passes::kPassIDLabelBackgrounds, passes::kPassIDBillboardedLabelIcons,
        passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines);
    krvcore::vector::LabelTheme theme;
    auto made = krvcore::vector::GLPointLabel::CreateLabel(
        feature, table, 14, feature->tile_type().get(), feature->poi(), camera, &theme, 64, nullptr,
        atlases, passes::kPassIDLabelBackgrounds, passes::kPassIDBillboardedLabelIcons,
        passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines,
        krvcore::vector::SpotlightParams(), 0, main_loop);
    // CreateLabel can return null; only labels it made are cloned and shown, which is why the
    // report prints renderer.labels().size() rather than 1,000.
    if (made) shown.push_back(made->Clone(main_loop));
  }
  renderer.AddLabels(shown);
  // Four untimed frames, each waiting for glyphs and draining the main loop, so glyph loads and
  // queued tasks are done before the timed frames.
  for (int frame = 0; frame < 4; ++frame) {
    renderer.PrepareToDraw(true, GLLabel::kRenderingFlagsNone);
    atlases->glyph_cache()->WaitUntilGlyphsLoaded();
    main_loop->runUntilIdle();
  }
  size_t batched = 0;
  // Sums batched() over the renderer's labels to report how many sit in text batches.
  for (const auto& label : renderer.labels()) batched += label->batched();
  int step = 0;
  // Each call moves the camera: x cycles through 7 offsets of 300, zoom through 3 steps of 0.002
  // and tilt through 5 steps of 0.05, so consecutive steps always differ in x and the whole
  // pattern repeats only every 105 steps.
  auto move = [&] {
    ++step;
    camera->SetCameraPosition(
        krvcore::vector::CameraPosition({kCenter.x + (step % 7) * 300, kCenter.y},
                                        15.0f + 0.002f * (step % 3), 0, 0.05 * (step % 5), 0));
  };
  const double frame_ms = MedianMilliseconds(
      kRuns, move, [&] { renderer.PrepareToDraw(true, GLLabel::kRenderingFlagsNone); });
  // The same `move` setup, then every shown label's own camera update and frame step called
  // directly, with no renderer in between.
  const double own_ms = MedianMilliseconds(kRuns, move, [&] {
    for (const auto& label : shown) {
      label->UpdateCamera(camera);
      label->PrepareToDraw(&entities, camera, true, GLLabel::kRenderingFlagsNone, nullptr);
    }
  });

  std::printf("line labels and the label renderer, %d runs each, medians:\n", kRuns);
  std::printf(
      "laying out %d line labels (ten-vertex roads) for a new zoom: %7.2f ms"
      "  (%zu laid out), target < 5 ms\n",
      kLineLabels, layout_ms, laid_out);
  std::printf(
      "  baseline, copying every road once:                       %7.2f ms"
      "  ratio %.1f\n",
      copy_ms, layout_ms / copy_ms);
  std::printf(
      "renderer frame, %zu labels (%d point, %d line) after a camera move: %7.2f ms"
      "  (%zu in text batches), target < 3 ms\n",
      renderer.labels().size(), kShownPoints, kShownLines, frame_ms, batched);
  std::printf(
      "  baseline, the labels' own camera update and frame step:  %7.2f ms"
      "  ratio %.2f\n",
      own_ms, frame_ms / own_ms);
  // Pending glyph loads and queued loop tasks are finished before returning and destroying the
  // locals.
  atlases->glyph_cache()->WaitUntilGlyphsLoaded();
  main_loop->runUntilIdle();
  return 0;
}
