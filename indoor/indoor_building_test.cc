/*
 * Tests building construction from specs built with the indoor test helpers. It covers the
 * default-level repair, the rejection of bad ids and levels, level lookup by fingerprint,
 * enclosing building lists, and the spread of the footprint to the levels. It also covers the
 * archiving and wire encoding of level references. The last case decodes the encoded level message
 * with protobufjs, which must be installed.
 */
#include "indoor/indoor_building.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "indoor/indoor_level_reference.h"
#include "indoor/indoor_test_support.h"
#include "platform/foundation/log_sink.h"
#include "proto/messages/common.pb.h"
#include "proto/messages/level.pb.h"
#include "proto/pb_test_support.h"
#include "tests/support/test_paths.h"
#include "tileservice/map_tile_service.h"

using krvcore::model::IndoorID;
namespace indoor_building_cases {

using namespace indoor_testing;

namespace {

// The widened form of -1, the same value as kKRVIndoorNotFound.
constexpr size_t kHuge = static_cast<size_t>(-1);

BuildingSpec WithLevels(std::vector<int32_t> numbers, std::optional<int32_t> index,
                        bool underground) {
  // Changes only the default index and underground flag of a plain building.
  BuildingSpec spec = SimpleBuilding("500", std::move(numbers));
  spec.defaultLevelIndex = index;
  spec.underground = underground;
  return spec;
}

}  // namespace

TEST_CASE("The default level is repaired only for a building above ground") {
  struct Case {
    const char* name;
    std::vector<int32_t> numbers;
    std::optional<int32_t> index;
    bool underground;
    size_t expected;
  };
  // In the second case two levels at 1000, at indexes 1 and 2, tie for lowest at or above ground,
  // and index 1 wins. In the third case both levels are below ground, so the repair falls back to
  // 0.
  const Case cases[] = {
      {"out of range takes the lowest level at or above ground", {-1000, 0, 1000}, 3, false, 1},
      {"the first of equals", {2000, 1000, 1000, -1000}, 7, false, 1},
      {"every level below ground takes the first", {-2000, -1000}, 5, false, 0},
      {"no index means 0, kept", {-1000, 0, 1000}, std::nullopt, false, 0},
      {"an index in range is kept", {-1000, 0, 1000}, 2, false, 2},
      {"-1 is out of range", {-1000, 0, 1000}, -1, false, 1},
      {"underground keeps an out-of-range index", {-1000, 0, 1000}, 3, true, 3},
      {"underground keeps -1 widened with its sign", {-2000, -1000}, -1, true, kHuge},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    auto building = Building(WithLevels(c.numbers, c.index, c.underground));
    REQUIRE(building);
    CHECK(building->defaultLevelIndex() == c.expected);
  }
}

TEST_CASE("A building needs a valid id and a readable level") {
  BuildingSpec spec = SimpleBuilding("600", {0, 1000});
  auto building = Building(spec);
  REQUIRE(building);
  // Without a zoom in the proto, the default 14 applies to the building and is passed to every
  // level.
  CHECK(building->minRenderingZoom() == 14);
  CHECK(building->levels().size() == 2);
  CHECK(building->levels()[0]->minRenderingZoom() == 14);
  CHECK(building->description().find("2 levels, id=600") != std::string::npos);

  auto withZoom = BuildingProto(spec);
  withZoom->setMinRenderingZoom(16);
  // Set as the unsigned form of -337000000; the building reads it back as -33.7 degrees.
  withZoom->center()->setLatE7(static_cast<uint32_t>(-337000000));
  withZoom->center()->setLngE7(1512000000);
  auto zoomed = KRVIndoorBuilding::buildingFromProto(*withZoom);
  REQUIRE(zoomed);
  CHECK(zoomed->levels()[1]->minRenderingZoom() == 16);
  const auto center = krvcore::model::Point2D::MakeWithLatLong(-33.7, 151.2);
  // The center goes through MakeWithLatLong with doubles on both sides, so a difference of up to
  // one unit is allowed.
  CHECK(std::abs(zoomed->center().x - center.x) <= 1);
  CHECK(std::abs(zoomed->center().y - center.y) <= 1);

  spec.id = "not an id";
  CHECK_FALSE(Building(spec));
  BuildingSpec badLevels = SimpleBuilding("601", {0});
  badLevels.levels[0].id = "0xzz";
  // With its only level unreadable, the building has no levels and is refused.
  CHECK_FALSE(Building(badLevels));
  badLevels.levels.push_back({"602", 1000, "1", {"601"}});
  // Adding a readable level makes the building valid; the unreadable level is dropped rather than
  // kept.
  auto kept = Building(badLevels);
  REQUIRE(kept);
  REQUIRE(kept->levels().size() == 1);
  CHECK(kept->levels()[0]->indoorID()->fingerprint() == 602);
}

TEST_CASE("Levels are named by fingerprint, whatever their cell id") {
  BuildingSpec spec{"0x1:0x70", {{"0x5:0x71", 0, "G", {"0x1:0x70"}},
                                 {"0x6:0x71", 1000, "1", {"0x1:0x70"}},
                                 {"0x5:0x72", 2000, "2", {"0x1:0x70"}}},
                  std::nullopt, false};
  auto building = Building(spec);
  REQUIRE(building);
  const auto& levels = building->levels();
  // Levels 0 and 1 share fingerprint 0x71 and differ only in cell id, so they compare equal; level
  // 2 has 0x72.
  CHECK(levels[0]->isEqual(levels[1].get()));
  CHECK_FALSE(levels[0]->isEqual(levels[2].get()));
  const IndoorID other(0x99, 0x71);
  // The lookup ignores the cell id 0x99 and answers the first level with fingerprint 0x71.
  CHECK(building->levelIndexForIndoorID(&other) == 0);
  const IndoorID invalid;
  CHECK(building->levelIndexForIndoorID(&invalid) == kKRVIndoorNotFound);
  const IndoorID missing(0x5, 0x73);
  CHECK(building->levelIndexForIndoorID(&missing) == kKRVIndoorNotFound);
  // The tile parameters carry the server string.
  REQUIRE(levels[2]->requestParams());
  CHECK(levels[2]->requestParams()->at(kKRVMapTileServiceCoordsIndoorLevelID).stringValue() ==
        "0x5:0x72");
}

TEST_CASE("Enclosing buildings are kept as listed, or the carrying one after a log line") {
  platform::ScopedLogCapture log;
  // Level 801 lists no enclosing building; level 802 lists two valid ids and one that cannot be
  // read.
  BuildingSpec spec{"800", {{"801", 0, "G", {}},
                            {"802", 1000, "1", {"0x1:0x900", "bad", "0x1:0x800"}}},
                  std::nullopt, false};
  auto building = Building(spec);
  REQUIRE(building);
  const auto& lonely = building->levels()[0]->enclosingBuildingIDs();
  REQUIRE(lonely.size() == 1);
  CHECK(lonely.begin()->fingerprint() == 800);
  const auto lines = log.lines();
  CHECK(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
          // 801 is 0x321, and the missing field is logged exactly once for that level.
          return line.find("Encountered indoor level with missing enclosing_building field: "
                           "0x0:0x321") != std::string::npos;
        }) == 1);
  // The listed set, ordered by fingerprint, without the carrying building it does not list.
  std::vector<uint64_t> listed;
  for (const auto& id : building->levels()[1]->enclosingBuildingIDs()) {
    listed.push_back(id.fingerprint());
  }
  // 0x800 is listed after 0x900 yet comes first. The unreadable entry is dropped, and the carrying
  // building, fingerprint 800 decimal, is not added.
  CHECK(listed == std::vector<uint64_t>{0x800, 0x900});
}

