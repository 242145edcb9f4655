// The cost of point labels on one core: making 1,000 labels of an icon with a two-word name and
// a secondary text, with their icons in the icon atlases and their glyphs in the glyph cache;
// and preparing a frame of 500 shown labels, drawn through the point-label batches, after a
// camera move. Prints medians and the targets.

#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/int32_array.h"
#include "bench/bench_timing.h"
#include "bench/label_bench_setup.h"
#include "labels/gl_base_label_icon_batch.h"
#include "labels/gl_billboarded_point_label_batch.h"
#include "labels/gl_point_label.h"
#include "labels/texture_atlases_context.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "renderer/entity_renderer.h"
#include "renderer/render_target.h"
#include "renderer/vector_map_passes.h"
#include "tiles/model_style.h"
#include "tiles/model_style_icon.h"
#include "tiles/point_of_interest.h"
#include "tiles/style_table.h"
#include "tiles/tile_type.h"
#include "vector/camera.h"
#include "vector/poi_labelable_feature.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::LabelElement;
using krvcore::model::Point2D;
using krvcore::vector::GLLabel;
using krvcore::vector::GLPointLabel;
namespace passes = krvcore::renderer::KRVVectorMap;

// Labels made in each timed run, of which the first 500 are cloned and shown.
constexpr int kMadeLabels = 1000;
constexpr int kShownLabels = 500;
// 2^20 = 1,048,576 on both axes. The labels are laid out around this point and the camera looks at
// it.
constexpr Point2D kCenter{1 << 20, 1 << 20};

using bench::MedianMilliseconds;

// A label text style of size 12 with leading ratio 1, in the given ARGB colour.
std::shared_ptr<KRVModelStyle> TextStyle(uint32_t color) {
  krvcore::model::TextStyle text;
  text.color_ = color;
  text.size_ = 12;
  text.leading_ratio_ = 1;
  return std::make_shared<KRVModelStyle>(KRVModelStyle::kComponentTextStyle,
                                         std::vector<uint32_t>{},
                                         std::vector<krvcore::model::Stroke>{}, text,
                                         krvcore::model::TextBoxStyle{}, krvcore::model::Stroke{},
                                         nullptr, 0, 0, 14);
}

// Two label entries: the one with ID i + 1 holds the single value i, so IDs 1 and 2 carry 0 and 1,
// the positions of the dark and the lighter style in styles.
std::shared_ptr<KRVStyleTable> Table() {
  const std::vector<std::shared_ptr<KRVModelStyle>> styles = {TextStyle(0xFF202020u),
                                                              TextStyle(0xFF606060u)};
  std::vector<std::shared_ptr<KRVStyleEntry>> entries;
  for (int32_t i = 0; i < 2; ++i) {
    entries.push_back(std::make_shared<KRVStyleEntry>(
        krvcore::model::StyleID{i + 1, KRVStyleTypeLabel}, KRVInt32Array(&i, 1)));
  }
  // The table holds the single zoom value 1.
  const int32_t zoom = 1;
  return std::make_shared<KRVStyleTable>(styles, KRVInt32Array(&zoom, 1), entries);
}

// A flat 16 x 16 icon. Every byte is shade except each pixel's fourth byte, which is 255. main
// passes four shades, so there are four different icons.
std::shared_ptr<KRVModelStyleIcon> Icon(uint8_t shade) {
  std::vector<uint8_t> bytes(16 * 16 * 4, shade);
  for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
  return std::make_shared<KRVModelStyleIcon>(
      platform::Image::withPixels(16, 16, platform::PixelFormat::ARGB32Premultiplied,
                                  std::move(bytes)),
      0, 0);
}

