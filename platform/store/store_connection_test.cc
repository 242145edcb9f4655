/*
 * Tests StoreConnection against real store files that StoreFixture opens by name, mostly "Tiles"
 * or "Objects". Each test gets a connection bound to a serial queue and works inside its perform,
 * performAndWait or performOnCurrentQueue blocks, because calls made from anywhere else throw.
 * Writes stay with the connection until save() commits them. Results are then checked both through
 * a connection and by raw SQL on the file, using QueryText, Count and IntegrityCheck. The Tile and
 * InsertTiles helpers build tiles whose key, touched date and validation time all follow x, so the
 * expected order and counts can be worked out in advance.
 */
#include "platform/store/store_connection.h"

#include <doctest/doctest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/dispatch_group.h"
#include "platform/foundation/exception.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/store_error.h"
#include "platform/store/store_test_support.h"

namespace platform {
namespace {

using testing::IntegrityCheck;
using testing::QueryText;
using testing::StoreFixture;

// Builds a tile whose key follows x: xCoord is x and yCoord is -x at zoom 14, so distinct x values
// of one type give distinct keys. validationTime is 1700000000000 + x, so x = 3 gives
// 1700000000003. The epochs 3 and 4 and the size of 5 make it a record that holds bytes, unlike
// the -1 epochs and empty size the record header uses for none.
CachedTileRecord Tile(int32_t type, int32_t x, double touched) {
  CachedTileRecord tile;
  tile.type = type;
  tile.zoom = 14;
  tile.xCoord = x;
  tile.yCoord = -x;
  tile.touched = Date(touched);
  tile.validationTime = 1700000000000 + x;
  tile.perTileEpoch = 3;
  tile.serverPerTileEpoch = 4;
  tile.size = 5;
  return tile;
}

// Inserts count tiles with x running from 0 to count - 1 and touched at 1000 + x, and attaches the
// same bytes to each. It saves once at the end, so a single commit holds them all. setTileData and
// save answer an error only on failure, hence REQUIRE_FALSE. The ids come back in insertion order,
// which lets callers take the first n.
std::vector<int64_t> InsertTiles(StoreConnection& c, int32_t type, int count, const Data& bytes) {
  std::vector<int64_t> ids;
  for (int x = 0; x < count; ++x) {
    std::optional<int64_t> id = c.insertTile(Tile(type, x, 1000.0 + x));
    REQUIRE(id);
    REQUIRE_FALSE(c.setTileData(*id, bytes));
    ids.push_back(*id);
  }
  REQUIRE_FALSE(c.save());
  return ids;
}

// Counts rows by SQL run on the file itself rather than through a connection, so only committed
// rows are seen. The table name is spliced into the query text, so only fixed table names are
// passed.
int64_t Count(const std::shared_ptr<PersistentStore>& store, const char* table) {
  return std::stoll(QueryText(store->path(), std::string("SELECT count(*) FROM ") + table));
}

}  // namespace

// The first store is opened inside an inner scope so its handle is released before the reopen; the
// second half therefore reads only what reached the file.
TEST_CASE("records written, closed and reopened read back unchanged") {
  StoreFixture fixture;
  std::vector<CachedTileRecord> tiles;
  std::vector<CachePropertyRecord> properties;
  std::vector<CachedObjectRecord> objects;
  // The length of 10 is given explicitly so the embedded zero byte and the text after it stay part
  // of the data.
  const Data bytes = Data::fromString(std::string("tile\0bytes", 10));
  {
    auto store = fixture.open("Tiles");
    REQUIRE(store);
    store->newConnection(fixture.queue)->performAndWait([&](StoreConnection& c) {
      // A tile with bytes, an empty tile (no bytes, no size) and one with zero-length bytes.
      tiles = {Tile(9, 1, 1700000000.125), Tile(9, 2, 1700000005.5), Tile(9, 3, 1600000000.0)};
      // tiles[1] is the empty tile: no size and both epochs at -1.
      tiles[1].size.reset();
      tiles[1].perTileEpoch = -1;
      tiles[1].serverPerTileEpoch = -1;
      // The extreme coordinates and the very large validationTime check that the columns keep
      // their full width.
      tiles[2].xCoord = std::numeric_limits<int32_t>::max();
      tiles[2].yCoord = std::numeric_limits<int32_t>::min();
      tiles[2].validationTime = std::numeric_limits<int64_t>::max() / 2;
      // The ids the inserts hand out are written back into the records, so whole records can be
      // compared after reading.
      for (CachedTileRecord& tile : tiles) tile.id = *c.insertTile(tile);
      REQUIRE_FALSE(c.setTileData(tiles[0].id, bytes));
      // Zero-length bytes are still a present blob and read back as empty Data. tiles[1] gets no
      // blob at all and reads back as nullopt.
      REQUIRE_FALSE(c.setTileData(tiles[2].id, Data()));
      // The tile of another type is not listed with type 9.
      REQUIRE(c.insertTile(Tile(10, 1, 1.0)));

      // The values cover an integer beyond 32 bits (2^40), non-ASCII text, a Boolean, a double and
      // a negative integer.
      properties = {{0, 9, "TileDataVersion", Value(int64_t{1} << 40)},
                    {0, 9, "OrvaneLocale", Value("de-CH — Zürich")},
                    {0, 9, "ServerSideLabelingEnabled", Value(true)},
                    {0, 9, "Ratio", Value(0.1)},
                    {0, 9, "ServerSchemaVersion", Value(-3)}};
      for (CachePropertyRecord& property : properties) property.id = *c.insertProperty(property);
      // An update replaces the value and its kind.
      properties[4].value = Value("text now");
      REQUIRE_FALSE(c.updateProperty(properties[4].id, properties[4].value));

      objects = {{0, 3, "https://example.com/icon.png?x=1", 17, Date(1700000100.75)},
                 {0, 3, "older", -2, Date(1700000000.0)}};
      for (CachedObjectRecord& object : objects) object.id = *c.insertObject(object);
      REQUIRE_FALSE(c.setObjectData(objects[0].id, Data::fromString("icon")));
      // An update moves the older object to the front.
      objects[1].updatedDate = Date(1800000000.0);
      objects[1].version = 8;
      REQUIRE_FALSE(c.updateObject(objects[1]));
      REQUIRE_FALSE(c.save());
    });
  }

  auto store = fixture.open("Tiles");
  REQUIRE(store);
  CHECK(IntegrityCheck(store->path()) == "ok");
  store->newConnection(fixture.queue)->performAndWait([&](StoreConnection& c) {
    // Most recently touched and most recently updated first.
    CHECK(c.fetchTiles(9) == std::vector<CachedTileRecord>{tiles[1], tiles[0], tiles[2]});
    CHECK(c.tileData(tiles[0].id) == bytes);
    CHECK(c.tileData(tiles[1].id) == std::nullopt);
    CHECK(c.tileData(tiles[2].id) == Data());
    std::optional<std::vector<CachePropertyRecord>> read = c.fetchProperties(9);
    REQUIRE(read);
    CHECK(*read == properties);
    REQUIRE(read->size() == 5);
    // These check that the Boolean and the double come back with their own kind, not just a value
    // that compares equal.
    CHECK((*read)[2].value.isBool());
    CHECK((*read)[3].value.isDouble());
    CHECK(c.fetchObjects(3) == std::vector<CachedObjectRecord>{objects[1], objects[0]});
    CHECK(c.objectData(objects[0].id) == Data::fromString("icon"));
    CHECK(c.objectData(objects[1].id) == std::nullopt);

    // Changes of records that are not there say so.
    CachedTileRecord missing = tiles[0];
    missing.id = 999999;
    // updateTile answers kStoreErrorNoRecord when no row has the id.
    std::optional<Error> error = c.updateTile(missing);
    REQUIRE(error);
    CHECK(error->code == kStoreErrorNoRecord);
    // deleteProperty and setTileData answer an error for an absent id; nothing from this block is
    // saved.
    CHECK(c.deleteProperty(999999));
    CHECK(c.setTileData(999999, bytes));  // the blob needs its tile
    c.discardChanges();
  });
}

TEST_CASE("names holding quotes and SQL text are stored and found as plain data") {
  StoreFixture fixture;
  auto store = fixture.open("Objects");
  REQUIRE(store);
  // The names include an empty one and one with an embedded zero (its length of 9 is given), next
  // to quote and wildcard characters.
  const std::vector<std::string> names = {
      "O'Reilly",
      "\"quoted\"",
      "x'); DROP TABLE CachedObject; --",
      "1 OR 1=1",
      "%_*?",
      "https://tiles.example.com/style?epoch=12&map='5'",
      std::string("with\0zero", 9),
      "",
  };
  store->newConnection(fixture.queue)->performAndWait([&](StoreConnection& c) {
    for (const std::string& name : names) {
      // Every name is distinct, so each object is stored under its own type-and-name key.
      REQUIRE(c.insertObject({0, 8, name, 0, Date(1.0)}));
      REQUIRE(c.insertProperty({0, 8, name, Value(name)}));
    }
    REQUIRE_FALSE(c.save());
  });
  store->newConnection(fixture.queue)->performAndWait([&](StoreConnection& c) {
    std::set<std::string> found;
    std::vector<CachedObjectRecord> objects = c.fetchObjects(8).value();
    for (const CachedObjectRecord& object : objects) found.insert(object.name);
    // All the objects share one updatedDate, so their order is not fixed and the names are
    // compared as a set.
    CHECK(found == std::set<std::string>(names.begin(), names.end()));
    std::vector<CachePropertyRecord> properties = c.fetchProperties(8).value();
    CHECK(properties.size() == names.size());
    for (const CachePropertyRecord& property : properties) {
      CHECK(property.value == Value(property.name));
    }
    CHECK(c.fetchObjects(9).value().empty());
  });
  // Exactly five tables means the DROP TABLE text removed and created nothing.
  CHECK(QueryText(store->path(), "SELECT count(*) FROM sqlite_schema WHERE type = 'table'") == "5");
  CHECK(Count(store, "CachedObject") == static_cast<int64_t>(names.size()));
}

TEST_CASE("property values other than Booleans, numbers and texts are refused") {
  StoreFixture fixture;
  auto store = fixture.open("Tiles");
  REQUIRE(store);
  store->newConnection(fixture.queue)->performAndWait([&](StoreConnection& c) {
    int64_t kept = *c.insertProperty({0, 1, "kept", Value(1)});
    // The refused values are null, raw data, an array and a dictionary.
    for (const Value& value : {Value(), Value(Data::fromString("archive")),
                               Value(Value::Array{Value(1)}), Value(Value::Dictionary{})}) {
      std::optional<Error> error;
      // A refused insert answers nullopt and fills the error out-parameter.
      CHECK_FALSE(c.insertProperty({0, 1, "refused", value}, &error));
      REQUIRE(error);
      CHECK(error->code == kStoreErrorUnsupportedValue);
      // An update of an existing row is refused the same way and leaves its value as it was, as
      // the final fetch shows.
      error = c.updateProperty(kept, value);
      REQUIRE(error);
      CHECK(error->code == kStoreErrorUnsupportedValue);
    }
    REQUIRE_FALSE(c.save());
    CHECK(c.fetchProperties(1) == std::vector<CachePropertyRecord>{{kept, 1, "kept", Value(1)}});
  });
}

// These rows are written by raw SQL, bypassing the connection. The zoom of 2^40 does not fit in 32
// bits, kind 9 is unknown, and the kind-4 row has no value column filled in.
TEST_CASE("rows whose fields do not hold what the model says are left out, not trusted") {
  StoreFixture fixture;
  auto store = fixture.open("Tiles");
  REQUIRE(store);
  {
    // This database handle is closed at the end of its scope, before the connection opens the
    // store.
    auto db = SQLiteDatabase::open(store->path());
    REQUIRE(db);
    // A zoom beyond 32 bits, and properties of an unknown kind or without their value.
    REQUIRE_FALSE(db->execute(
        "INSERT INTO CachedTile (type, zoom, xCoord, yCoord, touched, validationTime,"
        " perTileEpoch, serverPerTileEpoch) VALUES (1, 1099511627776, 0, 0, 0, 0, -1, -1);"
        "INSERT INTO CacheProperty (type, name, kind, textValue) VALUES (1, 'a', 9, 'x');"
        "INSERT INTO CacheProperty (type, name, kind) VALUES (1, 'b', 4);"));
  }
  store->newConnection(fixture.queue)->performAndWait([](StoreConnection& c) {
    REQUIRE(c.insertTile(Tile(1, 1, 1.0)));
    REQUIRE(c.insertProperty({0, 1, "c", Value("kept")}));
    REQUIRE_FALSE(c.save());
    // Only the tile inserted through the connection, with x of 1, comes back.
    std::vector<CachedTileRecord> tiles = c.fetchTiles(1).value();
    REQUIRE(tiles.size() == 1);
    CHECK(tiles.front().xCoord == 1);
    std::vector<CachePropertyRecord> properties = c.fetchProperties(1).value();
    REQUIRE(properties.size() == 1);
    CHECK(properties.front().name == "c");
    // The left-out tile is still found for deletion by type.
    CHECK(c.fetchTileIDsExceptTypes({}).value().size() == 2);
  });
}

TEST_CASE("listing 10,000 tiles reads none of their bytes") {
  StoreFixture fixture;
  auto store = fixture.open("Tiles");
  REQUIRE(store);
  constexpr int kTiles = 10000;
  constexpr int kBytesPerTile = 1024;
  store->newConnection(fixture.queue)->performAndWait([&](StoreConnection& c) {
    InsertTiles(c, 2, kTiles, Data(std::vector<uint8_t>(kBytesPerTile, 0xab)));
  });
  // The bytes alone fill at least this many pages, whatever SQLite's page size.
  int64_t pageSize = std::stoll(QueryText(store->path(), "PRAGMA page_size"));
  // With 4096-byte pages, for example, this gives 10,240,000 / 4096 = 2500 pages.
  int64_t blobPages = int64_t{kTiles} * kBytesPerTile / pageSize;

  // A new connection starts with an empty page cache, so SQLite counts every page it reads.
  store->newConnection(fixture.queue)->performAndWait([&](StoreConnection& c) {
    // pageCacheMisses is a running count, so each measurement is taken as a difference.
    int64_t before = c.pageCacheMisses();
    std::optional<std::vector<CachedTileRecord>> tiles = c.fetchTiles(2);
    int64_t listing = c.pageCacheMisses() - before;
    REQUIRE(tiles);
    CHECK(tiles->size() == kTiles);
    // Listing must read under a quarter of the blob pages, which is fewer than 625 at 4096-byte
    // pages.
    CHECK(listing < blobPages / 4);
    MESSAGE("listing read " << listing << " pages; the bytes fill " << blobPages);

    // Reading the bytes, by contrast, pages them in.
    before = c.pageCacheMisses();
    for (const CachedTileRecord& tile : *tiles) REQUIRE(c.tileData(tile.id)->size() == 1024);
    CHECK(c.pageCacheMisses() - before >= blobPages);
  });
}

TEST_CASE("deletions are committed in batches of 250 and take their bytes with them") {
  struct Case {
    int deletions;
    int64_t commits;
  };
  // 600 deletions commit as 250 + 250 + 100, which is three commits. 251 needs a second commit for
  // its last one, and 0 deletions commit nothing.
  for (const Case& entry : {Case{0, 0}, Case{250, 1}, Case{251, 2}, Case{600, 3}}) {
    CAPTURE(entry.deletions);
    StoreFixture fixture;
    auto store = fixture.open("Tiles");
    REQUIRE(store);
    store->newConnection(fixture.queue)->performAndWait([&](StoreConnection& c) {
      std::vector<int64_t> ids = InsertTiles(c, 1, 600, Data::fromString("bytes"));
      // Keeps the first n ids to delete.
      ids.resize(static_cast<size_t>(entry.deletions));
      int64_t before = c.commitCount();
      REQUIRE_FALSE(c.deleteTiles(ids));
      CHECK(c.commitCount() - before == entry.commits);
      // deleteTiles commits on its own and leaves nothing pending.
      CHECK_FALSE(c.hasChanges());
    });
    CHECK(Count(store, "CachedTile") == 600 - entry.deletions);
    // Each deleted tile takes its blob row with it.
    CHECK(Count(store, "CachedTileBlob") == 600 - entry.deletions);
  }

  StoreFixture fixture;
  auto store = fixture.open("Objects");
  REQUIRE(store);
  store->newConnection(fixture.queue)->performAndWait([&](StoreConnection& c) {
    int64_t id = *c.insertObject({0, 5, "panorama", 1, Date(1.0)});
    REQUIRE_FALSE(c.setObjectData(id, Data::fromString("bytes")));
    REQUIRE_FALSE(c.deleteObjects({id}));
  });
  CHECK(Count(store, "CachedObject") == 0);
  CHECK(Count(store, "CachedObjectBlob") == 0);
}

TEST_CASE("the tiles of every type but the kept ones are found by bound type values") {
  StoreFixture fixture;
  auto store = fixture.open("Tiles");
  REQUIRE(store);
  // The types include a negative value and INT32_MAX, so nothing depends on small positive values.
  const int32_t types[] = {1, 2, 3, -5, std::numeric_limits<int32_t>::max()};
  store->newConnection(fixture.queue)->performAndWait([&](StoreConnection& c) {
    std::map<int32_t, int64_t> idOfType;
    for (int32_t type : types) idOfType[type] = *c.insertTile(Tile(type, 1, 1.0));
    REQUIRE_FALSE(c.save());
    auto except = [&](const std::set<int32_t>& kept) {
      std::vector<int64_t> ids = c.fetchTileIDsExceptTypes(kept).value();
      return std::set<int64_t>(ids.begin(), ids.end());
    };
    CHECK(except({1, std::numeric_limits<int32_t>::max()}) ==
          std::set<int64_t>{idOfType[2], idOfType[3], idOfType[-5]});
    // Type 77 has no tiles; keeping it changes nothing.
    CHECK(except({2, 3, -5, 77}) == std::set<int64_t>{idOfType[1], idOfType[INT32_MAX]});
    // An empty kept set answers the tiles of all five types.
    CHECK(except({}).size() == 5);
  });
}

TEST_CASE("unsaved changes stay with their connection until saved, and discarding drops them") {
  StoreFixture fixture;
  auto store = fixture.open("Tiles");
  REQUIRE(store);
  auto writer = store->newConnection(fixture.queue);
  // The reader runs on its own queue, so it only sees what the writer has committed.
  auto reader = store->newConnection(DispatchQueue::createSerial("test.reader"));
  auto readerCount = [&] {
    size_t count = 0;
    reader->performAndWait([&](StoreConnection& c) { count = c.fetchTiles(1).value().size(); });
    return count;
  };
  writer->performAndWait([](StoreConnection& c) {
    REQUIRE(c.insertTile(Tile(1, 1, 1.0)));
    CHECK(c.hasChanges());
    // The writer sees its own unsaved insert.
    CHECK(c.fetchTiles(1).value().size() == 1);
  });
  CHECK(readerCount() == 0);
  writer->performAndWait([](StoreConnection& c) { REQUIRE_FALSE(c.save()); });
  CHECK(readerCount() == 1);
  writer->performAndWait([](StoreConnection& c) {
    REQUIRE(c.insertTile(Tile(1, 2, 2.0)));
    c.discardChanges();
    CHECK_FALSE(c.hasChanges());
    // After discarding, only the saved tile remains.
    CHECK(c.fetchTiles(1).value().size() == 1);
  });
}

TEST_CASE("two caches of one store write at the same time on their own queues") {
  StoreFixture fixture;
  auto store = fixture.open("Objects");
  REQUIRE(store);
  auto group = DispatchGroup::create();
  std::atomic<int> failures{0};
  // Two types times 5 batches times 40 inserts gives the 400 rows counted at the end. The names
  // repeat across types, but the type is part of each object's key.
  for (int32_t type : {3, 7}) {
    auto connection =
        store->newConnection(DispatchQueue::createSerial("test.cache." + std::to_string(type)));
    REQUIRE(connection);
    for (int batch = 0; batch < 5; ++batch) {
      group->enter();
      // type and batch are captured by value because the loop moves on before the block runs.
      // failures and group outlive the blocks because the test waits on the group.
      connection->perform([&, type, batch](StoreConnection& c) {
        for (int index = 0; index < 40; ++index) {
          std::string name = std::to_string(batch) + "/" + std::to_string(index);
          if (!c.insertObject({0, type, name, 0, Date(1.0)})) ++failures;
        }
        if (c.save()) ++failures;
        group->leave();
      });
    }
  }
  REQUIRE(group->wait(60));
  CHECK(failures == 0);
  CHECK(Count(store, "CachedObject") == 400);
}

TEST_CASE("a connection serves only inside its own queue's blocks") {
  StoreFixture fixture;
  auto store = fixture.open("Tiles");
  REQUIRE(store);
  auto connection = store->newConnection(fixture.queue);
  REQUIRE(connection);
  auto other = store->newConnection(DispatchQueue::createSerial("test.other"));
  REQUIRE(other);

  // Expects an Exception named kInternalInconsistencyException.
  auto expectRefused = [](const std::function<void()>& call) {
    try {
      call();
      FAIL("the call was not refused");
    } catch (const Exception& exception) {
      CHECK(exception.name() == kInternalInconsistencyException);
    }
  };
  expectRefused([&] { connection->fetchTiles(1); });
  expectRefused([&] { connection->save(); });
  // Inside another connection's block, this one is still off its queue.
  other->performAndWait(
      [&](StoreConnection&) { expectRefused([&] { connection->insertTile(Tile(1, 1, 1.0)); }); });
  connection->performAndWait([](StoreConnection& c) { CHECK(c.fetchTiles(1)); });
  // Work already running on the connection's queue uses it in place; elsewhere it is refused.
  expectRefused([&] { connection->performOnCurrentQueue([](StoreConnection&) {}); });
  fixture.queue->sync([&] {
    connection->performOnCurrentQueue([](StoreConnection& c) { CHECK(c.fetchTiles(1)); });
  });

  // A connection cannot be made on a concurrent queue.
  CHECK_THROWS_AS(store->newConnection(DispatchQueue::createConcurrent("test.concurrent")),
                  Exception);
}

}  // namespace platform
