/*
 * Tests GLPointLabel without drawing anything: how position bits decode, when the factory accepts
 * or refuses, and where secondary groups go for each attachment and justification. It also covers
 * how half-sizes round, collision bounds under flat, tilted and ground cameras, hidden secondary
 * groups, rendering copies, and placement by the Labeler. Each case builds a LabelFixture, whose
 * LabelEnvironment holds a zoom-15 camera over kAnchor and a table with one default style. Make
 * goes through the factory and may return null, while MakePoint yields a GLPointLabel directly.
 * Offsets are in pixels about the anchor with y pointing down, and bounds are world regions.
 */
#include "labels/gl_point_label.h"

#include <doctest/doctest.h>

#include "labels/gl_point_label_factory.h"
#include "labels/labeler.h"
#include "labels/labeling_params.h"
#include "labels/rank_merging_feature_iterator.h"
#include "labels/point_label_test_support.h"
#include "model/wrapped_frustum_2d.h"
#include "renderer/gl_render_test_support.h"

namespace gl_point_label_cases {

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::LabelElement;
using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::vector::GLLabel;
using krvcore::vector::GLLabelGroup;
using krvcore::vector::GLPointLabel;
using namespace point_label_test;

// The world point every fixture camera is centred on, and the anchor of each label unless a test
// moves it.
constexpr Point2D kAnchor{1 << 20, 1 << 20};

// gl is declared before env, so the GL context exists while env builds its camera, atlases and
// table.
struct LabelFixture {
  // May return null when the factory refuses the parts. The tile type defaults to the base type,
  // and the spotlight case passes a spotlight type instead.
  reffed_ptr<GLLabel> Make(const POIParts& parts,
                           std::shared_ptr<KRVTileType> type = KRVTileTypeBase()) {
    return env.Make(parts, std::move(type));
  }
  reffed_ptr<GLPointLabel> MakePoint(const POIParts& parts) { return env.MakePoint(parts); }

  // Fails the test on a missing region before taking its bounding box.
  static Rectangle2D Box(const krvcore::model::Region2D* region) {
    REQUIRE(region != nullptr);
    return region->BoundingBox();
  }

  renderer_gl_test::ScopedKRVContext gl;
  // Zoom 15 over kAnchor; the table's single default style is the one Text() selects with style
  // number 1.
  LabelEnvironment env{MakeCamera(kAnchor, 15), Table({LabelStyle({})})};
};

LabelElement Icon(int width, int height, uint32_t argb = 0xFF3060C0u) {
  return LabelElement::MakeIconElement(ImageIcon(width, height, argb));
}

LabelElement Text(const std::string& text) {
  return LabelElement::MakeTextElement(std::string(text), StyleNumber(1));
}

}  // namespace

TEST_CASE("position bits decode to attachments, and others report and give 0") {
  struct Case {
    uint8_t bits;
    int32_t attachment;
  };
  // Bits 5 and the invalid values 0, 8 and 12 all give attachment 0, so the returned value alone
  // cannot tell a bad input from attachment 0.
  for (const Case c : {Case{5, 0}, Case{6, 4}, Case{7, 2}, Case{9, 1}, Case{10, 8}, Case{11, 7},
                       Case{13, 3}, Case{14, 6}, Case{15, 5}, Case{0, 0}, Case{8, 0}, Case{12, 0}}) {
    CAPTURE(static_cast<int>(c.bits));
    CHECK(GLPointLabel::AttachmentFromPositionBits(c.bits) == c.attachment);
  }
}