// A point of interest with an icon and a two-word name, and a secondary text on its right.
std::shared_ptr<KRVPointOfInterest> PointOfInterest(int i, const std::vector<std::shared_ptr<KRVModelStyleIcon>>& icons) {
  // The name takes word i % 6 and then word (i / 6) % 6, giving 36 names. i = 8 gives "Quay Mill".
  static const char* const kWords[] = {"Harbour", "Mill", "Quay", "Station", "Market", "Bridge"};
  // 25 labels per row, 900 units apart; rows are 500 apart. For 1,000 labels, x runs from -11000
  // to +10600 around the centre and y from -10000 to +9500.
  const Point2D at{kCenter.x + (i % 25) * 900 - 11000, kCenter.y + (i / 25) * 500 - 10000};
  krvcore::model::AbsolutePosition position;
  position.position = at;
  // Icons cycle by i % 4. The name uses style ID 1, and the secondary "Open 0" to "Open 23" uses
  // style ID 2.
  std::vector<LabelElement> primary = {
      LabelElement::MakeIconElement(icons[static_cast<size_t>(i) % icons.size()]),
      LabelElement::MakeTextElement(std::string(kWords[i % 6]) + " " + kWords[(i / 6) % 6],
                                    krvcore::model::StyleID{1, KRVStyleTypeLabel})};
  std::vector<LabelElement> secondary = {LabelElement::MakeTextElement(
      "Open " + std::to_string(i % 24), krvcore::model::StyleID{2, KRVStyleTypeLabel})};
  return std::make_shared<KRVPointOfInterest>(
      KRVRenderOpInfo(0, nullptr, 0, 0), nullptr, 15, at, krvcore::model::FeatureID(),
      std::vector<krvcore::model::AbsolutePosition>{position},
      krvcore::model::LabelGroup(std::move(primary), 5),
      krvcore::model::LabelGroup(std::move(secondary), 5),
      std::vector<krvcore::model::Alignment>{0x72}, krvcore::model::StyleID(), 1, 0, -1, 0, "poi",
      krvcore::model::kDefaultLabelAlignment);
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kRuns = 15;
  // Both the font and a current GL context are needed; without either the program exits with 1.
  if (!bench::RegisterLabelFont(argc, argv, KRV_BENCH_RESOURCES_DIR)) return 1;
  const auto context = bench::MakeCurrentGLContext();
  if (!context) return 1;

  const auto main_loop = platform::RunLoop::main();
  krvcore::vector::LabelTheme theme;
  const auto table = Table();
  auto atlases = MakeReffed<krvcore::vector::TextureAtlasesContext>(main_loop, 1.0);
  auto target = MakeReffed<krvcore::renderer::RenderTarget>(1024, 768, 1.0f);
  // A 1024 x 768 target at scale 1, centred on kCenter at zoom 15.
  auto camera = MakeReffed<krvcore::vector::Camera>(
      target, krvcore::vector::CameraPosition(kCenter, 15, 0, 0, 0));
  const std::vector<std::shared_ptr<KRVModelStyleIcon>> icons = {Icon(40), Icon(90), Icon(140),
                                                                 Icon(190)};
  std::vector<std::shared_ptr<krvcore::vector::POILabelableFeature>> features;
  for (int i = 0; i < kMadeLabels; ++i) {
    features.push_back(std::make_shared<krvcore::vector::POILabelableFeature>(
        PointOfInterest(i, icons), 14, MakeReffed<krvcore::vector::LabelSource>("base"),
        std::set<krvcore::model::IndoorID>(), false, KRVTileTypeBase(), table,
        passes::kPassIDLabelBackgrounds, passes::kPassIDBillboardedLabelIcons,
        passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines));
  }
  std::vector<reffed_ptr<GLPointLabel>> made;
  const auto make_all = [&] {
    for (const auto& feature : features) {
      made.push_back(GLPointLabel::CreateLabel(
          feature, table, 14, feature->tile_type().get(), feature->poi(), camera, &theme, 64,
          nullptr, atlases, passes::kPassIDLabelBackgrounds, passes::kPassIDBillboardedLabelIcons,
          passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines,
          krvcore::vector::SpotlightParams(), 0, main_loop));
    }
  };
  // Icons into the atlases and glyphs into the cache first.
  make_all();
  // Prefetches every made label's glyphs, so the timed runs find them cached.
  for (const auto& label : made) label->PrefetchGlyphs();
  // made.clear() is the preparation step, so each make_all starts from an empty list and not from
  // the warm-up's labels.
  const double make_ms = MedianMilliseconds(kRuns, [&] { made.clear(); }, make_all);
  size_t created = 0;
  for (const auto& label : made) created += label != nullptr;

  // 500 rendering copies, built, with their text and icons in the batches.
  std::unique_ptr<krvcore::renderer::KRVx_Time> clock{krvcore::renderer::KRVx_Time::CreateTime()};
  krvcore::renderer::EntityRenderer renderer{clock.get()};
  auto text_batch = MakeReffed<krvcore::vector::GLBillboardedPointLabelBatch>(
      passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines, false);
  auto icon_batch =
      MakeReffed<krvcore::vector::GLBillboardedLabelIconBatch>(passes::kPassIDBillboardedLabelIcons);
  std::vector<reffed_ptr<GLPointLabel>> shown;
  // Stops at the first null label, so fewer than 500 may be shown.
  for (int i = 0; i < kShownLabels && made[static_cast<size_t>(i)]; ++i) {
    auto copy = made[static_cast<size_t>(i)]->Clone(main_loop);
    // Clone's result is cast to GLPointLabel and wrapped with kTakeNewRef.
    shown.emplace_back(static_cast<GLPointLabel*>(copy.get()), krvcore::base::kTakeNewRef);
  }
  // Three untimed preparation rounds. After each, the glyph loads are awaited and the main loop
  // drained, so that glyphs and posted work are done before batching.
  for (int frame = 0; frame < 3; ++frame) {
    for (const auto& label : shown) {
      label->PrepareToDraw(&renderer, camera, true, GLLabel::kRenderingFlagsNone, nullptr);
    }
    atlases->glyph_cache()->WaitUntilGlyphsLoaded();
    main_loop->runUntilIdle();
  }
  size_t batched = 0;
  for (const auto& label : shown) {
    // A label goes into both batches only if the text batch accepts it. batched counts these
    // labels.
    if (text_batch->CanRenderLabel(label)) {
      text_batch->AddLabel(label);
      icon_batch->AddLabel(label);
      ++batched;
    }
  }
  // One frame: every shown label is prepared for the camera, then the text batch, then the icon
  // batch.
  const auto frame = [&](const reffed_ptr<krvcore::vector::Camera>& at) {
    for (const auto& label : shown) {
      label->PrepareToDraw(&renderer, at, true, GLLabel::kRenderingFlagsNone, nullptr);
    }
    text_batch->PrepareToDraw(&renderer, at, true, GLLabel::kRenderingFlagsNone, nullptr);
    icon_batch->PrepareToDraw(&renderer, at, true, GLLabel::kRenderingFlagsNone, nullptr);
  };
  // Two untimed frames at the start camera before timing.
  frame(camera);
  frame(camera);
  int step = 0;
  reffed_ptr<krvcore::vector::Camera> moved;
  // Each run makes a new camera 300 units further along x per step, with its fourth argument
  // growing by 0.1 per step. Step 3, for example, sits at kCenter.x + 900 with 0.3. Each timed
  // frame therefore follows a move.
  const double frame_ms = MedianMilliseconds(
      kRuns,
      [&] {
        ++step;
        moved = MakeReffed<krvcore::vector::Camera>(
            target, krvcore::vector::CameraPosition({kCenter.x + step * 300, kCenter.y}, 15,
                                                    0.3, 0.1 * step, 0));
      },
      [&] { frame(moved); });

  std::printf("point labels, %d runs each, medians:\n", kRuns);
  std::printf("making %d labels (icon, two-word name, secondary text), cached:  %7.2f ms"
              "  (%zu made), target < 25 ms\n",
              kMadeLabels, make_ms, created);
  std::printf("preparing a frame of %zu shown labels after a camera move:      %7.2f ms"
              "  (%zu in batches), target < 2 ms\n",
              shown.size(), frame_ms, batched);
  // Lets outstanding glyph loads and their posted work finish before the objects are destroyed.
  atlases->glyph_cache()->WaitUntilGlyphsLoaded();
  main_loop->runUntilIdle();
  return 0;
}
