// Lines, roads and line labels from line and label ops.

#include "tiles/line.h"

#include <doctest/doctest.h>

#include "model/model_constants.h"
#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "tiles/line_label.h"
#include "tiles/road.h"
#include "tiles/vector_tile_test_support.h"

namespace line_cases {

using namespace vector_tile_test;
using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

// Breaks are vertex indices where a new polyline begins. On seven points, {2, 5} gives lines of 2,
// 3 and 2 vertices. A break at 0 leaves an empty first line, and a break past the end (9) leaves
// an empty last line. Out-of-order {5, 3} gives an empty middle line.
TEST_CASE("Vertex breaks split the decoded points into polylines") {
  const KRVWireContext context = Context(Coords(18, 0, 0));
  const auto blob = VarIntPoints({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
  struct Case {
    std::vector<int32_t> breaks;
    std::vector<size_t> sizes;
  };
  const Case cases[] = {
      {{}, {7}}, {{2, 5}, {2, 3, 2}}, {{0}, {0, 7}}, {{9}, {7, 0}}, {{5, 3}, {5, 0, 2}},
  };
  for (const auto& c : cases) {
    const KRVPolylineList lines =
        KRVPolylinesFromVertexData(blob.bytes(), blob.size(), c.breaks, context);
    std::vector<size_t> sizes;
    for (const auto& line : lines) sizes.push_back(line->numberOfVertices());
    CHECK(sizes == c.sizes);
  }
}

TEST_CASE("Lines and roads") {
  const KRVWireContext context = Context(Coords(14, 0, 0));
  auto op = KRVx_TVBCLineRenderOp::message();
  // Without vertex data a line op yields no line at all.
  CHECK_FALSE(KRVLine::unpackedWithProto(*op, context));
  op->setVertexData(VarIntPoints({{0, 0}, {1, 1}}));
  // Caps the op does not carry read as its defaults, shape 1.
  auto plain = KRVLine::unpackedWithProto(*op, context);
  REQUIRE(plain);
  CHECK(plain->startCap() == 1);
  CHECK(plain->endCap() == 1);
  op->setStartCap(KRVx_TVBCLineRenderOp_CapShape(2));
  op->setEndCap(KRVx_TVBCLineRenderOp_CapShape(3));
  auto line = KRVLine::unpackedWithProto(*op, context);
  REQUIRE(line);
  CHECK(line->startCap() == 2);
  CHECK(line->endCap() == 3);
  op->setStartCap(KRVx_TVBCLineRenderOp_CapShape(0));
  auto open = KRVLine::unpackedWithProto(*op, context);
  REQUIRE(open);
  CHECK(open->startCap() == 0);
  CHECK(open->endCap() == 3);
  // Type codes the tests pin: 8 for a plain line here and 11 for a line label below.
  CHECK(line->type() == 8);
  CHECK_FALSE(line->serverID().valid());

  // A road needs the road metadata extension; without it, unpacking gives null.
  CHECK_FALSE(KRVRoad::unpackedWithProto(*op, context));
  auto metadata = KRVx_TVBCRoadwiseRoadMetadata::message();
  metadata->setAttributes(9);
  metadata->setPriority(2);
  op->setExtension(Ext::roadMetadata(), metadata);
  auto road = KRVRoad::unpackedWithProto(*op, context);
  REQUIRE(road);
  // Road attributes are not the wire value verbatim: wire 9 reads back as 17.
  CHECK(road->attributes() == 17);
  CHECK(road->isTravelProhibitedForward());
  CHECK(road->isTunnel());
  CHECK_FALSE(road->isRamp());
  CHECK(road->priority() == 2);
}

TEST_CASE("Line labels read anchor, offsets, zooms and attributes") {
  const KRVWireContext context = Context(Coords(15, 0, 0));
  auto op = KRVx_TVBCLabelRenderOp::message();
  CHECK_FALSE(KRVLineLabel::unpackedWithProto(*op, context));
  op->linePosition()->setVertexData(VarIntPoints({{0, 0}, {10, 0}}));
  // At tile zoom 15 these eighths give the zoom range 16 to 19 checked below. Wire attribute 8
  // makes the label unable to flip without hiding it when tilted.
  op->setMaxAdditionalZoomEighths(20);
  op->setMinAdditionalZoomEighths(12);
  op->setAttributes(8);
  auto label = KRVLineLabel::unpackedWithProto(*op, context);
  REQUIRE(label);
  CHECK(label->type() == 11);
  CHECK(label->anchor() == 1);
  CHECK(label->minZoomLevel() == 16);
  CHECK(label->maxZoomLevel() == 19);
  CHECK_FALSE(label->canFlip());
  CHECK_FALSE(label->shouldHideLabelWhenTilted());
  // The unpacker keeps a single polyline and a single label group.
  CHECK(label->lines().size() == 1);
  CHECK(label->labelGroups().size() == 1);
  // Built directly to check that a max zoom of -1 becomes the model maximum.
  const KRVLineLabel unbounded(KRVRenderOpInfo(0, nullptr, 0, 0), {}, {}, {}, 0, 0.0f, 1, 0.0f, 15,
                               -1, 0);
  CHECK(unbounded.maxZoomLevel() == KRVx_kModel_MaxZoom);
  // Anchors just outside 1..3, on both sides, fall back to 1.
  for (int32_t anchor : {0, 4}) {
    op->linePosition()->setAnchor(KRVx_TVBCPolylineLabelPosition_Anchor(anchor));
    CHECK(KRVLineLabel::unpackedWithProto(*op, context)->anchor() == 1);
  }
}

}  // namespace line_cases