TEST_CASE("the factory makes a point label from the point of interest, or none") {
  LabelFixture f;
  SUBCASE("an icon with a secondary text to the right, justified left") {
    auto label = f.MakePoint(POIParts(kAnchor)
                                 .Primary({Icon(20, 10)})
                                 .Secondary({Text("Quay")})
                                 .Relative({0x72}));
    CHECK(label->label_type() == GLLabel::kPointLabel);
    CHECK(label->secondary_position().attachment == GLPointLabel::kAttachRight);
    CHECK(label->secondary_position().justification == GLLabelGroup::kJustifyLeft);
    CHECK(label->secondary_group()->justification() == GLLabelGroup::kJustifyLeft);
    // Bounds holds one region per visible group, here the primary and the secondary.
    CHECK(label->Bounds().size() == 2);
    CHECK(label->StringValue() ==
          "{point label {primary: [GLLabelGroupElementIcon ]}{secondary: [Quay ]}}");
  }
  SUBCASE("nothing to show, no position, or a secondary group without relative position") {
    // Empty parts, parts with no position, and a secondary group with no Relative byte each make
    // the factory return null.
    CHECK_FALSE(f.Make(POIParts(kAnchor)));
    CHECK_FALSE(f.Make(POIParts(kAnchor).Primary({Icon(8, 8)}).NoPosition()));
    CHECK_FALSE(f.Make(POIParts(kAnchor).Primary({Icon(8, 8)}).Secondary({Text("A")})));
  }
  SUBCASE("spotlight tiles lose their text unless spotlight text is on") {
    const POIParts only_text = POIParts(kAnchor).Primary({Text("Pier")});
    // The flag is read when the label is created, so changing it between Make calls changes the
    // outcome for the same parts.
    f.env.params->spotlight_params.spotlight_labels_visible = false;
    // A text-only label on a spotlight tile loses its only element, so no label is made.
    CHECK_FALSE(f.Make(only_text, KRVTileTypeSpotlight()));
    CHECK(f.Make(only_text, KRVTileTypeBase()));
    f.env.params->spotlight_params.spotlight_labels_visible = true;
    CHECK(f.Make(only_text, KRVTileTypeSpotlight()));
  }
}

TEST_CASE("secondary offsets follow the attachment and the justification") {
  LabelFixture f;
  // A primary of 40 x 20 and a secondary of 30 x 10: pw 20, ph 10, sw 15, sh 5.
  const auto label = f.MakePoint(POIParts(kAnchor)
                                 .Primary({Icon(40, 20)})
                                 .Secondary({Icon(30, 10)})
                                 .Relative({0x95}));
  struct Case {
    int32_t attachment, justification;
    float min_x, max_x, min_y, max_y;
  };
  // min_y to max_y grow downward. 0 centres the secondary on the anchor. 2 puts it right of the
  // primary from pw to pw + 2·sw (20 to 50), and 4 mirrors that to the left (-50 to -20). 1 puts
  // it above (-20 to -10) and 3 below (10 to 20). 5 to 8 are the right/left, below/above corners.
  // For attachment 1, justification 1 ends the box at x = 0 and justification 2 starts it there. 9
  // gives an empty box.
  for (const Case c : {Case{0, 0, -15, 15, -5, 5}, Case{1, 0, -15, 15, -20, -10},
                       Case{1, 1, -30, 0, -20, -10}, Case{1, 2, 0, 30, -20, -10},
                       Case{2, 0, 20, 50, -5, 5}, Case{3, 2, 0, 30, 10, 20},
                       Case{4, 0, -50, -20, -5, 5}, Case{5, 0, 20, 50, 10, 20},
                       Case{6, 0, -50, -20, 10, 20}, Case{7, 0, 20, 50, -20, -10},
                       Case{8, 0, -50, -20, -20, -10}, Case{9, 0, 0, 0, 0, 0}}) {
    CAPTURE(c.attachment);
    CAPTURE(c.justification);
    const auto o = GLPointLabel::SecondaryOffsets(label->primary_group(), label->secondary_group(),
                                                  {c.attachment, c.justification});
    CHECK(o.min_x == c.min_x);
    CHECK(o.max_x == c.max_x);
    CHECK(o.min_y == c.min_y);
    CHECK(o.max_y == c.max_y);
  }
  // The collision box of attachment 1, justification 1 begins 10 pixels left of the primary.
  const auto primary = GLPointLabel::PrimaryOffsets(label->primary_group());
  CHECK(primary.min_x == -20);
}

