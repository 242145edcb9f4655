/*
 * Tests the map server through the real client services and over plain HTTP. The fixture builds a
 * MapServer over the island geodata, keeps its cache folder under the fixture's root, and installs
 * it on the fixture's test server, so the vector tile service, client parameters and geocoder
 * reach it through the connection. Other cases call the server's payload methods directly and
 * compare the bytes with a second server, often one without a cache folder, to show that caching
 * never changes an answer. The last case starts its own BraidTestServer and reaches the URL tile
 * layer route with an httplib client.
 */
#include "tools/map_server/map_server.h"

#include <doctest/doctest.h>

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <iterator>

#include "platform/foundation/directories_test_support.h"
#include "platform/graphics/image_codec.h"
#include "proto/messages/search_params.pb.h"
#include "proto/messages/spotlight_description.pb.h"
#include "proto/messages/tile.pb.h"
#include "proto/pb_mutable_array.h"
#include "services/address.h"
#include "services/core_client_parameters.h"
#include "services/geocoder.h"
#include "tileservice/tile_service_test_support.h"
#include "tiles/area.h"
#include "tiles/line.h"
#include "tileservice/tile_crypt_cipher.h"
#include "tiles/point_of_interest.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/tile_maker/demo_style_table.h"
#include "tools/tile_maker/indoor_buildings.h"
#include "tools/tile_maker/tile_maker_test_support.h"
#include "tools/tile_maker/vector_tile_maker.h"

