/*
 * Exercises a point label's rendering copy frame by frame under manual time: scale and rotation
 * animations, taps on secondary text, impressions, handing icons to a billboarded batch, pinning
 * rebuilds, glyph prefetch, stability and draw-mode recolouring. DrawingFixture owns the GL
 * context, manual clock, renderer, camera and label environment. Frame advances time and then runs
 * the label's animations, and Prepare calls PrepareToDraw without a behavior. Because a requested
 * animation only starts on the next clock update, each test calls Frame with 0 seconds before
 * stepping.
 */
#include <doctest/doctest.h>

#include <cmath>
#include <numbers>

#include "labels/gl_base_label_icon_batch.h"
#include "labels/gl_point_label.h"
#include "labels/gl_point_label_factory.h"
#include "labels/impression_logger.h"
#include "labels/labeling_params.h"
#include "labels/point_label_test_support.h"
#include "model/wrapped_frustum_2d.h"
#include "platform/foundation/time_source.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "proto/messages/visual_element.pb.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/interpolation.h"
#include "renderer/krvx_time.h"

namespace gl_point_label_drawing_cases {

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::LabelElement;
using krvcore::model::Point2D;
using krvcore::vector::GLLabel;
using krvcore::vector::GLPointLabel;
using namespace point_label_test;

constexpr Point2D kAnchor{1 << 20, 1 << 20};

// Rendering copies of point labels on manual time.
struct DrawingFixture {
  reffed_ptr<GLPointLabel> Copy(const POIParts& parts) { return env.Copy(parts); }
  // Time moves before the animations run, so each call samples the animation at the new time.
  void Frame(GLPointLabel& label, double seconds) {
    time.advanceSeconds(seconds);
    label.UpdateAnimationsWithClock(clock.get());
  }
  bool Prepare(GLPointLabel& label, bool camera_changed = false) {
    return label.PrepareToDraw(&renderer, camera, camera_changed, GLLabel::kRenderingFlagsNone,
                               nullptr);
  }

  renderer_gl_test::ScopedKRVContext gl;
  platform::ManualTimeScope time{1000.0, 1000.0};
  std::unique_ptr<krvcore::renderer::KRVx_Time> clock{krvcore::renderer::KRVx_Time::CreateTime()};
  krvcore::renderer::EntityRenderer renderer{clock.get()};
  reffed_ptr<krvcore::vector::Camera> camera = MakeCamera(kAnchor, 15);
  LabelEnvironment env{camera, Table({LabelStyle({})})};
  krvcore::vector::LabelingParams* params = env.params.get();
  const reffed_ptr<krvcore::vector::TextureAtlasesContext>& atlases = env.atlases;
};

LabelElement Icon(int width, int height, uint32_t argb = 0xFF3060C0u) {
  return LabelElement::MakeIconElement(ImageIcon(width, height, argb));
}

LabelElement Text(const std::string& text) {
  return LabelElement::MakeTextElement(std::string(text), StyleNumber(1));
}

// A tap of a few world units around the point.
krvcore::model::WrappedFrustum2D TapAt(Point2D p) {
  // Corners lie ±20 around p: lower-left, lower-right, upper-left, upper-right.
  return krvcore::model::WrappedFrustum2D({p.x - 20, p.y - 20}, {p.x + 20, p.y - 20},
                                          {p.x - 20, p.y + 20}, {p.x + 20, p.y + 20});
}

// Records each call as a string so a test can compare order and arguments.
class RecordingImpressions : public krvcore::vector::ImpressionLogger {
 public:
  void AddImpressionEi(const std::string& ei, const std::string& vzc, int32_t type) override {
    calls.push_back("ei " + ei + " " + vzc + " " + std::to_string(type));
  }
  void AddImpressionVeType(int32_t type) override {
    calls.push_back("type " + std::to_string(type));
  }
  std::vector<std::string> calls;
};

}  // namespace

