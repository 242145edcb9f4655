/*
 * Tests which labels GLSimpleLineLabelBatch accepts, along with the size and alpha rules of
 * SimpleLineGlyphBatch. BatchFixture makes an opaque batch and a translucent batch for the
 * label-text passes, plus a glyph atlas context. It builds horizontal line labels seen through a
 * camera at kMiddle. Prepare runs frames so that a label's glyph groups exist before capacity is
 * checked. The last two cases test SimpleLineGlyphBatch directly, without a label batch.
 */
#include "labels/gl_simple_line_label_batch.h"

#include <doctest/doctest.h>

#include <string>

#include "labels/line_label_test_support.h"
#include "labels/point_label_test_support.h"
#include "labels/test_label_test_support.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/krvx_time.h"

namespace gl_simple_line_label_batch_cases {

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::vector::GLLabel;
using krvcore::vector::GLLineLabel;
using krvcore::vector::GLSimpleLineLabelBatch;
using krvcore::vector::SimpleLineGlyphBatch;
namespace passes = krvcore::renderer::KRVVectorMap;

constexpr Point2D kMiddle{1 << 29, 1 << 29};

struct BatchFixture {
  // Delivers any glyph loads still pending, before the fixture's members are destroyed.
  ~BatchFixture() { point_label_test::DeliverGlyphs(*atlases->glyph_cache()); }

  reffed_ptr<GLLineLabel> Label(const std::string& text, double tilt_degrees = 0) {
    line_label_test::LabelParts parts;
    parts.text = text;
    // The line runs 400000 units horizontally, 200000 on each side of kMiddle.
    auto label = line_label_test::MakeLineLabel(
        line_label_test::Line({kMiddle - Point2D{200000, 0}, kMiddle + Point2D{200000, 0}}), parts,
        atlases);
    // The tilt given to the camera is what gives the label its tilt.
    REQUIRE(label->UpdateCamera(line_label_test::MakeCamera(kMiddle, 15, tilt_degrees)));
    return label;
  }
  // Its text and glyph groups, as the first frames make them.
  void Prepare(const reffed_ptr<GLLineLabel>& label) {
    auto camera = line_label_test::MakeCamera(kMiddle, 15);
    // Glyphs requested in each frame are delivered before the next frame, so the label ends up
    // with its texts and glyph groups.
    for (int frame = 0; frame < 3; ++frame) {
      label->PrepareToDraw(&entities, camera, true, GLLabel::kRenderingFlagsNone, nullptr);
      point_label_test::DeliverGlyphs(*atlases->glyph_cache());
    }
  }

  renderer_gl_test::ScopedKRVContext gl;
  platform::ManualTimeScope time{1000.0, 1000.0};
  std::unique_ptr<krvcore::renderer::KRVx_Time> clock{krvcore::renderer::KRVx_Time::CreateTime()};
  krvcore::renderer::EntityRenderer entities{clock.get()};
  reffed_ptr<krvcore::vector::TextureAtlasesContext> atlases =
      MakeReffed<krvcore::vector::TextureAtlasesContext>(platform::RunLoop::main(), 1.0);
  reffed_ptr<GLSimpleLineLabelBatch> opaque = MakeReffed<GLSimpleLineLabelBatch>(
      passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines, false);
  reffed_ptr<GLSimpleLineLabelBatch> translucent = MakeReffed<GLSimpleLineLabelBatch>(
      passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines, true);
};

}  // namespace

