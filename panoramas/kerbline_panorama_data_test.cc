// Records made from hand-built replies: conversions, defaults of absent groups, tile identity.

#include "panoramas/kerbline_panorama_data.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <unordered_set>

#include "panoramas/kerbline_proto_util.h"
#include "panoramas/kerbline_tile_data.h"
#include "panoramas/kerbline_tile_index.h"
#include "proto/messages/geometry.pb.h"
#include "proto/messages/kerbline.pb.h"
#include "proto/pb_mutable_array.h"

namespace {

// Builds a reply for panorama p1 with the given zoom count, yaw and latitude. The tilt pitch is
// set to the negated yaw, so both angle conversions are checked in one reply. It adds two links,
// to p2 and p3, each at -90 degrees, and a depth map. It sets no pano map and no thumbnail.
std::shared_ptr<KRVx_PXHKerblineResponseProto> Reply(int32_t maxZoomLevel, int32_t yawE6,
                                                     int32_t latitudeE6) {
  auto reply = KRVx_PXHKerblineResponseProto::message();
  reply->setPanoId("p1");
  auto metadata = KRVx_PXHKerblineMetadataProto::message();
  auto data = metadata->dataProperties();
  data->setMaxZoomLevel(maxZoomLevel);
  auto point = KRVx_PXHMapPointProto::message();
  point->setLatitudeE6(latitudeE6);
  point->setLongitudeE6(151209900);
  data->setLatLon(point);
  data->setText("George St");
  metadata->projectionProperties()->setPanoYawDegreeE6(yawE6);
  metadata->projectionProperties()->setTiltPitchDegreeE6(-yawE6);
  auto links = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  for (const char* id : {"p2", "p3"}) {
    auto link = KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link::message();
    link->setPanoId(id);
    link->setYawDegreeE6(-90000000);
    links->addObject(link);
  }
  metadata->annotationProperties()->setLinkArray(links);
  metadata->model()->setDepthMap(platform::Data::fromString("dm"));
  reply->setMetadata(metadata);
  return reply;
}

}  // namespace

// Each row pairs the message's max zoom with the record's count, which is one more. It also pairs
// each E6 input with its expected radians or degrees.
TEST_CASE("A panorama record converts angles, coordinates and the zoom level count") {
  struct Row {
    int32_t maxZoom;
    int64_t recordZoom;
    int32_t yawE6;
    float yaw;
    int32_t latitudeE6;
    double latitude;
  } rows[] = {
      {3, 4, 90000000, 1.5707964f, -33867500, -33.8675},
      {0, 1, -45000000, -0.7853982f, 0, 0.0},
      // The server's largest count does not wrap round.
      {INT32_MAX, int64_t{INT32_MAX} + 1, 180000000, 3.1415927f, 89999999, 89.999999},
  };
  for (const auto& row : rows) {
    CAPTURE(row.maxZoom);
    // Each row builds a fresh reply, so a value cannot carry over from one row to the next.
    const KRVKerblinePanoramaData record(*Reply(row.maxZoom, row.yawE6, row.latitudeE6));
    CHECK(record.panoramaID() == "p1");
    CHECK(record.maxZoomLevel() == row.recordZoom);
    CHECK(record.vehicleYaw() == doctest::Approx(row.yaw).epsilon(1e-6));
    // The tilt pitch was set to -yawE6, so it converts to the negated yaw.
    CHECK(record.slopePitch() == doctest::Approx(-row.yaw).epsilon(1e-6));
    CHECK(record.coordinate().latitude == doctest::Approx(row.latitude).epsilon(1e-12));
    // The longitude is 151209900 millionths in every row, which is 151.2099 degrees.
    CHECK(record.coordinate().longitude == doctest::Approx(151.2099));
    CHECK(record.streetName() == "George St");
    REQUIRE(record.links().size() == 2);
    CHECK(record.links()[1]->panoramaID() == "p3");
    // A link yaw of -90000000 E6 degrees reads as about -pi/2 radians in the link record.
    CHECK(record.links()[0]->yawPosition() == doctest::Approx(-1.5707964f));
    // The reply sets no road colour, so this pins the value the link record reports in that case.
    CHECK(static_cast<uint32_t>(record.links()[0]->roadColor()) == 0x80FDF872u);
    CHECK(record.depthMapData().toString() == "dm");
    // No pano map was set, so its data is empty. No thumbnail was set, so the pointer is null.
    CHECK(record.panoMapData().size() == 0);
    CHECK(record.thumbnailData() == nullptr);
  }
}