namespace {

using tileservice_test::Coords;
using tileservice_test::Recorder;

// Members are initialised in declaration order, so cacheFolder is built before maps, which needs
// it. The constructor body runs only after both exist, so install always sees a finished
// MapServer.
struct MapServerFixture : tileservice_test::TileServiceFixture {
  MapServerFixture() { maps->install(server); }
  std::string cacheFolder = services_test::ConnectionFixture::root.path() + "/map-server-cache";
  std::shared_ptr<map_server::MapServer> maps =
      std::make_shared<map_server::MapServer>(tile_maker::Island(), cacheFolder);
};

// Requests one tile through the given service and waits for the recorder to finish. It checks that
// the last status the recorder saw is 1. dynamic_pointer_cast yields null when the final tile is
// not a vector tile, and callers REQUIRE the result.
std::shared_ptr<KRVVectorTile> Fetch(MapServerFixture& f, KRVVectorMapTileService& service,
                                     int z, int x, int y) {
  auto recorder = std::make_shared<Recorder>();
  service.requestTile(Coords(z, x, y), recorder);
  REQUIRE(f.waitFinished({recorder.get()}));
  CHECK(recorder->statuses().back() == 1);
  return std::dynamic_pointer_cast<KRVVectorTile>(recorder->finalTile());
}

// The first fetch of 2/2/1 has to be made by the tile maker, so tilesMade is exactly 1. The log
// line shows the format: request kind, tile type, then z/x/y.
TEST_CASE_FIXTURE(MapServerFixture,
                  "Base tiles come from the tile maker through the real tile service and cipher") {
  auto service = vectorService();
  // The island's north-east quarter with its city.
  auto tile = Fetch(*this, *service, 2, 2, 1);
  REQUIRE(tile);
  int areas = 0;
  std::string city;
  for (const auto& feature : tile->features()) {
    if (feature->type() == KRVFeatureTypeArea) ++areas;
    if (feature->type() == KRVFeatureTypePointOfInterest) {
      city = static_cast<const KRVPointOfInterest&>(*feature).primaryLabelGroup().text();
    }
  }
  // Three areas in this tile: sea, land and settlement.
  CHECK(areas == 3);  // sea, land, settlement
  CHECK(city == "Testville");
  CHECK(maps->stats().tilesMade == 1);
  const auto log = maps->log();
  CHECK(std::find(log.begin(), log.end(), "request 108: type 10 tile 2/2/1") != log.end());

  // The second server has made nothing, so equal payloads mean the bytes came from the file the
  // first server left in the shared edition folder.
  SUBCASE("a second server over the same cache folder answers from it") {
    auto again = std::make_shared<map_server::MapServer>(tile_maker::Island(), cacheFolder);
    CHECK(again->tilePayload(10, 2, 2, 1) == maps->tilePayload(10, 2, 2, 1));
    CHECK(again->stats().tilesFromCache == 1);
    CHECK(again->stats().tilesMade == 0);
  }
}

// Type 10 is the per-tile case and type 22 the scrambled one. The cipher's deciphersPerTile for
// each type's protocol version must agree with that split.
TEST_CASE_FIXTURE(MapServerFixture,
                  "Base map tiles go out enciphered tile by tile, other layers scrambled") {
  const KRVTileCryptCipher cipher;
  KRVVectorTileReaderOptions options;
  options.cipher = std::make_shared<KRVTileCryptCipher>();
  // The record as the tile service stores it: the reply's edition and the tile's epoch, then the
  // payload.
  auto record = [](int32_t edition, int32_t epoch, const std::string& payload) {
    platform::MutableData out;
    KRVVectorTile::populateHeaderForEdition(edition, epoch, &out);
    out.append(payload);
    return out.take();
  };
  struct Case {
    int32_t type;
    bool perTile;
  };
  for (const Case& c : {Case{10, true}, Case{22, false}}) {
    CAPTURE(c.type);
    auto type = KRVTileType::tileTypeByTileFlags(static_cast<uint32_t>(c.type));
    REQUIRE(type);
    const int32_t edition = map_server::MapServer::editionForTileType(c.type);
    const int32_t protocol = KRVVectorTile::protocolVersionOfEdition(edition);
    const int32_t version = KRVVectorTile::tileVersionOfEdition(edition);
    CHECK(cipher.deciphersPerTile(protocol) == c.perTile);
    const std::string payload = maps->tilePayload(c.type, 2, 2, 1, edition);
    REQUIRE_FALSE(payload.empty());
    auto tile = KRVVectorTile::unpackedWithTileCoords(
        Coords(2, 2, 1), nullptr, record(edition, 5, payload), false, 0, type, 0, options);
    REQUIRE(tile);
    CHECK(tile->perTileEpoch() == 5);

    // The server kept the deflated bytes it enciphered; deciphering gives exactly them back.
    std::ifstream in(cacheFolder + "/" + map_server::MapServer::cacheEditionFolderName() + "/d" +
                         std::to_string(c.type) + "-2-2-1.tile",
                     std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    REQUIRE_FALSE(kept.empty());
    platform::MutableData bytes(platform::Data::fromString(payload));
    if (c.perTile) {
      // Deciphers the payload in place inside bytes, so the CHECK that follows compares the
      // deciphered buffer.
      REQUIRE(KRVVectorTile::decryptTileWithTileCoords(*Coords(2, 2, 1), protocol, version, c.type,
                                                       bytes, 0, bytes.size(), cipher));
      CHECK(bytes.toData().toString() == kept);
      // The key binds the tile to its place and its edition: moved or re-versioned bytes do not
      // read.
      CHECK_FALSE(KRVVectorTile::unpackedWithTileCoords(
          Coords(2, 1, 1), nullptr, record(edition, 5, payload), false, 0, type, 0, options));
      CHECK_FALSE(KRVVectorTile::unpackedWithTileCoords(
          Coords(2, 2, 1), nullptr, record(edition + 1, 5, payload), false, 0, type, 0, options));
      // A range outside the data is refused and leaves the bytes alone.
      CHECK_FALSE(KRVVectorTile::decryptTileWithTileCoords(*Coords(2, 2, 1), protocol, version,
                                                           c.type, bytes, 1, bytes.size(), cipher));
    } else {
      // Layers that are not enciphered per tile are only scrambled. Descrambling with 0 restores
      // the kept deflated bytes.
      CHECK(cipher.descrambledData(platform::Data::fromString(payload), 0)->toString() == kept);
    }
  }
}

// Builds a cache folder full of traps. There are leftovers of another edition at the top level, a
// partly written file, an image leftover, an older edition folder, a file that is not the
// server's, and symlinks leading outside, one of them under the current edition's folder name. The
// server must serve none of them, delete its own leftovers and links, and leave everything outside
// untouched.
TEST_CASE("The cache folder serves only tiles the tile maker's current edition made") {
  namespace fs = std::filesystem;
  using platform::testing::ReadTextFile;
  using platform::testing::WriteTextFile;
  platform::testing::ScratchRoot root;
  const fs::path cache = root / "cache";
  const fs::path outside = root / "outside";
  const std::string current = map_server::MapServer::cacheEditionFolderName();
  fs::create_directories(cache / "edition-1");
  fs::create_directories(outside);
  // Another edition's bytes, where a server before the editions kept them (named from the type
  // and coordinates alone, a partly written one beside it), and in an earlier edition's folder.
  for (const char* name :
       {"d10-2-2-1.tile", "d10-2-2-1.tile.partial", "t3-1-0-0.tile", "edition-1/d10-2-2-1.tile"}) {
    WriteTextFile(cache / name, "an earlier edition's tile");
  }
  // What is not the server's stays; links out of the cache folder are removed, never followed,
  // even one in the current edition's place.
  WriteTextFile(cache / "notes.txt", "mine");
  WriteTextFile(outside / "d10-2-2-1.tile", "outside");
  fs::create_directory_symlink(outside, cache / "edition-0");
  fs::create_directory_symlink(outside, cache / current);
  fs::create_symlink(outside / "d10-2-2-1.tile", cache / "d10-2-1-1.tile");

  // The uncached server is the reference: every payload the cached server gives must match it.
  map_server::MapServer maps(tile_maker::Island(), cache.string());
  map_server::MapServer uncached(tile_maker::Island(), "");
  // These three coordinates are exactly the places the traps cover: a top-level leftover, a file
  // symlink, and an image leftover.
  CHECK(maps.tilePayload(10, 2, 2, 1) == uncached.tilePayload(10, 2, 2, 1));
  CHECK(maps.tilePayload(10, 2, 1, 1) == uncached.tilePayload(10, 2, 1, 1));
  CHECK(maps.tilePayload(3, 1, 0, 0) == uncached.tilePayload(3, 1, 0, 0));
  // Zero reads from cache and three made tiles show that no trap was served.
  CHECK(maps.stats().tilesFromCache == 0);
  CHECK(maps.stats().tilesMade == 3);

  // Only the fresh edition folder and notes.txt may survive the constructor's cleanup.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(cache)) {
    names.insert(entry.path().filename().string());
  }
  CHECK(names == std::set<std::string>{current, "notes.txt"});
  // symlink_status looks at the entry itself rather than its target, so this proves the current
  // edition's name is now a real directory and not the link.
  CHECK(fs::is_directory(fs::symlink_status(cache / current)));
  CHECK(fs::exists(cache / current / "d10-2-2-1.tile"));
  // The outside folder still holds its one file with its own text, so nothing was written or
  // deleted through the links.
  CHECK(ReadTextFile((outside / "d10-2-2-1.tile").string()) == "outside");
  CHECK(platform::testing::FileCount(outside.string()) == 1);

  // The next server of the same edition answers from the folder.
  map_server::MapServer again(tile_maker::Island(), cache.string());
  // The made tile now sits in the real edition folder, so a new server of the same edition reads
  // it instead of making it.
  CHECK(again.tilePayload(10, 2, 2, 1) == uncached.tilePayload(10, 2, 2, 1));
  CHECK(again.stats().tilesFromCache == 1);
}

// Every feature of a traffic tile is a line. Its style id is kStyleTrafficFast plus the speed
// class of the shape it follows, so shape 0 (the border) and shape 1 (the coast) give the expected
// pair of styles.
TEST_CASE_FIXTURE(MapServerFixture,
                  "Traffic tiles hold lines along borders and coasts in their speed classes") {
  auto type = KRVTileTypeTraffic();
  // Traffic is not kept on disk: the service has no cache of its own.
  auto service = started(KRVVectorMapTileService::create(connection, KRVSystemClock::create(),
                                                         nullptr, nullptr, 96, nullptr, 0, type));
  // The island's north-east quarter: the border (the first shape) and the coast (the next).
  auto tile = Fetch(*this, *service, 2, 2, 1);
  REQUIRE(tile);
  std::set<int64_t> styles;
  for (const auto& feature : tile->features()) {
    CHECK(feature->type() == KRVFeatureTypeLine);
    if (feature->type() == KRVFeatureTypeLine) {
      styles.insert(static_cast<const KRVLine&>(*feature).stylingID().style_id);
    }
  }
  const auto styleOf = [](size_t shape) {
    return tile_maker::DemoStyleId(tile_maker::kStyleTrafficFast +
                                   tile_maker::VectorTileMaker::TrafficSpeedClass(shape));
  };
  CHECK(styles == std::set<int64_t>{styleOf(0), styleOf(1)});
  // Far out at sea there is no traffic.
  auto sea = Fetch(*this, *service, 4, 0, 0);
  REQUIRE(sea);
  CHECK(sea->features().empty());
}

TEST_CASE_FIXTURE(MapServerFixture, "Search tiles hold the cities the query names as results") {
  auto description = KRVx_KRVLSpotlightDescription::message();
  // Wraps one spotlight-type tile for z/x/y in a tile request. The description object is shared,
  // and setQuery overwrites its query on each call.
  const auto request = [&](const std::string& query, int32_t zoom, int32_t x, int32_t y) {
    description->searchParams()->setQuery(query);
    auto message = KRVx_PXHMapTileRequestProto::message();
    auto tile = KRVx_PXHMapTileProto::message();
    tile->setTileType(static_cast<KRVx_PXHMapTileProto_TileTypeEnum>(
        KRVTileTypeSpotlight()->mapTileType()));
    tile->setZoomLevel(zoom);
    tile->setTileIndexX(x);
    tile->setTileIndexY(y);
    tile->setSpotlightDescription(description);
    message->mapTileArray()->addObject(tile);
    return message->data().toString();
  };
  // What the search found in one tile, read back as a spotlight service reads it.
  const auto found = [&](const std::string& query, int32_t zoom, int32_t x, int32_t y) {
    std::vector<std::string> names;
    auto reply = KRVx_PXHMapTileResponseProto::parseFromData(
        platform::Data::fromString(maps->answerTiles(request(query, zoom, x, y))));
    REQUIRE(reply);
    REQUIRE(reply->mapTileArray_Count() == 1);
    auto entry =
        std::static_pointer_cast<KRVx_PXHMapTileDataProto>(reply->mapTileArray()->objectAtIndex(0));
    platform::MutableData record;
    KRVVectorTile::populateHeaderForEdition(static_cast<int32_t>(reply->header()->tileEdition()),
                                            -1, &record);
    record.append(entry->tileData());
    KRVVectorTileReaderOptions options;
    options.cipher = std::make_shared<KRVTileCryptCipher>();
    auto tile = KRVVectorTile::unpackedWithTileCoords(Coords(zoom, x, y), nullptr, record.take(),
                                                      false, 0, KRVTileTypeSpotlight(), 0, options);
    REQUIRE(tile);
    const auto adds = KRVVectorTile::tileFromDiffTileAdds(*tile);
    for (const auto& feature : adds->features()) {
      const auto& poi = static_cast<const KRVPointOfInterest&>(*feature);
      CHECK(poi.isSearchResult());
      names.push_back(poi.primaryLabelGroup().text());
    }
    return names;
  };
  using Names = std::vector<std::string>;
  struct Case {
    const char* query;
    int32_t zoom, x, y;
    Names names;
  };
  // The cases show that matching ignores case and needs the whole name, that cities are found only
  // in their own tile, and that an empty query finds nothing.
  for (const Case& c : {Case{"Testville", 2, 2, 1, {"Testville"}},
                        Case{"tESTVILLE", 2, 2, 1, {"Testville"}},
                        Case{"Testville", 2, 1, 1, {}},  // the town lies in another tile
                        Case{"Test", 2, 2, 1, {}},       // a part of a name is not the name
                        Case{"", 2, 2, 1, {}}}) {
    CAPTURE(c.query);
    CAPTURE(c.x);
    CHECK(found(c.query, c.zoom, c.x, c.y) == c.names);
  }
  // The log keeps the query exactly as sent, in quotes, and not the city's own spelling.
  const auto log = maps->log();
  CHECK(std::find(log.begin(), log.end(), "request 108: type 26 tile 2/2/1 query \"tESTVILLE\"") !=
        log.end());
}

TEST_CASE_FIXTURE(MapServerFixture, "Imagery goes out as PNG and nothing is made off the grid") {
  // A PNG file starts with a fixed signature whose bytes 1 to 3 spell "PNG". At least 8 bytes are
  // required before the compare.
  const std::string png = maps->tilePayload(3, 1, 0, 0);
  REQUIRE(png.size() > 8);
  CHECK(png.compare(1, 3, "PNG") == 0);
  // Each of these is empty: x 2 at zoom 1, where the grid is two tiles wide; a negative zoom; zoom
  // 19; y 4 at zoom 2, where rows run 0 to 3; and a tile type the server does not serve.
  for (auto [type, z, x, y] : {std::tuple{10, 1, 2, 0}, {10, -1, 0, 0}, {10, 19, 0, 0},
                               {3, 2, 0, 4}, {9999, 1, 0, 0}}) {
    CHECK(maps->tilePayload(type, z, x, y).empty());
  }
}

// With the header's tile edge of 256, the requested zoom 3 is answered with the map-zoom-2 tile
// 2/1. The echoed tile still names zoom 3, so the client matches the reply to its own request.
TEST_CASE_FIXTURE(MapServerFixture, "Image tiles travel one zoom finer per doubling of the edge") {
  auto request = KRVx_PXHMapTileRequestProto::message();
  request->header()->setTileSize(256);
  auto tile = KRVx_PXHMapTileProto::message();
  tile->setTileType(static_cast<KRVx_PXHMapTileProto_TileTypeEnum>(3));
  tile->setZoomLevel(3);  // map zoom 2 at an edge of 256
  tile->setTileIndexX(2);
  tile->setTileIndexY(1);
  request->mapTileArray()->addObject(tile);
  auto reply = KRVx_PXHMapTileResponseProto::parseFromData(
      platform::Data::fromString(maps->answerTiles(request->data().toString())),
      static_cast<const KRVx_PBExtensionRegistry*>(nullptr));
  REQUIRE(reply);
  REQUIRE(reply->mapTileArray_Count() == 1);
  const auto& entry = static_cast<const KRVx_PXHMapTileDataProto&>(*reply->mapTileArray()->objects()[0]);
  CHECK(entry.tileData().toString() == maps->tilePayload(3, 2, 2, 1));
  CHECK(entry.mapTile()->zoomLevel() == 3);  // echoed as sent
}

TEST_CASE_FIXTURE(MapServerFixture,
                  "Every served tile type has a zoom table to the deepest zoom it is made at") {
  // Fetches the real client parameters from the server and waits on the main run loop until the
  // start handler has run. Auto updates are stopped afterwards so the test reads one fixed quad
  // tree.
  auto parameters = KRVCoreClientParameters::create(connection, "", KRVSystemClock::create());
  bool started = false;
  parameters->startWithCompletionHandler([&](std::optional<platform::Error> error) {
    CHECK_FALSE(error);
    started = true;
  });
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return started; }, 20));
  parameters->stopAutoUpdates();
  auto tree = parameters->zoomTableQuadTree();
  REQUIRE(tree);
  CHECK(tree->isBaseZoomTableComplete());
  struct Case {
    std::shared_ptr<KRVTileType> type;
    int maxTileZoom;
  };
  // Each served tile type, with the deepest zoom it is made at. Indoor is the only type that goes
  // deeper than the base map.
  const Case cases[] = {{KRVTileTypeBase(), tile_maker::kMaxZoom},
                        {KRVTileTypeBaseRoadwise(), tile_maker::kMaxZoom},
                        {KRVTileTypeLabelsOnly(), tile_maker::kMaxZoom},
                        {KRVTileTypeSatellite(), tile_maker::kMaxZoom},
                        {KRVTileTypeTerrain(), tile_maker::kMaxZoom},
                        {KRVTileTypeTraffic(), tile_maker::kMaxZoom},
                        {KRVTileTypeIndoor(), tile_maker::kMaxIndoorZoom}};
  // The whole world: the hall in Tokyo, both sides of the antimeridian, near both poles.
  const std::pair<double, double> places[] = {
      {35.6811, 139.767}, {0, 0}, {84, -179.99}, {-84, 179.99}, {-0.5, -0.5}};
  // Every type must have a table at every place, even near the poles and on both sides of the
  // antimeridian. Camera zoom 17.5 maps to tile zoom 17, and camera zoom 21 is capped at the
  // type's deepest zoom.
  for (const Case& c : cases) {
    CAPTURE(c.type->stringValue());
    for (const auto& [lat, lng] : places) {
      CAPTURE(lat);
      CAPTURE(lng);
      auto table = tree->zoomTableForCenterPoint(
          krvcore::model::Point2D::MakeWithLatLong(lat, lng), c.type);
      REQUIRE(table);
      CHECK(table->maxTileZoom() == c.maxTileZoom);
      // One tile zoom per camera zoom up to the deepest; deeper cameras magnify its tiles.
      CHECK(table->tileZoomForCameraZoom(0.5f) == 0);
      CHECK(table->tileZoomForCameraZoom(17.5f) == 17);
      CHECK(table->tileZoomForCameraZoom(21) == c.maxTileZoom);
    }
  }
  // The deepest zooms are served: the base map's to its own, the indoor tiles' beyond it.
  REQUIRE(tile_maker::kMaxIndoorZoom > tile_maker::kMaxZoom);
  // The indoor type's tile flags are passed as the type number to editionForTileType, the same way
  // numbers stand for types elsewhere in these tests.
  const int32_t indoor = static_cast<int32_t>(KRVTileTypeIndoor()->tileFlags());
  // The zoom tables' limits match the payloads: a tile exists at each type's deepest zoom and none
  // one zoom deeper.
  CHECK_FALSE(maps->tilePayload(10, tile_maker::kMaxZoom, 0, 0).empty());
  CHECK(maps->tilePayload(10, tile_maker::kMaxZoom + 1, 0, 0).empty());
  CHECK_FALSE(maps->indoorTilePayload(tile_maker::kMaxIndoorZoom, 0, 0, "0x1:0x2",
                                      map_server::MapServer::editionForTileType(indoor))
                  .empty());
  CHECK(maps->indoorTilePayload(tile_maker::kMaxIndoorZoom + 1, 0, 0, "0x1:0x2",
                                map_server::MapServer::editionForTileType(indoor))
            .empty());
}