TEST_CASE_FIXTURE(BatchFixture, "line batches take untilted line labels by their alpha") {
  struct Case {
    const char* name;
    float alpha;
    double tilt_degrees;
    bool opaque, translucent;
  };
  // Both 0.999 and 0 count as below 1, so those labels go to the translucent batch. A tilt keeps a
  // label out of both batches at any alpha.
  for (const Case& c :
       {Case{"opaque", 1.0f, 0, true, false}, Case{"fading", 0.999f, 0, false, true},
        Case{"faded out", 0.0f, 0, false, true}, Case{"tilted", 1.0f, 30, false, false},
        Case{"tilted and fading", 0.5f, 30, false, false}}) {
    CAPTURE(std::string(c.name));
    auto label = Label("Main Street", c.tilt_degrees);
    // Confirms the camera tilt reached the label, so the tilted cases really exercise the tilt
    // rule.
    CHECK((label->tilt() != 0) == (c.tilt_degrees != 0));
    label->set_alpha(c.alpha, false);
    CHECK(opaque->CanRenderLabel(label) == c.opaque);
    CHECK(translucent->CanRenderLabel(label) == c.translucent);
  }
  // A TestLabel is not a line label, so both batches refuse it at the type check.
  auto point = reffed_ptr<GLLabel>(new krvcore::vector::testing::TestLabel(nullptr, {}),
                                   krvcore::base::kAdoptRef);
  CHECK_FALSE(opaque->CanRenderLabel(point));
  CHECK_FALSE(translucent->CanRenderLabel(point));
  // A batch for the search-result passes refuses a label drawn in the label-text passes.
  auto search_result = MakeReffed<GLSimpleLineLabelBatch>(
      passes::kPassIDSearchResultTextStrokes, passes::kPassIDSearchResultTextOutlines, false);
  CHECK_FALSE(search_result->CanRenderLabel(Label("Main Street")));
}

TEST_CASE_FIXTURE(BatchFixture, "a label with more glyphs than a sub-batch holds draws its own") {
  auto short_label = Label("Main Street");
  // A 320-character text; its largest fill group must pass 300 quads. In the last case, 300 quads
  // of 120 bytes, 36000 bytes, fill a sub-batch exactly.
  auto long_label = Label(std::string(320, 'x'));
  Prepare(short_label);
  Prepare(long_label);
  REQUIRE(long_label->GetGLTexts() != nullptr);
  size_t largest = 0;
  for (const auto& group : long_label->GetGLTexts()->front()->fill_groups()) {
    largest = std::max(largest, group->quads().size());
  }
  REQUIRE(largest > 300);
  CHECK(opaque->CanRenderLabel(short_label));
  CHECK_FALSE(opaque->CanRenderLabel(long_label));
}

TEST_CASE("translucent vertices take the glyph's alpha times the label's, truncated") {
  struct Case {
    uint8_t glyph;
    float label;
    uint8_t expected;
  };
  // The expected values are truncated: 200 × 0.5 = 100, 255 × 0.3 = 76.5 gives 76, and a label
  // alpha of 0 gives 0 whatever the glyph.
  for (const Case c :
       {Case{200, 0.5f, 100}, Case{255, 0.3f, 76}, Case{255, 1.0f, 255}, Case{10, 0.0f, 0}}) {
    CAPTURE(static_cast<int>(c.glyph));
    CAPTURE(c.label);
    CHECK(SimpleLineGlyphBatch::TranslucentAlpha(c.glyph, c.label) == c.expected);
  }
}

TEST_CASE("quads of 100 and 200 fill one line sub-batch; one more does not fit") {
  // Only byte accounting is checked, so the texture, blend and shader are left null.
  auto batch =
      MakeReffed<SimpleLineGlyphBatch>(nullptr, nullptr, nullptr, passes::kPassIDLabelTextStrokes,
                                       SimpleLineGlyphBatch::kMaxVertexCount, 20, false);
  auto group = [](size_t quads) {
    auto made = MakeReffed<krvcore::vector::text::RenderableGlyphGroup>(nullptr);
    made->quads().resize(quads);
    return made;
  };
  auto label = reffed_ptr<GLLabel>(new krvcore::vector::testing::TestLabel(nullptr, {}),
                                   krvcore::base::kAdoptRef);
  // 100 quads take 12000 bytes, 120 per quad. Adding 200 more brings the total to 36000, exactly
  // the capacity, after which even one quad is refused.
  CHECK(batch->GetGroupSizeInBytes(*group(100)) == 12000);
  batch->AddGlyphGroup(label, group(100));
  REQUIRE(batch->CanAddGroup(group(200)));
  batch->AddGlyphGroup(label, group(200));
  CHECK(batch->used_bytes() == 36000);
  CHECK(batch->used_bytes() == batch->capacity_bytes());
  CHECK_FALSE(batch->CanAddGroup(group(1)));
}

}  // namespace gl_simple_line_label_batch_cases
