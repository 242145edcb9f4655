// The tile request, client vector tile, label and style, and geometry schemas: field tables,
// defaults the readers rely on, and a vector tile whose render operations carry extensions.

#include <doctest/doctest.h>

#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/directions_polyline.pb.h"
#include "proto/messages/entity_details_common.pb.h"
#include "proto/messages/geometry.pb.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/message_table_checks.h"
#include "proto/messages/paint_parameters.pb.h"
#include "proto/messages/place_id.pb.h"
#include "proto/messages/tile.pb.h"
#include "proto/messages/tile_coordinate.pb.h"
#include "proto/pb_test_support.h"
#include "proto/unknown_field_set.h"

namespace vector_tile_messages_cases {

using namespace message_table_checks;

namespace {

using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

}  // namespace

// Each sample gives descriptor, field number, accessor name, wire type and label letter, here
// including 'P' for packed repeated scalars and a group-typed field on the clickable area.
TEST_CASE("Schema field tables carry the numbers types and packing of the message catalogue") {
  const FieldRow samples[] = {
      {KRVx_PXHMapTileRequestHeader::descriptor, 8, "setEnable3DBuildingMeshes", KRVx_PBTypeBool, 'o'},
      {KRVx_PXHMapTileRequestHeader::descriptor, 10, "screenPixelDensity", KRVx_PBTypeEnum, 'o'},
      {KRVx_PXHMapTileRequestProto::descriptor, 9, "mapTileArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PXHMapTileProto::descriptor, 30, "tuvwCell", KRVx_PBTypeUInt64, 'o'},
      {KRVx_PXHMapTileProto::descriptor, 12, "transitVehicleTypeIdArray", KRVx_PBTypeInt32, 'R'},
      {KRVx_PXHClickableAreaProto::descriptor, 3, "clickableIcon", KRVx_PBTypeGroup, 'o'},
      {KRVx_PXHFeature::descriptor, 1, "id_p", KRVx_PBTypeString, 'o'},
      {KRVx_TVUTileCoordinateProto::descriptor, 4, "tileSize", KRVx_PBTypeInt32, 'o'},
      {KRVx_TVBCLineRenderOp::descriptor, 2, "vertexBreakArray", KRVx_PBTypeInt32, 'P'},
      {KRVx_TVBCLineRenderOp::descriptor, 5, "zWithinGrade", KRVx_PBTypeFixed32, 'o'},
      {KRVx_TVBCLineRenderOp::descriptor, 1001, "zPlaneForSorting", KRVx_PBTypeInt32, 'o'},
      {KRVx_TVBCClientVectorTile::descriptor, 16, "majorEpoch", KRVx_PBTypeUInt32, 'o'},
      {KRVx_TVBCLabelElement::descriptor, 8, "spriteXPosArray", KRVx_PBTypeSInt32, 'P'},
      {KRVx_TVBCIconStyle::descriptor, 6, "highlightColorRgb", KRVx_PBTypeFixed32, 'o'},
      {KRVx_TVBPaintParameterResponse::descriptor, 4, "requestSigningKey", KRVx_PBTypeFixed32, 'o'},
      {KRVx_PXHEfficientMapPointProto::descriptor, 1, "latitude", KRVx_PBTypeSInt32, 'r'},
      {KRVx_TVRRDCompactPolyline::descriptor, 1, "latitudeE7DiffArray", KRVx_PBTypeSInt32, 'P'},
      {KRVx_GSFeatureIdProto::descriptor, 2, "fprint", KRVx_PBTypeFixed64, 'r'},
      {KRVx_PlaceId::descriptor, 99, "autocompleteFallbackQuery", KRVx_PBTypeString, 'o'},
  };
  // With Packing::EveryRow the 'R' and 'P' letters are read as unpacked and packed, so the transit
  // vehicle type ids stand for an unpacked repeated int32 while the 'P' rows stand for packed
  // ones.
  CheckFieldRows(samples, Packing::EveryRow);
  // Required fields stay required in the table even though parsing does not enforce them.
  CHECK(KRVx_PXHMapTileProto::descriptor()->fieldWithNumber(1)->isRequired());
  // Field 3 of the tile coordinate is required; its tile size, field 4, is optional and defaults
  // to 256 in the next test.
  CHECK(KRVx_TVUTileCoordinateProto::descriptor()->fieldWithNumber(3)->isRequired());
  // Render operations reserve the extension numbers from 25000000 up; style key zooms from 1000.
  auto range = KRVx_TVBCLabelRenderOp::descriptor()->extensionRanges();
  // Label render operations must declare exactly one extension range.
  REQUIRE(range.size() == 1);
  CHECK(range[0].start() == 25000000);
  // Indexing [0] directly assumes KeyZoom and PlaceId each declare at least one range; PlaceId's
  // starts at 100, just past its field 99 in the samples.
  CHECK(KRVx_TVBCKeyZoom::descriptor()->extensionRanges()[0].start() == 1000);
  CHECK(KRVx_PlaceId::descriptor()->extensionRanges()[0].start() == 100);
}

// Most defaults checked here differ from the zero value, so a lost default declaration would show
// as a failing read.
TEST_CASE("Unset fields read the defaults the readers rely on") {
  CHECK(KRVx_PXHMapTileProto::message()->basePertileEpoch() == -1);
  CHECK(KRVx_PXHMapTilePaintDescriptionProto::message()->expirationInMinutes() == 60);
  CHECK(KRVx_PXHMapTilePaintDescriptionProto::message()->tileType() == 2);
  CHECK(KRVx_PXHMapTileResponseHeader::message()->responseCode() == 100);
  // 1.0f is exactly representable, so the exact float comparison needs no tolerance.
  CHECK(KRVx_PXHMapTileRequestHeader::message()->dpiRatio() == 1.0f);
  CHECK(KRVx_TVUTileCoordinateProto::message()->tileSize() == 256);
  CHECK(KRVx_PXHLayerItemSnippetProto::message()->isRoutable());

  auto line = KRVx_TVBCLineRenderOp::message();
  // Both style references default to -1 rather than 0, so index 0 of a style table stays distinct
  // from having no style.
  CHECK(line->multiZoomStyleIndex() == -1);
  CHECK(line->multiZoomStyleId() == -1);
  CHECK(line->startCap() == 1);
  CHECK(line->endCap() == 1);
  auto polygon = KRVx_TVBCPolyPolygon::message();
  CHECK(polygon->triangleFanStartIndex() == -1);
  CHECK(polygon->clientSideTessellateStartIndex() == -1);
  CHECK(KRVx_TVBCWaterShaderData::message()->blurRadius() == 32);
  CHECK(KRVx_TVBCWaterShaderData::message()->coverageMargin() == 32);

  auto icon = KRVx_TVBCIconStyle::message();
  CHECK(icon->highlightColorRgb() == 0xFF000000u);
  CHECK(icon->iconScale() == 1);
  CHECK(icon->iconUrlPrefixIndex() == -1);
  CHECK(KRVx_TVBCMultiZoomStyle::message()->global());
  CHECK(KRVx_TVBCRasterStyle::message()->zPlane() == -1);
  CHECK(KRVx_TVBCLabelRenderOp::message()->secondaryRelativePosition() == 9);

  // 2147483647 is the largest int32, the default zoom bound of an entity.
  CHECK(KRVx_TVRREntity::message()->pinnableZoomBound() == 2147483647);
  // The indoor building's level index defaults to 0; the extension test sets it to 2, a value
  // distinct from the default.
  CHECK(KRVx_TVINDIndoorBuildingProto::message()->defaultLevelIndex() == 0);
  CHECK_FALSE(KRVx_TVINDIndoorBuildingProto::message()->underground());
}

TEST_CASE("Enum validity follows the number sets of the schema") {
  // IsValidValue checks membership in each enum's listed numbers: fetch type accepts 12 yet
  // rejects 2, the styler type accepts 1010 yet rejects 36, and the road attributes accept 64 yet
  // reject 3.
  const EnumNumber cases[] = {
      {&KRVx_TVBCLineRenderOp_CapShape_IsValidValue, 4, true},
      {&KRVx_TVBCLineRenderOp_CapShape_IsValidValue, 5, false},
      {&KRVx_PXHMapTileProto_TileTypeEnum_IsValidValue, 1, false},
      {&KRVx_PXHMapTileProto_TileTypeEnum_IsValidValue, 35, true},
      {&KRVx_PXHMapTileRequestHeader_FetchType_IsValidValue, 12, true},
      {&KRVx_PXHMapTileRequestHeader_FetchType_IsValidValue, 2, false},
      {&KRVx_TVBStylerDescription_StylerType_IsValidValue, 1010, true},
      {&KRVx_TVBStylerDescription_StylerType_IsValidValue, 36, false},
      {&KRVx_TVBCRoadwiseRoadMetadata_Attributes_IsValidValue, 64, true},
      {&KRVx_TVBCRoadwiseRoadMetadata_Attributes_IsValidValue, 3, false},
  };
  CheckEnumNumbers(cases);
}

TEST_CASE("Paint parameter keys are sensitive and never printed") {
  const SensitiveField fields[] = {
      {KRVx_TVBPaintParameterResponse::descriptor, 3, true},
      {KRVx_TVBPaintParameterResponse::descriptor, 4, true},
      {KRVx_TVBPaintParameterResponse::descriptor, 2, false},
  };
  CheckSensitiveFields(fields);
  // 0x12345678 is 305419896 and 0x0BADF00D is 195948557 in decimal; neither number may appear in
  // the printed response, only the redacted marker.
  auto response = KRVx_TVBPaintParameterResponse::message();
  response->setTileControlKey(0x12345678);
  response->setRequestSigningKey(0x0BADF00D);
  CheckPrinted(*response, {"305419896", "195948557"}, {"<redacted>"});
}

TEST_CASE("A tile reply parses from hand-built bytes and keeps unknown tile types aside") {
  // MapTileResponseProto: header {tileEdition 7}, one tile {mapTile {tileType 99, x 1, y 2,
  // zoom 3}, tileData "ab"}.
  platform::Data bytes = PBTestBytes({0x0A, 0x02, 0x08, 0x07,                    // header
                                      0x4A, 0x0E,                                // mapTile[0]
                                      0x0A, 0x08, 0x08, 0x63, 0x10, 0x01, 0x18, 0x02, 0x20, 0x03,
                                      0x12, 0x02, 'a', 'b'});
  // 0x4a is field 9 with wire type 2, and 0x0e gives its 14-byte body: 10 bytes of map tile with
  // its own tag and length, plus 4 bytes of tile data.
  auto reply = KRVx_PXHMapTileResponseProto::parseFromData(bytes);
  REQUIRE(reply != nullptr);
  CHECK(reply->header()->tileEdition() == 7);
  // The header carried only its edition, so the response code reads its declared default 100.
  CHECK(reply->header()->responseCode() == 100);
  REQUIRE(reply->mapTileArray_Count() == 1);
  auto data = std::static_pointer_cast<KRVx_PXHMapTileDataProto>(
      reply->mapTileArray()->objectAtIndex(0));
  auto tile = data->mapTile();
  // 99 is not a number of the tile type enum, so the field is left unset and reads 0, and the raw
  // value becomes the tile's single unknown field.
  CHECK_FALSE(tile->hasTileType());
  CHECK(tile->tileType() == 0);
  CHECK(tile->tileIndexX() == 1);
  CHECK(tile->tileIndexY() == 2);
  CHECK(tile->zoomLevel() == 3);
  // Absent from the bytes, the per-tile epoch keeps its -1 default.
  CHECK(tile->basePertileEpoch() == -1);
  REQUIRE(tile->unknownFields() != nullptr);
  CHECK(tile->unknownFields()->countOfFields() == 1);
  CHECK(data->tileData() == PBTestBytes({'a', 'b'}));
  // The unknown tile type is written after the known fields, so only the length is kept.
  CHECK(reply->data().size() == bytes.size());
}

TEST_CASE("A client vector tile keeps its render-operation extensions with or without the registry") {
  // The tile gets one operation of each kind that carries an extension, plus a style, and is
  // serialised once; doctest reruns this body for each subcase, so both subcases start from the
  // same bytes.
  auto tile = KRVx_TVBCClientVectorTile::message();
  tile->coords()->setZoom(14);
  tile->coords()->setX(8190);
  tile->coords()->setY(5447);
  tile->setMajorEpoch(3);

  auto road = KRVx_TVBCLineRenderOp::message();
  road->setVertexData(PBTestBytes({1, 2, 3, 4}));
  road->vertexBreakArray()->addInt32(2);
  auto roadMetadata = KRVx_TVBCRoadwiseRoadMetadata::message();
  roadMetadata->setName("Ring Road");
  roadMetadata->setPriority(4);
  // The road metadata goes in as an extension of the line operation, not as an ordinary field.
  road->setExtension(Ext::roadMetadata(), roadMetadata);
  tile->lineGroup()->lineOpArray()->addObject(road);

  auto area = KRVx_TVBCAreaRenderOp::message();
  area->polygon()->setLoopData(PBTestBytes({9, 9}));
  auto building = KRVx_TVINDIndoorBuildingProto::message();
  building->setId_p("b1");
  building->setDefaultLevelIndex(2);
  area->setExtension(Ext::indoorBuildingMetadata(), building);
  // Scalar extensions take a boxed value; the area ends up with two extensions, a message and a
  // bool.
  area->setExtension(Ext::isIndoorLevelBackground(), PBBoxedNumber::make(true));
  tile->areaGroup()->areaOpArray()->addObject(area);

  auto volume = KRVx_TVBCVolumeRenderOp::message();
  volume->setZGrade(1);
  volume->setExtension(Ext::hasIndoorContent(), PBBoxedNumber::make(true));
  tile->volumeGroup()->volumeOpArray()->addObject(volume);

  auto label = KRVx_TVBCLabelRenderOp::message();
  auto element = KRVx_TVBCLabelElement::message();
  element->setText("Main St");
  label->primary()->elementArray()->addObject(element);
  auto interactivity = KRVx_TVBCInteractivityMetadata::message();
  interactivity->setDisplayName("Main St");
  label->setExtension(Ext::interactivityMetadataForLabel(), interactivity);
  tile->labelGroup()->labelOpArray()->addObject(label);

  auto style = KRVx_TVBCMultiZoomStyle::message();
  style->setId_p(77);
  tile->multiZoomStyleTableArray()->addObject(style);

  platform::Data bytes = tile->data();

  SUBCASE("with the registry the metadata reads back") {
    // Passing the extensions root's registry lets the parser turn the extension fields back into
    // typed messages.
    auto parsed = KRVx_TVBCClientVectorTile::parseFromData(bytes, Ext::extensionRegistry());
    REQUIRE(parsed != nullptr);
    CHECK(parsed->isEqual(*tile));
    CHECK(parsed->coords()->zoom() == 14);
    auto line = std::static_pointer_cast<KRVx_TVBCLineRenderOp>(
        parsed->lineGroup()->lineOpArray()->objectAtIndex(0));
    REQUIRE(line->hasExtension(Ext::roadMetadata()));
    auto readRoad =
        std::static_pointer_cast<KRVx_TVBCRoadwiseRoadMetadata>(line->getExtension(Ext::roadMetadata()));
    CHECK(readRoad->name() == "Ring Road");
    CHECK(readRoad->priority() == 4);
    auto readArea = std::static_pointer_cast<KRVx_TVBCAreaRenderOp>(
        parsed->areaGroup()->areaOpArray()->objectAtIndex(0));
    auto readBuilding = std::static_pointer_cast<KRVx_TVINDIndoorBuildingProto>(
        readArea->getExtension(Ext::indoorBuildingMetadata()));
    CHECK(readBuilding->id_p() == "b1");
    CHECK(readBuilding->defaultLevelIndex() == 2);
    // An extension that was never set reads as absent even with the registry in place.
    CHECK_FALSE(readArea->hasExtension(Ext::indoorRelationMetadata()));
    auto readLabel = std::static_pointer_cast<KRVx_TVBCLabelRenderOp>(
        parsed->labelGroup()->labelOpArray()->objectAtIndex(0));
    auto readElement = std::static_pointer_cast<KRVx_TVBCLabelElement>(
        readLabel->primary()->elementArray()->objectAtIndex(0));
    CHECK(readElement->text() == "Main St");
    CHECK(readLabel->hasExtension(Ext::interactivityMetadataForLabel()));
    CHECK_FALSE(readLabel->hasExtension(Ext::adMetadata()));
    // Re-serialising the parsed tile reproduces the input exactly.
    CHECK(parsed->data() == bytes);
  }
  SUBCASE("without it the extensions stay unknown and go back out unchanged") {
    // Parsed without a registry, each extension survives only as raw unknown data.
    auto plain = KRVx_TVBCClientVectorTile::parseFromData(bytes);
    REQUIRE(plain != nullptr);
    auto line = std::static_pointer_cast<KRVx_TVBCLineRenderOp>(
        plain->lineGroup()->lineOpArray()->objectAtIndex(0));
    CHECK_FALSE(line->hasExtension(Ext::roadMetadata()));
    REQUIRE(line->unknownFields() != nullptr);
    // The road metadata is the line's one unknown field; the area below holds two, the building
    // and the background flag.
    CHECK(line->unknownFields()->countOfFields() == 1);
    auto area = std::static_pointer_cast<KRVx_TVBCAreaRenderOp>(
        plain->areaGroup()->areaOpArray()->objectAtIndex(0));
    REQUIRE(area->unknownFields() != nullptr);
    CHECK(area->unknownFields()->countOfFields() == 2);
    // The unknown fields are written back as they came, so the bytes still match.
    CHECK(plain->data() == bytes);
    // isEqual still tells the two apart: the original holds typed extensions where this copy holds
    // unknown fields.
    CHECK_FALSE(plain->isEqual(*tile));
  }
}

TEST_CASE("A tile of many empty operations parses with a bounded number of array growths") {
  // 150,000 empty area operations: 300 KB that a tile record compresses to a few hundred bytes.
  constexpr uint32_t kOperations = 150000;
  // 0x42 is field 8 with wire type 2; the length varint follows.
  std::vector<uint8_t> bytes = {0x42};  // area_group, length-delimited
  // Writes kOperations * 2 = 300000 as a varint, seven bits at a time, low bits first: e0 a7 12. A
  // zero length would write no byte at all, so the count must stay positive.
  for (uint32_t length = kOperations * 2; length != 0; length >>= 7) {
    bytes.push_back(static_cast<uint8_t>((length & 0x7F) | (length >= 0x80 ? 0x80 : 0)));
  }
  // Each 0a 00 is field 1 with an empty body, one area operation with nothing set.
  for (uint32_t i = 0; i < kOperations; ++i) bytes.insert(bytes.end(), {0x0A, 0x00});
  auto tile = KRVx_TVBCClientVectorTile::parseFromData(platform::Data(std::move(bytes)));
  const KRVx_PBArray& ops = *tile->areaGroup()->areaOpArray();
  // Parsing must keep all 150000 operations, one array entry for each 0a 00 pair.
  CHECK(ops.count() == kOperations);
  // Growth by a fraction of the size moves each element a bounded number of times on average;
  // steps of 32 would take 4,688 growths here and move about 350 million elements.
  CHECK(ops.reallocationCount() <= 32);
}

}  // namespace vector_tile_messages_cases