TEST_CASE("A reply without metadata reads the schema defaults and a thumbnail is kept") {
  auto reply = KRVx_PXHKerblineResponseProto::message();
  reply->setPanoId("bare");
  const KRVKerblinePanoramaData bare(*reply);
  // The message's max zoom defaults to zero, and one is added, giving 1. The tile sizes, image
  // source and projection type are schema defaults read from absent groups.
  CHECK(bare.maxZoomLevel() == 1);
  CHECK(bare.tileWidth() == 512);
  CHECK(bare.tileHeight() == 512);
  CHECK(bare.imageSource() == 1);
  CHECK(bare.projectionType() == 3);
  CHECK(bare.copyright().empty());
  CHECK(bare.links().empty());
  CHECK(bare.thumbnailData() == nullptr);

  // The same reply, now with a thumbnail added, shows that the record attaches the reply's
  // panorama identifier to the thumbnail record.
  auto thumbnail = KRVx_PXHKerblineResponseProto_Thumbnail::message();
  thumbnail->setWidth(40);
  thumbnail->setHeight(30);
  thumbnail->setThumbnailData(platform::Data::fromString("jpg"));
  reply->setThumbnail(thumbnail);
  const KRVKerblinePanoramaData withThumbnail(*reply);
  REQUIRE(withThumbnail.thumbnailData() != nullptr);
  CHECK(withThumbnail.thumbnailData()->panoramaID() == "bare");
  CHECK(withThumbnail.thumbnailData()->width() == 40);
  CHECK(withThumbnail.thumbnailData()->thumbnailData().toString() == "jpg");
}

TEST_CASE("Tile indices made apart are equal and hash alike and tiles carry the reply's zoom") {
  const KRVKerblineTileIndex a("p1", 2, 3, 1);
  // The identifier is built by concatenation, so equality and hashing must compare the text rather
  // than rest on one literal.
  const KRVKerblineTileIndex b(std::string("p") + "1", 2, 3, 1);
  CHECK(a.stringValue() == "p1:2:3:1");
  CHECK(a == b);
  CHECK(std::hash<KRVKerblineTileIndex>()(a) == std::hash<KRVKerblineTileIndex>()(b));
  // The same numbers with x and y swapped give a different index, so the fields are not
  // interchangeable.
  CHECK_FALSE(a == KRVKerblineTileIndex("p1", 2, 1, 3));
  CHECK(a.description().find(": p1:2:3:1") != std::string::npos);
  // a and b collapse to one entry, and the index with zoom level -1 is a second one, so the set
  // holds 2.
  std::unordered_set<KRVKerblineTileIndex> set{a, b, KRVKerblineTileIndex("p1", -1, 0, 0)};
  CHECK(set.size() == 2);
  CHECK(KRVKerblineTileIndex("p1", -1, 0, 0).stringValue() == "p1:-1:0:0");

  auto reply = KRVx_PXHKerblineResponseProto::message();
  reply->setPanoId("p1");
  auto tiles = KRVx_PXHKerblineResponseProto_Tiles::message();
  tiles->setZoom(2);
  auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  // Two tiles at row 1, with x 3 and x 0. The zoom comes from the group and the identifier from
  // the reply, not from the tiles themselves.
  for (int x : {3, 0}) {
    auto tile = KRVx_PXHKerblineResponseProto_Tiles_Tile::message();
    tile->setTileXindex(x);
    tile->setTileYindex(1);
    tile->setTileData(platform::Data::fromString("img" + std::to_string(x)));
    array->addObject(tile);
  }
  tiles->setTileArray(array);
  reply->setTiles(tiles);
  const auto records = KRVKerblineProtoUtil::tilesFromResponseProto(*reply);
  REQUIRE(records.size() == 2);
  // The first tile becomes p1 at zoom 2, x 3, y 1, which is the same index as a.
  CHECK(records[0]->index() == a);
  CHECK(records[0]->tileImageData().toString() == "img3");
  CHECK(records[1]->index().stringValue() == "p1:2:0:1");
  // A reply with no tiles group gives an empty list.
  CHECK(KRVKerblineProtoUtil::tilesFromResponseProto(*KRVx_PXHKerblineResponseProto::message())
            .empty());
}