TEST_CASE_FIXTURE(MapServerFixture, "Reverse geocoding answers the nearest city") {
  // The geocoder sends a real reverse-geocoding request for a point the test expects to be nearest
  // Testville. The first result's locality must be that city.
  KRVGeocoder geocoder(connection);
  std::shared_ptr<const KRVReverseGeocodeResponse> response;
  bool answered = false;
  geocoder.reverseGeocodeCoordinate(
      {5.01, 4.99}, [&](std::shared_ptr<const KRVReverseGeocodeResponse> r,
                        std::optional<platform::Error>) {
        response = std::move(r);
        answered = true;
      });
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return answered; }, 20));
  REQUIRE(response);
  REQUIRE(response->firstResult());
  CHECK(response->firstResult()->locality() == "Testville");
}

}  // namespace

// Runs without the fixture and without a cache folder. The route is reached with an HTTP GET on
// the loopback listener of the server that install set up.
TEST_CASE("The map server's tile layer route serves the grid on its own listener") {
  map_server::MapServer maps(tile_maker::Island(), "");
  braid_server::BraidTestServer server;
  maps.install(server);
  server.start();
  httplib::Client client("127.0.0.1", server.port());
  // TileLayerURL gives the full URL of a grid tile. Only its path, from "/tilelayer/" on, is sent
  // to the client, which already knows host and port.
  const auto get = [&](int64_t z, int64_t x, int64_t y) {
    const std::string url = map_server::TileLayerURL(server, z, x, y);
    return client.Get(url.substr(url.find("/tilelayer/")));
  };

  auto tile = get(3, 5, 2);
  REQUIRE(tile);
  CHECK(tile->status == 200);
  CHECK(tile->get_header_value("Content-Type") == "image/png");
  // The body must be exactly the PNG the route's own painter gives for 3/5/2, 256 pixels on each
  // side.
  CHECK(tile->body == map_server::TileLayerTilePNG(3, 5, 2));
  // A translucent veil with an opaque-ish frame.
  auto image = platform::DecodeImage(platform::Data(tile->body.data(), tile->body.size()));
  REQUIRE(image);
  CHECK(image->pixelWidth() == 256);
  CHECK(image->pixelHeight() == 256);
  // A pixel at the left edge has more than 0x80 in its lowest byte. A pixel further inside has
  // less, but not zero.
  CHECK((image->rgbaAt(1, 128) & 0xFF) > 0x80);
  CHECK((image->rgbaAt(40, 40) & 0xFF) < 0x80);
  CHECK((image->rgbaAt(40, 40) & 0xFF) > 0);

  // Outside the grid, or any other path: 404.
  for (auto [z, x, y] : {std::tuple{3, 8, 0}, {3, 0, 8}, {22, 0, 0}}) {
    auto answer = get(z, x, y);
    REQUIRE(answer);
    CHECK(answer->status == 404);
  }
  auto other = client.Get("/tilelayer/1/0/0.jpg");
  REQUIRE(other);
  CHECK(other->status == 404);
  // Once a fault status is set, the next answer carries that status instead of a tile, and the
  // request still counts toward requestCount.
  const size_t asked = maps.tileLayerRoute().requestCount();
  maps.tileLayerRoute().setFaultStatus(503);
  auto faulted = get(0, 0, 0);
  REQUIRE(faulted);
  CHECK(faulted->status == 503);
  CHECK(maps.tileLayerRoute().requestCount() == asked + 1);
}
