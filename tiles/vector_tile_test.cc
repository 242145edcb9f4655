// The vector tile's header, copyrights, offline answers, expiration states and diff tiles.

#include "tiles/vector_tile.h"

#include <doctest/doctest.h>

#include "proto/messages/ad_metadata.pb.h"
#include "proto/messages/client_parameters.pb.h"
#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/pb_mutable_array.h"
#include "tiles/line.h"
#include "tiles/point_of_interest.h"
#include "tiles/tile_expiration_state.h"
#include "tiles/vector_tile_test_support.h"

namespace vector_tile_cases {

using namespace vector_tile_test;
using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

namespace {

// Builds a spotlight tile at zoom 10, x 1, y 2 with fixed numbers that later checks read back: 3
// as dataVersion, 5 as serverPerTileEpoch, 99 as the expiration validation time, 6 as majorEpoch,
// and 4 as perTileEpoch when the type is personalized.
std::shared_ptr<KRVVectorTile> Tile(KRVFeatureList features,
                                    std::optional<KRVVectorModifierList> modifiers = std::nullopt,
                                    uint8_t attributes = 0, std::vector<std::string> providers = {},
                                    std::shared_ptr<KRVTileType> type = KRVTileTypeSpotlight()) {
  return std::make_shared<KRVVectorTile>(nullptr, Coords(10, 1, 2), 3, attributes, 4, 5,
                                         std::nullopt, std::move(providers), 0, std::move(features),
                                         std::move(type), std::move(modifiers), 99, 6);
}

// A point of interest with one label at local (0, 0); searchResult marks it as a search result
// through interactivity metadata, and ad attaches empty ad metadata.
KRVFeaturePtr Poi(bool searchResult, bool ad) {
  auto op = KRVx_TVBCLabelRenderOp::message();
  op->pointPosition()->position()->setPointData(VarIntPoints({{0, 0}}));
  if (searchResult) {
    auto interactivity = KRVx_TVBCInteractivityMetadata::message();
    interactivity->setIsSearchResult(true);
    op->setExtension(Ext::interactivityMetadataForLabel(), interactivity);
  }
  if (ad) op->setExtension(Ext::adMetadata(), KRVLAdMetadata::message());
  return KRVPointOfInterest::unpackedWithProto(*op, Context(Coords(10, 1, 2)));
}

// A line with no polylines, told apart only by its render op index, which the UWF conversion turns
// into a modifier's serverRenderOpIndex.
KRVFeaturePtr Line(uint64_t renderOpIndex) {
  return std::make_shared<KRVLine>(KRVRenderOpInfo(renderOpIndex, nullptr, 0, 0), KRVPolylineList{},
                                   krvcore::model::StyleID{}, 0, 0.0f, 0);
}

}  // namespace

TEST_CASE("The record header is the edition and the epoch, big-endian") {
  platform::MutableData out;
  // Edition 0x01020304 goes out most significant byte first and epoch -1 as four 0xFF bytes, eight
  // bytes in all, matching tileEncodedHeaderSize.
  KRVVectorTile::populateHeaderForEdition(0x01020304, -1, &out);
  CHECK(out.toData() == platform::Data(std::vector<uint8_t>{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}));
  CHECK(KRVVectorTile::tileEncodedHeaderSize() == 8);
  const platform::Data drat = platform::Data::fromString("xxDRAT");
  // The magic is looked for at the given offset: the bytes from offset 2 match, one byte later
  // does not, and a negative offset is rejected.
  CHECK(KRVVectorTile::checkTileMagicInData(drat, 2));
  CHECK_FALSE(KRVVectorTile::checkTileMagicInData(drat, 3));
  CHECK_FALSE(KRVVectorTile::checkTileMagicInData(drat, -2));
}

TEST_CASE("Copyrights, offline answers and expiration states") {
  CHECK(Tile({}, std::nullopt, 0, {"A", "A"})->copyrights() == std::vector<std::string>{"A"});
  CHECK_FALSE(Tile({})->copyrights());

  auto params = KRVx_PXHVectorMapsParametersProto::message();
  struct Case {
    uint8_t attributes;
    bool borderTiles;
    bool expected;
  };
  // Without offline border tiles only attributes 0 may go offline; with them 1 and 3 may and 0 may
  // not, so the parameters flip the answer for the same attributes.
  const Case cases[] = {{0, false, true}, {2, false, false}, {3, false, false},
                        {0, true, false}, {1, true, true},   {3, true, true}};
  for (const auto& c : cases) {
    auto tile = Tile({}, std::nullopt, c.attributes);
    params->setOfflineBorderTiles(c.borderTiles);
    CHECK(tile->canOfflineWithVectorMapsParams(params.get()) == c.expected);
  }
  CHECK_FALSE(Tile({}, std::nullopt, 0)->canOfflineWithVectorMapsParams(nullptr));

  auto tile = Tile({});
  CHECK(tile->serverPerTileEpoch() == 5);
  // The refresh replaces the constructor's epoch 5 and stamps the expiration state with the given
  // validation time.
  tile->refreshServerPerTileEpoch(8, 123);
  CHECK(tile->serverPerTileEpoch() == 8);
  CHECK(tile->expirationState()->validationTime() == 123);
  // The personalized type yields a per-tile expiration state, which the cast below requires,
  // carrying the constructor's 4.
  auto personal = Tile({}, std::nullopt, 0, {}, KRVTileTypeSpotlightPersonalizedDeftmapsModifier());
  auto perTile =
      std::dynamic_pointer_cast<KRVVectorTileExpirationState>(personal->expirationState());
  REQUIRE(perTile);
  CHECK(perTile->perTileEpoch() == 4);
}

TEST_CASE("Edits of other types make no modifier list at all") {
  const KRVWireContext context = Context(Coords(10, 1, 2));
  auto edits = KRVx_PBArray::arrayWithObjects({});
  auto other = KRVx_TVBCRenderOpDiff::message();
  other->setType(KRVx_TVBCRenderOpDiff_DiffType(2));
  other->baseTileOpIdArray()->addUInt64(1);
  edits->addObject(other);
  // A type-2 edit alone yields no modifier list, null rather than empty.
  CHECK_FALSE(KRVVectorModifier::unpackedWithEditProtos(*edits, context));
  auto removal = KRVx_TVBCRenderOpDiff::message();
  removal->setType(KRVx_TVBCRenderOpDiff_DiffType(1));
  removal->baseTileOpIdArray()->addUInt64(3);
  edits->addObject(removal);
  // The type-2 edit stays in the array, yet the list holds one modifier, so only the type-1 edit
  // contributes, indexed by its base tile op id 3.
  const auto modifiers = KRVVectorModifier::unpackedWithEditProtos(*edits, context);
  REQUIRE(modifiers);
  REQUIRE(modifiers->size() == 1);
  CHECK((*modifiers)[0]->serverRenderOpIndex() == 3);
  CHECK((*modifiers)[0]->attributes() == 0);
}

TEST_CASE("Diff tiles keep search results, ads and additions") {
  const KRVFeaturePtr search = Poi(true, false);
  const KRVFeaturePtr ad = Poi(false, true);
  const KRVFeaturePtr plain = Poi(false, false);
  const KRVFeaturePtr added = Line(5);
  // Modifier 5 adds a feature and modifier 6 removes one; the base features mix a search result,
  // an ad, a plain point and a line.
  auto spotlight = Tile({search, ad, plain, Line(1)},
                        KRVVectorModifierList{std::make_shared<KRVVectorModifier>(5, added),
                                              KRVVectorModifier::removal(6)});
  auto adds = KRVVectorTile::tileFromDiffTileAdds(*spotlight);
  // Search results and ads stay in order, the plain point and Line(1) go, and the added feature
  // follows them; the removal contributes nothing.
  CHECK(adds->features() == KRVFeatureList{search, ad, added});
  // The result carries no modifiers but keeps the source's version, epochs and validation time.
  CHECK_FALSE(adds->vectorModifiers());
  CHECK(adds->dataVersion() == 3);
  CHECK(adds->majorEpoch() == 6);
  CHECK(adds->serverPerTileEpoch() == 5);
  CHECK(adds->tileExpirationState()->validationTime() == 99);

  const KRVFeaturePtr a = Line(5);
  const KRVFeaturePtr b = Line(9);
  const auto removal = KRVVectorModifier::removal(2);
  std::shared_ptr<const KRVVectorTile> uwf = Tile({a, b}, KRVVectorModifierList{removal});
  // The UWF tile's features become add modifiers placed after its existing modifiers, leaving the
  // converted tile with no features.
  auto converted = KRVVectorTile::tileFromUWFDiffTile(uwf);
  CHECK(converted->features().empty());
  const auto& modifiers = *converted->vectorModifiers();
  REQUIRE(modifiers.size() == 3);
  CHECK(modifiers[0] == removal);
  // Each add takes its feature's render op index, 5 and 9, and keeps the very same feature object.
  CHECK(modifiers[1]->serverRenderOpIndex() == 5);
  CHECK(modifiers[1]->feature() == a);
  CHECK(modifiers[2]->serverRenderOpIndex() == 9);
  CHECK(modifiers[2]->isAdd());
  std::shared_ptr<const KRVVectorTile> empty = Tile({});
  // With neither features nor modifiers the conversion hands back the same tile object.
  CHECK(KRVVectorTile::tileFromUWFDiffTile(empty) == empty);
}

}  // namespace vector_tile_cases
