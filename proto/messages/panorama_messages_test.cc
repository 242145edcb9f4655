// Panorama messages: field tables, the defaults replies rely on, and a hand-built metadata reply
// whose nested records are groups.

#include <doctest/doctest.h>

#include <string>

#include "proto/messages/kerbline.pb.h"
#include "proto/messages/message_table_checks.h"
#include "proto/pb_test_bytes.h"

namespace panorama_messages_cases {

using namespace message_table_checks;

// The shape rows give each message's full field count. The request's SuperTile is listed with zero
// fields, so its group holds no values of its own.
TEST_CASE("Panorama messages have the fields of their tables") {
  const MessageShape shapes[] = {
      {KRVx_PXHKerblineMetadataProto::descriptor, "KRVx_PXHKerblineMetadataProto", 4},
      {KRVx_PXHKerblineMetadataProto_DataProperties::descriptor, "KRVx_PXHKerblineMetadataProto_DataProperties", 17},
      {KRVx_PXHKerblineMetadataProto_ProjectionProperties::descriptor,
       "KRVx_PXHKerblineMetadataProto_ProjectionProperties", 8},
      {KRVx_PXHKerblineMetadataProto_AnnotationProperties::descriptor,
       "KRVx_PXHKerblineMetadataProto_AnnotationProperties", 3},
      {KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link::descriptor,
       "KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link", 6},
      {KRVx_PXHKerblineMetadataProto_Model::descriptor, "KRVx_PXHKerblineMetadataProto_Model", 2},
      {KRVx_PXHKerblineRequestProto::descriptor, "KRVx_PXHKerblineRequestProto", 13},
      {KRVx_PXHKerblineRequestProto_Metadata::descriptor, "KRVx_PXHKerblineRequestProto_Metadata", 3},
      {KRVx_PXHKerblineRequestProto_SuperTile::descriptor, "KRVx_PXHKerblineRequestProto_SuperTile", 0},
      {KRVx_PXHKerblineRequestProto_Tiles::descriptor, "KRVx_PXHKerblineRequestProto_Tiles", 4},
      {KRVx_PXHKerblineRequestProto_Tiles_Index::descriptor, "KRVx_PXHKerblineRequestProto_Tiles_Index", 2},
      {KRVx_PXHKerblineRequestProto_Thumbnail::descriptor, "KRVx_PXHKerblineRequestProto_Thumbnail", 2},
      {KRVx_PXHKerblineResponseProto::descriptor, "KRVx_PXHKerblineResponseProto", 8},
      {KRVx_PXHKerblineResponseProto_SuperTile::descriptor, "KRVx_PXHKerblineResponseProto_SuperTile", 1},
      {KRVx_PXHKerblineResponseProto_Tiles::descriptor, "KRVx_PXHKerblineResponseProto_Tiles", 4},
      {KRVx_PXHKerblineResponseProto_Tiles_Tile::descriptor, "KRVx_PXHKerblineResponseProto_Tiles_Tile", 3},
      {KRVx_PXHKerblineResponseProto_Thumbnail::descriptor, "KRVx_PXHKerblineResponseProto_Thumbnail", 3},
      {KRVx_PXHKerblineResponseProto_NavigationImage::descriptor,
       "KRVx_PXHKerblineResponseProto_NavigationImage", 3},
  };
  CheckMessageShapes(shapes);
  // Unlike the base descriptor root, this root registers extensions and answers non-null.
  CHECK(KRVx_PXHKerblineRoot::extensionRegistry() != nullptr);

  // Many nested records here are groups, whose contents sit between a start tag and an end tag
  // instead of behind a length. Several of these fields are required.
  const FieldRow rows[] = {
      {KRVx_PXHKerblineMetadataProto::descriptor, 1, "dataProperties", KRVx_PBTypeGroup, 'r'},
      {KRVx_PXHKerblineMetadataProto::descriptor, 58, "model", KRVx_PBTypeGroup, 'o'},
      {KRVx_PXHKerblineMetadataProto_DataProperties::descriptor, 10, "latLon", KRVx_PBTypeMessage, 'r'},
      {KRVx_PXHKerblineMetadataProto_DataProperties::descriptor, 16, "imageSource", KRVx_PBTypeEnum, 'o'},
      {KRVx_PXHKerblineMetadataProto_DataProperties::descriptor, 61, "scene", KRVx_PBTypeEnum, 'o'},
      {KRVx_PXHKerblineMetadataProto_ProjectionProperties::descriptor, 39, "horizontalFovE6", KRVx_PBTypeInt32, 'o'},
      {KRVx_PXHKerblineMetadataProto_AnnotationProperties::descriptor, 52, "linkArray", KRVx_PBTypeGroup, 'R'},
      {KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link::descriptor, 54, "panoId", KRVx_PBTypeString, 'r'},
      {KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link::descriptor, 62, "scene", KRVx_PBTypeEnum, 'o'},
      {KRVx_PXHKerblineMetadataProto_Model::descriptor, 60, "panoMap", KRVx_PBTypeData, 'o'},
      {KRVx_PXHKerblineRequestProto::descriptor, 2, "latLon", KRVx_PBTypeMessage, 'o'},
      {KRVx_PXHKerblineRequestProto::descriptor, 17, "metadata", KRVx_PBTypeGroup, 'o'},
      {KRVx_PXHKerblineRequestProto::descriptor, 59, "rendererArray", KRVx_PBTypeEnum, 'R'},
      {KRVx_PXHKerblineRequestProto::descriptor, 61, "superTile", KRVx_PBTypeGroup, 'o'},
      {KRVx_PXHKerblineRequestProto::descriptor, 63, "searchRadiusMeters", KRVx_PBTypeInt32, 'o'},
      {KRVx_PXHKerblineRequestProto_Metadata::descriptor, 56, "fetchDepthMap", KRVx_PBTypeBool, 'o'},
      {KRVx_PXHKerblineRequestProto_Tiles::descriptor, 34, "clientCapabilities", KRVx_PBTypeMessage, 'r'},
      {KRVx_PXHKerblineRequestProto_Tiles::descriptor, 37, "indexArray", KRVx_PBTypeGroup, 'R'},
      {KRVx_PXHKerblineRequestProto_Tiles_Index::descriptor, 40, "tileYindex", KRVx_PBTypeInt32, 'r'},
      {KRVx_PXHKerblineResponseProto::descriptor, 3, "metadata", KRVx_PBTypeMessage, 'o'},
      {KRVx_PXHKerblineResponseProto::descriptor, 68, "navigationImage", KRVx_PBTypeGroup, 'o'},
      {KRVx_PXHKerblineResponseProto_SuperTile::descriptor, 28, "superTileData", KRVx_PBTypeData, 'r'},
      {KRVx_PXHKerblineResponseProto_Tiles::descriptor, 22, "tileArray", KRVx_PBTypeGroup, 'R'},
      {KRVx_PXHKerblineResponseProto_Tiles_Tile::descriptor, 25, "tileData", KRVx_PBTypeData, 'r'},
      {KRVx_PXHKerblineResponseProto_Thumbnail::descriptor, 38, "thumbnailData", KRVx_PBTypeData, 'r'},
      {KRVx_PXHKerblineResponseProto_NavigationImage::descriptor, 71, "imageData", KRVx_PBTypeData, 'r'},
  };
  // This uses the default packing mode, so only 'P' rows have packing checked. No row here is
  // marked 'P', so packing goes unchecked for this family.
  CheckFieldRows(rows);

  // Each row tests one number against four enums at once. For example, 3 is accepted by the
  // projection and renderer enums but rejected by image source and scene, and 5 is accepted by
  // none.
  const struct {
    int32_t value;
    bool projection, imageSource, scene, renderer;
  } enums[] = {
      {0, false, false, true, false},
      {1, false, true, true, false},
      {2, false, true, false, false},
      {3, true, false, false, true},
      {4, true, false, false, true},
      {5, false, false, false, false},
  };
  for (const auto& e : enums) {
    // Only the number is captured, so the failing CHECK line identifies which enum disagreed.
    CAPTURE(e.value);
    CHECK(KRVx_PXHKerblineMetadataProto_ProjectionType_IsValidValue(e.value) == e.projection);
    CHECK(KRVx_PXHKerblineMetadataProto_ImageSource_IsValidValue(e.value) == e.imageSource);
    CHECK(KRVx_PXHKerblineMetadataProto_SceneType_IsValidValue(e.value) == e.scene);
    CHECK(KRVx_PXHKerblineRequestProto_Renderer_IsValidValue(e.value) == e.renderer);
  }
}

// The groups are read from a fresh message without being set, so every getter returns its declared
// default.
TEST_CASE("Panorama metadata without its optional values reads the listed defaults") {
  auto metadata = KRVx_PXHKerblineMetadataProto::message();
  auto data = metadata->dataProperties();
  CHECK(data->tileWidth() == 512);
  CHECK(data->tileHeight() == 512);
  CHECK(data->numZoomLevels() == 4);
  CHECK(data->infoValue() == 2000);
  // The cast compares the enum default with its number 1, a value the enum table above accepts for
  // image source.
  CHECK(static_cast<int32_t>(data->imageSource()) == 1);
  CHECK(data->copyright().empty());
  auto projection = metadata->projectionProperties();
  CHECK(static_cast<int32_t>(projection->projectionType()) == 3);
  CHECK(projection->horizontalFovE6() == 80000000);
  CHECK(projection->minVisiblePitchE6() == -90000000);
  CHECK(projection->maxVisiblePitchE6() == 90000000);
  auto annotation = metadata->annotationProperties();
  CHECK(annotation->horizonHeightFractionE6() == 450000);
  CHECK(annotation->annotationHeightFractionE6() == 500000);
  auto link = KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link::message();
  // The road colour default is a negative int32 whose bits read as 0x80FDF872 once cast to
  // unsigned, as the next line checks.
  CHECK(link->roadArgb() == -2130839438);
  CHECK(static_cast<uint32_t>(link->roadArgb()) == 0x80FDF872u);
  CHECK(link->panoId().empty());
  auto request = KRVx_PXHKerblineRequestProto::message();
  // linkSkip defaults to -1, not 0.
  CHECK(request->linkSkip() == -1);
  CHECK_FALSE(request->clientSideThrottlingSupported());
}

TEST_CASE("A hand-built panorama metadata reply parses and writes back byte for byte") {
  // Reply: panoId "p1" (2), metadata (3) holding the data, projection, annotation and model
  // groups, then throttled (34). A link inside the annotation group names only its panorama.
  const char* hex =
      "12 02 70 31 1a 2f "
      "0b 20 64 28 32 42 02 70 31 52 00 70 03 78 05 0c "
      "8b 02 90 02 c0 84 3d 8c 02 "
      "8b 03 a3 03 b2 03 02 70 32 a4 03 8c 03 "
      "d3 03 da 03 02 01 02 d4 03 "
      "90 02 01";
  // 1a 2f gives metadata field 3 a length of 47: 16 bytes for the data group, 9 for projection, 13
  // for annotation and 9 for model. Group 1 opens with 0b (1<<3|3) and closes with 0c.
  auto reply = KRVx_PXHKerblineResponseProto::parseFromData(PBTestBytes(hex));
  REQUIRE(reply != nullptr);
  CHECK(reply->panoId() == "p1");
  CHECK(reply->throttled());
  CHECK_FALSE(reply->hasTiles());
  REQUIRE(reply->hasMetadata());
  auto metadata = reply->metadata();
  auto data = metadata->dataProperties();
  // Inside the data group, 20 64 and 28 32 set fields 4 and 5 to 100 and 50.
  CHECK(data->imageWidth() == 100);
  CHECK(data->imageHeight() == 50);
  CHECK(data->panoId() == "p1");
  // 52 00 is field 10 with length 0, an empty latLon message that still counts as present.
  CHECK(data->hasLatLon());
  CHECK(data->maxZoomLevel() == 3);
  CHECK(data->radius() == 5);
  // Field 14 (70 03) and field 15 (78 05) set maxZoomLevel and radius, but tileWidth was not in
  // the bytes, so 512 is its default.
  CHECK(data->tileWidth() == 512);
  // 90 02 is tag 272, which is field 34 as a varint. c0 84 3d decodes to 64 + 4*128 + 61*16384 =
  // 1000000.
  CHECK(metadata->projectionProperties()->panoYawDegreeE6() == 1000000);
  CHECK(metadata->projectionProperties()->horizontalFovE6() == 80000000);
  auto annotation = metadata->annotationProperties();
  // a3 03 is tag 419 = 52<<3|3, which opens one link group that a4 03 closes. b2 03 inside it is
  // field 54 with two bytes.
  REQUIRE(annotation->linkArray()->count() == 1);
  auto link = std::static_pointer_cast<KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link>(
      annotation->linkArray()->objectAtIndex(0));
  CHECK(link->panoId() == "p2");
  // The link's bytes hold only its panorama id, so roadArgb still reads its default.
  CHECK(link->roadArgb() == -2130839438);
  // d3 03 opens the model group (field 58), and da 03 is field 59 with two bytes, read back as
  // depthMap.
  CHECK(PBTestHex(metadata->model()->depthMap()) == "01 02");
  CHECK_FALSE(metadata->model()->hasPanoMap());
  // Every tag in the reply is known, so no unknown field set is created and the writer reproduces
  // the input exactly, groups included.
  CHECK(reply->unknownFields() == nullptr);
  CHECK(PBTestHex(reply->data()) == PBTestHex(PBTestBytes(hex)));
}

TEST_CASE("A link missing its required panorama id still parses") {
  // Annotation group with one empty link: required fields are not enforced on parse.
  auto metadata = KRVx_PXHKerblineMetadataProto::parseFromData(PBTestBytes("8b 03 a3 03 a4 03 8c 03"));
  REQUIRE(metadata != nullptr);
  REQUIRE(metadata->annotationProperties()->linkArray()->count() == 1);
  auto link = std::static_pointer_cast<KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link>(
      metadata->annotationProperties()->linkArray()->objectAtIndex(0));
  CHECK_FALSE(link->hasPanoId());
  CHECK(link->panoId().empty());
  // isInitialized is false because required fields were never set: the link's panoId, and the
  // metadata's own dataProperties. Parsing succeeded anyway, since it does not check them.
  CHECK_FALSE(metadata->isInitialized());
}

}  // namespace panorama_messages_cases