TEST_CASE("half sizes are truncated, then halved rounding down") {
  LabelFixture f;
  struct Case {
    float padding;
    float half;
  };
  // Blanks of 31 and of 32.9 (32 wide); the group's size is halved as a whole number.
  for (const Case c : {Case{31, 15}, Case{32.9f, 16}}) {
    const auto label = f.MakePoint(
        POIParts(kAnchor).Primary({LabelElement::MakePaddingElement(c.padding)}));
    CHECK(GLPointLabel::PrimaryOffsets(label->primary_group()).max_x == c.half);
  }
  const auto text = f.MakePoint(POIParts(kAnchor).Primary({Text("Mill")}));
  const float width = text->primary_group()->width();
  // Text follows the same rule: the width is truncated to an int, then shifted right once.
  CHECK(GLPointLabel::PrimaryOffsets(text->primary_group()).max_x ==
        static_cast<float>(static_cast<int>(width) >> 1));
}

TEST_CASE("upright bounds follow the camera; a flat camera that only pans keeps them") {
  LabelFixture f;
  auto label = f.MakePoint(POIParts(kAnchor).Primary({Icon(40, 20)}));
  // Bounds()[0] is the primary group's region, here in world units.
  const Rectangle2D box = LabelFixture::Box(label->Bounds()[0]);
  // A flat camera over the anchor: 40 x 20 pixels of the pixel scale.
  const double pixel = label->pixel_scale();
  // A flat camera gives each pixel pixel_scale world units, so the 40 × 20 icon spans 40·pixel by
  // 20·pixel, within 1%.
  CHECK(box.width() == doctest::Approx(40 * pixel).epsilon(0.01));
  CHECK(box.height() == doctest::Approx(20 * pixel).epsilon(0.01));
  CHECK(box.ContainsPoint(kAnchor));

  SUBCASE("panning flat keeps the very regions") {
    const krvcore::model::Region2D* before = label->Bounds()[0];
    // UpdateCamera reports true, yet a flat pan reuses the same region object; the check compares
    // pointers.
    CHECK(label->UpdateCamera(MakeCamera({kAnchor.x + 5000, kAnchor.y}, 15)));
    CHECK(label->Bounds()[0] == before);
  }
  SUBCASE("a tilted camera recomputes on every call") {
    // Tilting stretches an upright label's footprint on the ground, so its world box gets taller.
    CHECK(label->UpdateCamera(MakeCamera(kAnchor, 15, 40)));
    const Rectangle2D tilted = LabelFixture::Box(label->Bounds()[0]);
    CHECK(tilted.height() > box.height());
    // Moving a tilted camera changes the projection again, so the height no longer matches the
    // first tilted box.
    CHECK(label->UpdateCamera(MakeCamera({kAnchor.x, kAnchor.y + 20000}, 15, 40)));
    CHECK(LabelFixture::Box(label->Bounds()[0]).height() != doctest::Approx(tilted.height()));
  }
  SUBCASE("a box reaching above the horizon has no region") {
    bool ok = true;
    const auto camera = MakeCamera(kAnchor, 15, 60);
    // Under tilt 60, a 20 × 20 offset box at (128, -2000) projects to no region and clears ok; the
    // same box at (128, 128) projects and leaves ok true.
    CHECK_FALSE(GLPointLabel::ApplyProjectionToOffsetGroup({-10, 10, -10, 10}, {128, -2000},
                                                           *camera, &ok));
    CHECK_FALSE(ok);
    CHECK(GLPointLabel::ApplyProjectionToOffsetGroup({-10, 10, -10, 10}, {128, 128}, *camera, &ok));
    CHECK(ok);
}
}

TEST_CASE("a ground label's bounds lie on the ground with a fixed world size") {
  LabelFixture f;
  // Rotation 0 is not the upright marker: the label lies on the ground, its x axis east.
  auto label = f.MakePoint(POIParts(kAnchor).Rotation(0).Primary({Icon(40, 20)}));
  CHECK(label->IsRotated());
  const Rectangle2D flat = LabelFixture::Box(label->Bounds()[0]);
  CHECK(flat.width() == doctest::Approx(40 * label->pixel_scale()).epsilon(0.02));
  CHECK(flat.height() == doctest::Approx(20 * label->pixel_scale()).epsilon(0.02));
  // Tilting changes nothing of its world size.
  CHECK(label->UpdateCamera(MakeCamera(kAnchor, 15, 45)));
  const Rectangle2D tilted = LabelFixture::Box(label->Bounds()[0]);
  CHECK(tilted.width() == doctest::Approx(flat.width()).epsilon(0.02));
  CHECK(tilted.height() == doctest::Approx(flat.height()).epsilon(0.02));
}

