// Label positions, alignments, ranks, zoom ranges and label groups from label ops.

#include "tiles/label_conversions.h"

#include <doctest/doctest.h>

#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "tiles/vector_tile_test_support.h"

namespace label_conversions_cases {

using namespace krvcore::model;
using namespace vector_tile_test;

// Justifications only gain the value 4. Anchor points outside 1 to 9 (0 and 10 here) give 0, and
// tie points outside 0 to 15 give 0xD6.
TEST_CASE("Alignments from justifications, anchor points and tie points") {
  CHECK(MakeAlignmentWithLabelGroupJustification(1) == 5);
  CHECK(MakeAlignmentWithLabelGroupJustification(3) == 7);
  const int anchors[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const int anchorBytes[] = {0, 5, 2, 3, 9, 10, 11, 13, 14, 15, 0};
  for (size_t i = 0; i < std::size(anchors); ++i) {
    CHECK(MakeAlignmentWithAbsoluteLabelPositionAnchorPoint(anchors[i]) == anchorBytes[i]);
  }
  CHECK(MakeAlignmentWithLabelTiePointPosition(0) == 0xA7);
  CHECK(MakeAlignmentWithLabelTiePointPosition(9) == 0x76);
  CHECK(MakeAlignmentWithLabelTiePointPosition(15) == 0xF6);
  CHECK(MakeAlignmentWithLabelTiePointPosition(16) == 0xD6);
  CHECK(MakeAlignmentWithLabelTiePointPosition(-1) == 0xD6);
}

TEST_CASE("Ranks and zoom ranges of label ops") {
  const KRVWireContext context = Context(Coords(15, 0, 0));
  auto op = KRVx_TVBCLabelRenderOp::message();
  // Each pair is a rank and its expected clamped value; -5 is below 0 and 40000 exceeds the int16
  // maximum.
  const int32_t ranks[][2] = {{-5, 0}, {0, 0}, {1234, 1234}, {40000, 32767}};
  for (const auto& r : ranks) {
    op->setRank(r[0]);
    CHECK(ValidatedModelRank(*op, context) == r[1]);
  }

  struct ZoomCase {
    std::optional<int32_t> minEighths;
    std::optional<int32_t> maxEighths;
    LabelZoomRange expected;
  };
  // Expected ranges for tile zoom 15. The minimum gains whole zooms of the minimum eighths and a
  // remainder above 3 sets showAfterHalfZoom. The maximum is 22, or the minimum plus the maximum
  // eighths rounded, so 12 and 20 give 16 and 19.
  const ZoomCase cases[] = {
      {std::nullopt, std::nullopt, {15, 22, false}},
      {12, std::nullopt, {16, 22, true}},
      {11, std::nullopt, {16, 22, false}},
      {12, 20, {16, 19, true}},
      {-12, std::nullopt, {14, 22, false}},  // the remainder keeps the sign of the eighths
      {INT32_MIN,
       INT32_MAX,
       {15 + INT32_MIN / 8, 15 + INT32_MIN / 8 + (int64_t{INT32_MAX} + 4) / 8, false}},
  };
  for (const auto& c : cases) {
    auto zoomOp = KRVx_TVBCLabelRenderOp::message();
    if (c.minEighths) zoomOp->setMinAdditionalZoomEighths(*c.minEighths);
    if (c.maxEighths) zoomOp->setMaxAdditionalZoomEighths(*c.maxEighths);
    const LabelZoomRange range = MakeLabelZoomRange(*zoomOp, 15);
    CHECK(range.minZoom == c.expected.minZoom);
    CHECK(range.maxZoom == c.expected.maxZoom);
    CHECK(range.showAfterHalfZoom == c.expected.showAfterHalfZoom);
  }
}

TEST_CASE("Absolute label positions mark missing rotations and bounds with 1.0") {
  auto coords = Coords(18, 0, 0);
  const KRVWireContext context = Context(coords);
  // Decoded points are offsets from the tile's northwest corner: x is added and the y offset is
  // subtracted from the north edge.
  const Point2D nw = {coords->southwestX(), coords->northeastCorner().y};
  auto position = KRVx_TVBCAbsoluteLabelPosition::message();
  position->position()->setPointData(VarIntPoints({{10, 20}}));
  // Only the point is set, so the rotation and bound fields keep the 1.0 the test name refers to.
  AbsolutePosition plain = MakeAbsolutePositionWithLabelPosition(*position, context);
  CHECK(plain.position == Point2D{nw.x + 10, nw.y - 20});
  CHECK(plain.rotation == 1.0f);
  CHECK(plain.bound_rotation == 1.0f);
  CHECK(plain.bound_width == 1.0f);

  // Rotations are given in tenths of a degree and bound sizes in eighths: 450 and 900 become 45
  // and 90, and 16 and 40 become 2 and 5.
  position->setRotation(450);
  position->bound()->setCenterData(VarIntPoints({{1, 1}}));
  position->bound()->setRotation(900);
  position->bound()->setHeight(16);
  position->bound()->setWidth(40);
  AbsolutePosition bounded = MakeAbsolutePositionWithLabelPosition(*position, context);
  CHECK(bounded.rotation == doctest::Approx(45.0));
  CHECK(bounded.bound_center == Point2D{nw.x + 1, nw.y - 1});
  CHECK(bounded.bound_rotation == doctest::Approx(90.0));
  CHECK(bounded.bound_height == 2.0f);
  CHECK(bounded.bound_width == 5.0f);
}

TEST_CASE("Label groups take element styles, line breaks and the group alignment") {
  const KRVWireContext context = Context(Coords(18, 0, 0));
  // The group holds three elements: text A, text B with a line break and its own style id 9, and
  // an element with neither text nor style.
  auto group = KRVx_TVBCLabelGroup::message();
  auto text = KRVx_TVBCLabelElement::message();
  text->setText("A");
  auto styled = KRVx_TVBCLabelElement::message();
  styled->setText("B");
  styled->setLineBreak(true);
  styled->setMultiZoomStyleId(9);
  auto icon = KRVx_TVBCLabelElement::message();
  for (const auto& e : {text, styled, icon}) group->elementArray()->addObject(e);

  SUBCASE("with a styled op the icon element is an icon") {
    const LabelGroup made = MakeLabelGroupWithLabelGroup(*group, context, StyleID{5, 2});
    // There are four entries because B's line break comes before B itself; the text joins A and B
    // with a newline.
    REQUIRE(made.elements().size() == 4);
    CHECK(made.text() == "A\nB");
    // No justification is set, so 5 is the default alignment.
    CHECK(made.alignment() == 5);
    CHECK(made.elements()[0].style_id == StyleID{5, 2});
    CHECK(made.elements()[1].type == LabelElement::kLineBreak);
    // B uses its own style id 9, resolved through the context, in place of the op's {5, 2}.
    CHECK(made.elements()[2].style_id == StyleID{9, 2});
    CHECK(made.elements()[3].type == LabelElement::kIcon);
  }
  SUBCASE("with the default op style an element without style or text is empty") {
    // Justification 2 with 4 ORed in gives alignment 6.
    group->setJustification(KRVx_TVBCLabelGroup_Justification(2));
    // StyleID{0, 0} is taken as the default op style and becomes the invalid {-1, 0}, so the last
    // element is neither text nor icon.
    const LabelGroup made = MakeLabelGroupWithLabelGroup(*group, context, StyleID{0, 0});
    CHECK(made.elements()[3].type == 0);
    CHECK(made.elements()[3].style_id == StyleID{-1, 0});
    CHECK(made.alignment() == 6);
  }
}

TEST_CASE("Feature identifiers need both the cell id and the fingerprint") {
  auto metadata = KRVx_TVBCInteractivityMetadata::message();
  // A null pointer and a fingerprint alone both give an invalid identifier. Only with the cell id
  // as well does it equal FeatureID(3, 7).
  CHECK_FALSE(MakeFeatureIDFromInteractivityMetadata(nullptr).valid());
  metadata->setFprint(7);
  CHECK_FALSE(MakeFeatureIDFromInteractivityMetadata(metadata.get()).valid());
  metadata->setCellId(3);
  CHECK(MakeFeatureIDFromInteractivityMetadata(metadata.get()) == FeatureID(3, 7));
}

}  // namespace label_conversions_cases