// Growing from 1 to 1.3 with bounce: at 0.1, 0.2 and 0.3 s the scale is 1 + 0.3 times the bounce
// at t / 0.4. The frame at 0.4 s still overshoots, and the next one settles exactly on 1.3.
TEST_CASE_FIXTURE(DrawingFixture, "growing bounces to its target in 0.4 s; an immediate scale ends it") {
  auto label = Copy(POIParts(kAnchor).Primary({Icon(20, 20)}));
  const krvcore::renderer::EaseOutBounceInterpolation bounce(0.8f, 0.3f);
  label->SetScale(1.3f, GLPointLabel::kScaleAnimated);
  CHECK(label->scale_animation_state() == GLPointLabel::kScaleGrowBounceRequested);
  // Zero seconds turns the request into a running animation without moving the scale.
  Frame(*label, 0);
  CHECK(label->scale_animation_state() == GLPointLabel::kScaleRunning);
  CHECK(label->scale() == 1.0f);
  for (double t : {0.1, 0.2, 0.3}) {
    Frame(*label, 0.1);
    CAPTURE(t);
    CHECK(label->scale() == doctest::Approx(1.0f + 0.3f * bounce(static_cast<float>(t / 0.4))));
  }
  Frame(*label, 0.1);
  CHECK(label->scale() > 1.3f);  // the bounce overshoots
  Frame(*label, 0.1);
  CHECK(label->scale() == 1.3f);
  CHECK(label->scale_animation_state() == GLPointLabel::kScaleIdle);

  // Going down from 1.3 there is no bounce: the scale is between the ends at 0.2 s and reaches 1.0
  // once 0.5 s have passed.
  SUBCASE("shrinking has no bounce") {
    label->SetScale(1.0f, GLPointLabel::kScaleAnimated);
    CHECK(label->scale_animation_state() == GLPointLabel::kScaleShrinkRequested);
    Frame(*label, 0);
    Frame(*label, 0.2);
    CHECK(label->scale() < 1.3f);
    CHECK(label->scale() > 1.0f);
    Frame(*label, 0.2);
    Frame(*label, 0.1);
    CHECK(label->scale() == 1.0f);
  }
  // The scale is still between 1 and 1.3 here, so SetScale(1.0) is not ignored and cancels the
  // animation.
  SUBCASE("an immediate scale during the animation ends it at once") {
    label->SetScale(1.0f, GLPointLabel::kScaleAnimated);
    Frame(*label, 0);
    Frame(*label, 0.1);
    label->SetScale(1.0f, GLPointLabel::kScaleImmediate);
    CHECK(label->scale() == 1.0f);
    CHECK(label->scale_animation_state() == GLPointLabel::kScaleIdle);
  }
}

// From 6.1 to 0.2 the turn crosses 0 forward by 0.2 + 2π - 6.1, about 0.38; the reverse turns back
// by the same amount; 1 to 2 goes directly.
TEST_CASE_FIXTURE(DrawingFixture, "an animated rotation takes the shorter way round") {
  auto label = Copy(POIParts(kAnchor).Primary({Icon(20, 20)}));
  struct Case {
    double from, to, turn;
  };
  for (const Case c : {Case{6.1, 0.2, 0.2 + 2 * std::numbers::pi - 6.1},
                       Case{0.2, 6.1, -(0.2 + 2 * std::numbers::pi - 6.1)}, Case{1.0, 2.0, 1.0}}) {
    CAPTURE(c.from);
    label->SetRotation(c.from, false);
    CHECK(label->rotation() == c.from);
    label->SetRotation(c.to, true);
    // Read after the request, since SetRotation moves rotation_ to the normalised start, which is
    // 6.1 - 2π in the first case.
    const double start = label->rotation();
    Frame(*label, 0);
    Frame(*label, 0.2);
    const double half = label->rotation();
    CHECK(half - start == doctest::Approx(c.turn / 2).epsilon(0.05));
    Frame(*label, 0.2);
    CHECK(label->rotation() - start == doctest::Approx(c.turn));
    // Lets the animation finish so the next case starts idle.
    Frame(*label, 0.1);
  }
}