TEST_CASE("A footprint update sets every level's approximate bounds") {
  auto building = Building(SimpleBuilding("700", {0, 1000}));
  REQUIRE(building);
  CHECK(building->levels()[0]->approximateBounds() ==
        krvcore::model::Rectangle2D::InvalidRectangle());
  auto coords = std::make_shared<KRVTileCoords>(16, 1, 1);
  building->updateWithBoundingPolygon(SquareList(0, 0, 10, 10), coords, 0, 1, 0);
  auto other = Building(SimpleBuilding("700", {0, 1000}));
  // This uses the same id, tile and data version as building but another index, so the merge joins
  // both areas in one tile.
  other->updateWithBoundingPolygon(SquareList(20, 20, 30, 40), coords, 1, 1, 0);
  building->mergeBoundsFromBuilding(*other);
  for (const auto& level : building->levels()) {
    // The union of (0,0,10,10) and (20,20,30,40) reached every level through
    // mergeBoundsFromBuilding.
    CHECK(level->approximateBounds() == krvcore::model::Rectangle2D(0, 0, 30, 40));
  }
  const krvcore::model::Point2D inOther{25, 25};
  CHECK(building->bounds().containsPoint(&inOther));
}

TEST_CASE("A level reference archives, reads its level number and writes both level messages") {
  const IndoorID id(0xabc, 0x123);
  KRVIndoorLevelReference reference(&id, -1500);
  // The elevation is in thousandths, so -1500 reads as level -1.5.
  CHECK(reference.levelNumber() == doctest::Approx(-1.5));

  platform::Value archive;
  reference.encodeWithCoder(archive);
  CHECK(archive["SavedIndoorID"].stringValue() == "0xabc:0x123");
  auto decoded = KRVIndoorLevelReference::initWithCoder(archive);
  REQUIRE(decoded);
  CHECK(decoded->isEqual(&reference));
  CHECK(decoded->levelID()->cell_id() == 0xabc);
  CHECK(decoded->relativeElevation() == -1500);

  platform::Value broken;
  broken.set("SavedIndoorID", "nonsense");
  // An elevation far beyond the int32 range is read back as 0, and the nonsense id as an invalid
  // one.
  broken.set("SavedRelativeElevation", int64_t{1} << 40);
  auto unreadable = KRVIndoorLevelReference::initWithCoder(broken);
  CHECK_FALSE(unreadable->levelID()->valid());
  CHECK(unreadable->relativeElevation() == 0);
  CHECK_FALSE(KRVIndoorLevelReference::referenceWithLevelIDString("x", 5)->levelID()->valid());

  auto buildingLevel = reference.toBuildingLevelProto();
  CHECK(buildingLevel->featureId() == "0xabc:0x123");
  CHECK(buildingLevel->levelNumber() == doctest::Approx(-1.5));

  // The level message, read back by protobufjs from the repository's schema.
  REQUIRE_MESSAGE(std::filesystem::exists(krv_testing::RepoRoot() + "/tools/wirecheck/node_modules/protobufjs"),
                  "protobufjs is not installed: run npm ci in tools/wirecheck");
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Each byte becomes two lowercase hex digits, high nibble first.
  for (uint8_t byte : reference.toLevelProto()->data()) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  bool ok = false;
  // Answers the decoded message as JSON; ok reports whether decoding worked, and the JSON is shown
  // if it did not.
  const std::string json = PBTestRunMessageCheck("decode", "krv.pxh.LevelProto", hex, &ok,
                                                 "proto/messages/level.proto");
  REQUIRE_MESSAGE(ok, json);
  auto decodedProto = platform::Value::fromJSON(json);
  REQUIRE(decodedProto.has_value());
  CHECK((*decodedProto)["id"].stringValue() == "0xabc:0x123");
  CHECK((*decodedProto)["numberE3"].intValue() == -1500);
}

}  // namespace indoor_building_cases
