// The wire context builds render-op info from mapped extensions and resolves styling IDs.

#include "tiles/wire_context.h"

#include <doctest/doctest.h>

#include "proto/messages/client_parameters.pb.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "tiles/spotlight_params.h"
#include "tiles/style_table.h"
#include "tiles/vector_tile_test_support.h"

namespace wire_context_cases {

using namespace vector_tile_test;
using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;
using krvcore::model::StyleID;

// Checks that metadata is built only from extensions that are both mapped and present. Also checks
// that the index, zGrade and zWithinGrade pass through unchanged.
TEST_CASE("Render-op info carries only the mapped extensions that the op has") {
  const KRVWireContext context = Context(Coords(10, 1, 1));
  const KRVRenderOpExtensionMappings mappings = {
      {KRVFeatureMetadataKey::indoorBuildingMetadata, Ext::indoorBuildingMetadata()},
      {KRVFeatureMetadataKey::indoorRelationMetadata, Ext::indoorRelationMetadata()},
  };
  auto op = KRVx_TVBCAreaRenderOp::message();
  op->setZGrade(-2);
  // A value with the top bits set shows that zWithinGrade is carried as an unsigned 32-bit value,
  // with no truncation or sign change.
  op->setZWithinGrade(0xFFFFFFF0u);

  // No extension is set yet, so the lazily built metadata stays null while the explicit server
  // index 9 is still recorded.
  const KRVRenderOpInfo none = context.renderOpInfoFromProtoRenderOp(*op, mappings, 9);
  CHECK_FALSE(none.featureMetadata());
  CHECK(none.serverRenderOpIndex() == 9);
  CHECK(none.zGrade() == -2);
  CHECK(none.zWithinGrade() == 0xFFFFFFF0u);

  auto relation = KRVx_TVINDIndoorRelationProto::message();
  // Only the relation extension is present, so the building mapping finds nothing and its field
  // stays unset.
  op->setExtension(Ext::indoorRelationMetadata(), relation);
  const KRVRenderOpInfo some = context.renderOpInfoFromProtoRenderOp(*op, mappings);
  REQUIRE(some.featureMetadata());
  CHECK(some.featureMetadata()->hasIndoorRelationMetadata());
  CHECK(some.featureMetadata()->indoorRelationMetadata() == relation);
  CHECK_FALSE(some.featureMetadata()->hasIndoorBuildingMetadata());
  // Without a mapping nothing is gathered, whatever the op carries.
  CHECK_FALSE(context.renderOpInfoFromProtoRenderOp(*op).featureMetadata());
}

TEST_CASE("A style id wins over a style index, which the style table resolves") {
  auto style = KRVx_TVBCMultiZoomStyle::message();
  style->setId_p(4242);
  std::shared_ptr<const KRVStyleTable> table = KRVStyleTable::unpackedWithMultiZoomStyles(
      std::vector<std::shared_ptr<KRVx_TVBCMultiZoomStyle>>{style});
  const KRVWireContext context(Coords(10, 1, 1), Options(1, 1), table);

  auto op = KRVx_TVBCLineRenderOp::message();
  // Neither field is set, so the result is {0, 0} without any style-table lookup.
  CHECK(context.unpackStylingIDWithProtoRenderOp(*op, 3) == StyleID{0, 0});
  op->setMultiZoomStyleIndex(0);
  // Index 0 is the only style in the table, so it resolves to that style's id 4242 paired with the
  // requested type 3.
  CHECK(context.unpackStylingIDWithProtoRenderOp(*op, 3) == StyleID{4242, 3});
  op->setMultiZoomStyleIndex(5);
  // Index 5 is past the one-entry table, and the test expects the table to answer {0, 0}.
  CHECK(context.unpackStylingIDWithProtoRenderOp(*op, 3) == StyleID{0, 0});
  op->setMultiZoomStyleId(77);
  // Index 5 is still set, but the id takes precedence and is paired with the type unchanged.
  CHECK(context.unpackStylingIDWithProtoRenderOp(*op, 3) == StyleID{77, 3});

  // The world-based constructor takes the vertex encoding directly and leaves tile coordinates
  // null.
  const KRVWireContext worldBased(2, table);
  CHECK(worldBased.hasWorldBasedCoordinates());
  CHECK_FALSE(worldBased.tileCoords());
  CHECK(worldBased.worldBasedVertexEncoding() == 2);
}

TEST_CASE("Spotlight switches follow the vector-maps parameters") {
  using krvcore::vector::SpotlightParams;
  // Compares the three switches of one parameter set against the expected values.
  auto check = [](const SpotlightParams& p, bool styler, bool visible, bool clickable) {
    CHECK(p.spotlight_styler_enabled == styler);
    CHECK(p.spotlight_labels_visible == visible);
    CHECK(p.secondary_labels_clickable == clickable);
  };
  check(SpotlightParams(), true, true, true);
  // A null parameters pointer behaves like the default-constructed set, with every switch on.
  check(SpotlightParams(nullptr), true, true, true);
  auto params = KRVx_PXHVectorMapsParametersProto::message();
  check(SpotlightParams(params.get()), true, true, true);
  // Each following setter turns off one more switch, and the earlier ones stay off; the check
  // expects this visibility value to clear only the labels-visible switch.
  params->setDisableSecondaryLabelClickability(true);
  check(SpotlightParams(params.get()), true, true, false);
  params->setSpotlightLabelVisibility(KRVx_PXHVectorMapsParametersProto_LabelVisibility(1));
  check(SpotlightParams(params.get()), true, false, false);
  params->setDisableSpotlightRumbowStyler(true);
  check(SpotlightParams(params.get()), false, false, false);
}

}  // namespace wire_context_cases