// A search result's secondary text is hit only when secondary labels are clickable; a plain
// label's secondary text is always hit.
TEST_CASE_FIXTURE(DrawingFixture, "a tap on the secondary text of a search result hits when clickable") {
  const auto parts = [](int32_t attributes) {
    return POIParts(kAnchor)
        .Primary({Icon(20, 20)})
        .Secondary({Text("Harbour Cafe")})
        .Relative({0x72})
        .Attributes(attributes);
  };
  struct Case {
    int32_t attributes;
    bool clickable;
    bool hit;
  };
  for (const Case c : {Case{KRVPointOfInterest::kSearchResult, false, false},
                       Case{KRVPointOfInterest::kSearchResult, true, true}, Case{0, false, true}}) {
    CAPTURE(c.attributes);
    CAPTURE(c.clickable);
    // Set before the copy is made for each case.
    params->spotlight_params.secondary_labels_clickable = c.clickable;
    auto label = Copy(parts(c.attributes));
    // Taps the middle of the secondary group's bounds.
    const auto secondary = label->SecondaryGroupBounds()->BoundingBox();
    const Point2D middle{(secondary.low().x + secondary.high().x) / 2,
                         (secondary.low().y + secondary.high().y) / 2};
    CHECK(label->IsHitByTap(TapAt(middle)) == c.hit);
    // The icon is always hit; far away nothing is.
    CHECK(label->IsHitByTap(TapAt(kAnchor)));
    CHECK_FALSE(label->IsHitByTap(TapAt({kAnchor.x, kAnchor.y + 100000})));
  }
}

// Metadata gives one impression per shown group, with the logging type appended; hiding the
// secondary drops its entry.
TEST_CASE_FIXTURE(DrawingFixture, "impressions name the visual elements of the shown groups") {
  auto element = KRVx_TVBVisualElementMetadata::message();
  element->setEi("E1");
  element->setPrimaryLabelGroupVzc("P");
  element->setSecondaryLabelGroupVzc("S");
  auto metadata = KRVx_TVBRoadwiseFeatureMetadata::message();
  metadata->setVisualElementMetadata(element);
  auto label = Copy(POIParts(kAnchor)
                        .Primary({Icon(20, 20)})
                        .Secondary({Text("Mill")})
                        .Relative({0x72})
                        .Metadata(metadata));
  label->set_type_for_logging(7);
  RecordingImpressions impressions;
  label->LogImpressionTo(&impressions);
  CHECK(impressions.calls == std::vector<std::string>{"ei E1 P 7", "ei E1 S 7"});
  label->SetSecondaryGroupVisible(false);
  impressions.calls.clear();
  label->LogImpressionTo(&impressions);
  CHECK(impressions.calls == std::vector<std::string>{"ei E1 P 7"});

  // Without metadata, the type alone, and nothing without a type.
  auto plain = Copy(POIParts(kAnchor).Primary({Icon(20, 20)}));
  // The fresh label logs nothing until it has a logging type.
  impressions.calls.clear();
  plain->LogImpressionTo(&impressions);
  CHECK(impressions.calls.empty());
  plain->set_type_for_logging(3);
  plain->LogImpressionTo(&impressions);
  CHECK(impressions.calls == std::vector<std::string>{"type 3"});
}

// An icon-only label: the first Prepare adds one icon entity and builds no backgrounds. Once the
// batch takes the label, its next Prepare removes its own icon entities and the batch draws the
// same sprites.
TEST_CASE_FIXTURE(DrawingFixture, "the icon batch takes a label's icons over at its next frame") {
  auto label = Copy(POIParts(kAnchor).Primary({Icon(20, 20)}));
  CHECK(Prepare(*label, true));
  REQUIRE(label->icon_entities().size() == 1);
  CHECK(label->icons_added());
  CHECK(label->background_entities().empty());

  auto batch = MakeReffed<krvcore::vector::GLBillboardedLabelIconBatch>(
      passes::kPassIDBillboardedLabelIcons);
  CHECK(batch->CanRenderLabel(label));
  batch->AddLabel(label);
  CHECK(label->icons_rendered_in_batch());
  CHECK(Prepare(*label));
  CHECK_FALSE(label->icons_added());
  batch->PrepareToDraw(&renderer, camera, true, GLLabel::kRenderingFlagsNone, nullptr);
  REQUIRE(batch->records().size() == 1);
  CHECK(batch->records().begin()->second->sprites == label->icon_sprites());

  // Alpha goes into the sprites, with a new version for each change.
  const uint32_t version = label->icon_sprites()[0]->version();
  label->set_alpha(0.5f, false);
  Prepare(*label);
  CHECK(label->icon_sprites()[0]->alpha() == 0.5f);
  CHECK(label->icon_sprites()[0]->version() == version + 1);

  // A scaled label draws its icons itself again.
  label->SetScale(1.2f, GLPointLabel::kScaleImmediate);
  // After scaling, RemoveNonRenderableLabels releases the label, and its next Prepare adds its
  // icons again.
  batch->RemoveNonRenderableLabels();
  CHECK_FALSE(label->icons_rendered_in_batch());
  CHECK(Prepare(*label));
  CHECK(label->icons_added());
}