TEST_CASE("a hidden secondary group has no visible bound and comes back without a camera") {
  LabelFixture f;
  auto label = f.MakePoint(POIParts(kAnchor)
                                 .Primary({Icon(20, 20)})
                                 .Secondary({Icon(30, 10)})
                                 .Relative({0x71}));
  REQUIRE(label->Bounds().size() == 2);
  // Hiding the secondary drops its region from Bounds, but SecondaryGroupBounds still returns one.
  label->SetSecondaryGroupVisible(false);
  CHECK(label->Bounds().size() == 1);
  const krvcore::model::Region2D* secondary = label->SecondaryGroupBounds();
  REQUIRE(secondary != nullptr);
  // Right of the primary.
  CHECK(secondary->BoundingBox().low().x > LabelFixture::Box(label->Bounds()[0]).low().x);
  // Showing it again restores both bounds.
  label->SetSecondaryGroupVisible(true);
  CHECK(label->Bounds().size() == 2);
}

TEST_CASE("a rendering copy keeps the layout and its groups answer to it") {
  LabelFixture f;
  auto label = f.MakePoint(POIParts(kAnchor)
                                 .Primary({Icon(20, 20)})
                                 .Secondary({Text("Wharf")})
                                 .Relative({0x71}));
  // Cloning makes a rendering copy that shares the identifier and is flagged as needing an update.
  // Its groups name the copy, not the source, as their owner.
  auto copy = label->Clone(platform::RunLoop::main());
  auto* point = static_cast<GLPointLabel*>(copy.get());
  CHECK(point->rendering_copy());
  CHECK(point->needs_update());
  CHECK(point->identifier() == label->identifier());
  CHECK(point->Bounds().size() == 2);
  CHECK(point->primary_group()->owner() == point);
  CHECK(point->secondary_group()->width() == label->secondary_group()->width());
}

TEST_CASE("the labeller places the point labels that point-of-interest features make") {
  LabelFixture f;
  platform::ManualTimeScope time{1000.0, 1000.0};
  auto& params = *f.env.params;
  // A 30000-unit square around kAnchor, so all three features lie inside the labeling frustum.
  params.labeling_frustum = std::make_unique<krvcore::model::WrappedFrustum2D>(
      Point2D{kAnchor.x - 15000, kAnchor.y - 15000}, Point2D{kAnchor.x + 15000, kAnchor.y - 15000},
      Point2D{kAnchor.x - 15000, kAnchor.y + 15000}, Point2D{kAnchor.x + 15000, kAnchor.y + 15000});
  params.new_labels_allowed = true;
  // A budget this large keeps labeling from being cut short before every feature is tried.
  params.time_budget_ms = 1000000;
  const auto feature = [&](Point2D at, int16_t rank) {
    return std::shared_ptr<krvcore::vector::LabelableFeature>(
        MakeFeature(MakePOI(POIParts(at).Rank(rank).Primary({Icon(40, 20)})), f.env.table));
  };
  // At zoom 15 a pixel is 128 world units: the second icon overlaps the first, the third not.
  auto first = feature(kAnchor, 10);
  // 1000 units is under 8 pixels, far less than the 40-pixel icon width, so these two collide.
  // 10000 units is about 78 pixels, more than 40, so the third stands apart.
  auto overlapping = feature({kAnchor.x + 1000, kAnchor.y}, 5);
  auto apart = feature({kAnchor.x + 10000, kAnchor.y}, 1);
  auto iterator = MakeReffed<krvcore::vector::RankMergingFeatureIterator>();
  iterator->AddUnsortedFeatures({first, overlapping, apart});
  // StartLabeling then FinishLabeling runs the pass to its end before GetLabels is read.
  krvcore::vector::Labeler labeler(nullptr);
  labeler.StartLabeling(iterator, f.env.params);
  labeler.FinishLabeling();
  std::set<const krvcore::vector::LabelableFeature*> placed;
  for (const auto& label : labeler.GetLabels()) {
    CHECK(label->label_type() == GLLabel::kPointLabel);
    CHECK(label->StringValue() == "{point label {primary: [GLLabelGroupElementIcon ]}}");
    placed.insert(label->feature().get());
  }
  // The rank-10 feature wins the overlap with the rank-5 one; the distant rank-1 feature is placed
  // as well.
  CHECK(placed == std::set<const krvcore::vector::LabelableFeature*>{first.get(), apart.get()});
}

TEST_CASE("the secondary group's drawing origin agrees with its collision offsets") {
  LabelFixture f;
  const auto label = f.MakePoint(
      POIParts(kAnchor).Primary({Icon(40, 20)}).Secondary({Icon(30, 10)}).Relative({0x95}));
  struct Case {
    int32_t attachment, justification;
    float x, y;
  };
  // Origins have y pointing up, so y = -max_y of the y-down offsets; attachment 0 gives (-15, -5).
  // Attachment 9 has an empty collision box but still gets the origin (-20, -10), the primary's
  // corner at (-pw, -ph).
  for (const Case c : {Case{0, 0, -15, -5}, Case{1, 0, -15, 10}, Case{1, 1, -30, 10},
                       Case{1, 2, 0, 10}, Case{2, 0, 20, -5}, Case{3, 0, -15, -20},
                       Case{4, 0, -50, -5}, Case{5, 0, 20, -20}, Case{6, 0, -50, -20},
                       Case{7, 0, 20, 10}, Case{8, 0, -50, 10}, Case{9, 0, -20, -10}}) {
    CAPTURE(c.attachment);
    CAPTURE(c.justification);
    const auto origin = GLPointLabel::SecondaryOrigin(
        *label->primary_group(), *label->secondary_group(), {c.attachment, c.justification});
    CHECK(origin.x == c.x);
    CHECK(origin.y == c.y);
    // Only attachments 0 to 8 have collision offsets to compare.
    if (c.attachment <= 8) {
      // The collision box (y down) covers the same pixels.
      const auto o = GLPointLabel::SecondaryOffsets(label->primary_group(),
                                                    label->secondary_group(),
                                                    {c.attachment, c.justification});
      CHECK(o.min_x == c.x);
      CHECK(-o.max_y == c.y);
    }
  }
}

TEST_CASE("elements sit in their row by the group's vertical alignment") {
  LabelFixture f;
  struct Case {
    uint8_t alignment;
    float small_center_y;
  };
  // Icons 10 and 20 high in one row; the group's origin is (-15, -10).
  for (const Case c : {Case{0x5, 0}, Case{0x9, 5}, Case{0xD, -5}}) {
    CAPTURE(static_cast<int>(c.alignment));
    auto parts = POIParts(kAnchor).Primary({Icon(10, 10), Icon(20, 20)});
    auto point = f.env.Copy(parts);
    // The primary group's own alignment comes from the model group.
    auto group = std::make_unique<GLLabelGroup>(
        krvcore::model::LabelGroup({Icon(10, 10), Icon(20, 20)}, c.alignment), f.env.table, 14,
        GLLabelGroup::kLabelTypePoint, 1.0f, &f.env.theme, 64, false, nullptr,
        f.env.atlases->icon_texture_cache(), nullptr);
    point->SetPrimaryGroup(std::move(group));
    point->Update(false, 1.0f);
    REQUIRE(point->icon_sprites().size() == 2);
    CHECK(point->icon_sprites()[0]->offset().y == c.small_center_y);
    // The row is 30 wide from x = -15: the 10-wide icon centres at -15 + 5 = -10, and the 20-wide
    // one at -15 + 10 + 10 = 5.
    CHECK(point->icon_sprites()[0]->offset().x == -10);
    CHECK(point->icon_sprites()[1]->offset().y == 0);
    CHECK(point->icon_sprites()[1]->offset().x == 5);
  }
}

}  // namespace gl_point_label_cases