// Pinning only sets needs_update_, so the primary group's icon disappears at the following Prepare
// while the secondary text remains.
TEST_CASE_FIXTURE(DrawingFixture, "pinning a search result drops its primary group at the rebuild") {
  auto label = Copy(POIParts(kAnchor)
                        .Primary({Icon(20, 20)})
                        .Secondary({Text("Mill")})
                        .Relative({0x72})
                        .Attributes(KRVPointOfInterest::kSearchResult));
  Prepare(*label, true);
  // Before pinning, the primary's icon and the secondary's text both draw.
  CHECK(label->icon_sprites().size() == 1);
  CHECK(label->GetGLTexts()->size() == 1);
  label->SetPinned(true);
  Prepare(*label);
  CHECK(label->icon_sprites().empty());
  CHECK(label->GetGLTexts()->size() == 1);
  // Hidden, the secondary group draws nothing either.
  label->SetSecondaryGroupVisible(false);
  Prepare(*label);
  // With the primary dropped and the secondary hidden, Update builds no texts.
  CHECK(label->GetGLTexts()->empty());
}

// After the cache is cleared, a clone prefetches nothing, so the clone keeps the prefetched state.
TEST_CASE_FIXTURE(DrawingFixture, "a clone that already prefetched does not prefetch again") {
  auto label = Copy(POIParts(kAnchor).Primary({Text("Quay")}));
  const auto cache = atlases->glyph_cache();
  label->PrefetchGlyphs();
  const size_t sets = cache->GlyphSetCount();
  CHECK(sets > 0);
  cache->Clear();
  auto again = label->Clone(platform::RunLoop::main());
  again->PrefetchGlyphs();
  CHECK(cache->GlyphSetCount() == 0);
}

// Stability needs a built label with all its glyphs: not before the first Prepare, not while
// glyphs load, and not after pinning until the rebuild and its glyphs are done.
TEST_CASE_FIXTURE(DrawingFixture, "a label is stable once built with its glyphs; draw modes recolour") {
  auto label = Copy(POIParts(kAnchor).Primary({Icon(20, 20), Text("Mill")}));
  CHECK_FALSE(label->IsStable());  // nothing built yet
  Prepare(*label, true);
  CHECK_FALSE(label->IsStable());  // glyphs still loading
  DeliverGlyphs(*atlases->glyph_cache());
  Prepare(*label);
  CHECK(label->IsStable());
  label->SetPinned(true);
  // SetPinned marks a rebuild, which alone makes the label unstable.
  CHECK_FALSE(label->IsStable());
  Prepare(*label);
  DeliverGlyphs(*atlases->glyph_cache());
  Prepare(*label);
  CHECK(label->IsStable());

  // Draw mode 3 colours the texts grey; back in mode 1 a pinned label under a light halo takes
  // the pinned colour.
  auto& text = *(*label->GetGLTexts())[0];
  // Recolouring leaves groups_generation as it was, because the colours change within the existing
  // groups.
  const int32_t generation = text.groups_generation();
  label->SetDrawMode(3);
  CHECK(text.UpdateRenderableDataIfNecessary(true));
  CHECK(text.groups_generation() == generation);
  const auto& fill = text.fill_groups()[0]->quads()[0].vertices[0].color;
  // Checks the first fill vertex's colour bytes after each mode change.
  CHECK(fill[0] == 0xC0);
  CHECK(fill[3] == 0xFF);
  label->SetDrawMode(1);
  text.UpdateRenderableDataIfNecessary(true);
  const auto& pinned = text.fill_groups()[0]->quads()[0].vertices[0].color;
  CHECK(pinned[0] == 0x82);
  CHECK(pinned[1] == 0x01);
}

}  // namespace gl_point_label_drawing_cases
