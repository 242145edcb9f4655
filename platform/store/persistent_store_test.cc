/*
 * Tests PersistentStore against real files under a fixture directory. They cover how a store lays
 * out and protects its directory and SQLite files, which names it refuses, and how it wipes and
 * remakes a store it cannot open. They also cover migrating an older schema down to one record per
 * key, rebuilding after corruption found in use, and failing every connection once the store is
 * deleted. Each test works through connections inside performAndWait on a serial queue, then
 * checks the result by reading the files directly with the testing helpers.
 */
#include "platform/store/persistent_store.h"

#include <doctest/doctest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/foundation/file_util.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/store_connection.h"
#include "platform/store/store_error.h"
#include "platform/store/store_schema.h"
#include "platform/store/store_test_support.h"

namespace platform {
namespace {

using testing::CorruptTable;
using testing::ExecuteSQL;
using testing::FileCount;
using testing::IntegrityCheck;
using testing::ModeOf;
using testing::QueryText;
using testing::ReadTextFile;
using testing::StoreFixture;
using testing::WriteTextFile;

// Every field is fixed except xCoord and touched, which both follow x, so SampleTile(1) has
// touched 1700000001.25; the migration test writes exactly these values by hand and compares the
// migrated record against SampleTile(1).
CachedTileRecord SampleTile(int32_t x) {
  CachedTileRecord tile;
  tile.type = 7;
  tile.zoom = 12;
  tile.xCoord = x;
  tile.yCoord = 99;
  tile.touched = Date(1700000000.25 + x);
  tile.validationTime = 1700000000123;
  tile.perTileEpoch = 4;
  tile.serverPerTileEpoch = 5;
  tile.size = 3;
  return tile;
}

// Inserts one tile with bytes and saves; answers whether all of it worked.
bool WriteTile(StoreFixture& fixture, const std::shared_ptr<PersistentStore>& store, int32_t x) {
  // Stays false unless the callback runs and every step succeeds; setTileData and save return an
  // optional error, so a negated result means success.
  bool ok = false;
  auto connection = store->newConnection(fixture.queue);
  // newConnection can yield null, for instance once the store has been removed, and then nothing
  // is written.
  if (!connection) return false;
  connection->performAndWait([&](StoreConnection& c) {
    std::optional<int64_t> id = c.insertTile(SampleTile(x));
    ok = id && !c.setTileData(*id, Data::fromString("abc")) && !c.save();
  });
  return ok;
}

// Dereferences the new connection unchecked, so it is only for stores known to be live; a failed
// fetch counts as zero through value_or, so zero does not tell an empty store from a failing one.
size_t TileCount(StoreFixture& fixture, const std::shared_ptr<PersistentStore>& store) {
  size_t count = 0;
  store->newConnection(fixture.queue)->performAndWait([&](StoreConnection& c) {
    count = c.fetchTiles(7).value_or(std::vector<CachedTileRecord>{}).size();
  });
  return count;
}

}  // namespace

TEST_CASE("a store is <name>.sqlite in its own private directory, every file 0600") {
  StoreFixture fixture;
  // Under umask 022 a freshly created file would get 0644; the checks below demand 0600 anyway,
  // and the old umask is restored only after all three files exist.
  mode_t previous = umask(022);  // a permissive umask must not loosen the files
  // Starts true so that the CHECK_FALSE below proves open wrote false rather than leaving the flag
  // alone.
  bool didReset = true;
  auto store = fixture.open("Tiles", &didReset);
  REQUIRE(store);
  CHECK_FALSE(didReset);
  CHECK(store->directory() == fixture.parent + "/KRVCacheStorage-Tiles");
  CHECK(store->path() == store->directory() + "/Tiles.sqlite");
  CHECK(PersistentStore::storeDirectory(fixture.parent, "StyledMap1f2e") ==
        fixture.parent + "/KRVCacheStorage-StyledMap1f2e");

  // With a connection open, SQLite's write-ahead log and shared memory files exist too.
  auto connection = store->newConnection(fixture.queue);
  REQUIRE(connection);
  connection->performAndWait([](StoreConnection& c) {
    // Inserting and saving is what makes the -wal and -shm files exist for the mode checks.
    REQUIRE(c.insertTile(SampleTile(1)));
    REQUIRE_FALSE(c.save());
  });
  umask(previous);
  CHECK(ModeOf(store->directory()) == 0700);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    CAPTURE(suffix);
    CHECK(ModeOf(store->path() + suffix) == 0600);
  }
  // Exactly the database, its write-ahead log and its shared memory file: the store leaves nothing
  // else in its directory.
  CHECK(FileCount(store->directory()) == 3);
  CHECK(QueryText(store->path(), "PRAGMA user_version") ==
        std::to_string(StoreSchema::kCurrentVersion));
}

TEST_CASE("a store name that would not stay one directory of its parent is refused") {
  StoreFixture fixture;
  // The four-argument-length constructor keeps the zero byte, so the last name is really "a", NUL,
  // "b" and not just "a".
  for (const std::string& name :
       {std::string(), std::string("a/b"), std::string("../x"), std::string("a\0b", 3)}) {
    CAPTURE(name);
    std::optional<Error> error;
    CHECK_FALSE(PersistentStore::open(fixture.parent, name, nullptr, &error));
    REQUIRE(error);
    CHECK(error->code == kStoreErrorRefusedName);
  }
  // A refused name must create nothing under the parent.
  CHECK(FileCount(fixture.parent) <= 0);
}

TEST_CASE("a store that cannot be opened is wiped with its directory and made anew once") {
  StoreFixture fixture;
  std::string directory = *PersistentStore::storeDirectory(fixture.parent, "Objects");
  std::string path = directory + "/Objects.sqlite";
  // Lies outside the store directory; the link subcase points the database path at it to show the
  // wipe removes the link, not its target.
  std::string victim = fixture.root / "victim.txt";
  WriteTextFile(victim, "not a cache");
  // makePrivateDirectory returns an optional error, so REQUIRE_FALSE asserts success.
  REQUIRE_FALSE(Directories::makePrivateDirectory(directory, true));

  // doctest runs the whole test case once per SUBCASE, so each kind of unusable file is checked
  // separately against the same steps below.
  SUBCASE("a file of garbage") { WriteTextFile(path, std::string(8192, '\x5a') + "garbage"); }
  SUBCASE("a store of a newer model") {
    auto db = SQLiteDatabase::open(path);
    REQUIRE(db);
    // Builds the current schema first, then stamps a version one past it, so the store finds a
    // model newer than it knows.
    REQUIRE_FALSE(StoreSchema::migrate(*db));
    REQUIRE_FALSE(db->execute(
        ("PRAGMA user_version = " + std::to_string(StoreSchema::kCurrentVersion + 1)).c_str()));
  }
  SUBCASE("the current version without its tables") {
    auto db = SQLiteDatabase::open(path);
    REQUIRE(db);
    REQUIRE_FALSE(db->execute(
        ("PRAGMA user_version = " + std::to_string(StoreSchema::kCurrentVersion)).c_str()));
  }
  SUBCASE("a link in place of the database file") {
    REQUIRE(symlink(victim.c_str(), path.c_str()) == 0);
  }
  // Added in every subcase so that the checks show the whole directory was wiped, not just the
  // database file.
  WriteTextFile(directory + "/stray", "left by someone");

  bool didReset = false;
  auto store = fixture.open("Objects", &didReset);
  REQUIRE(store);
  CHECK(didReset);
  CHECK_FALSE(FileUtil::exists(directory + "/stray"));
  CHECK(ReadTextFile(victim) == "not a cache");
  CHECK(WriteTile(fixture, store, 1));
  CHECK(IntegrityCheck(path) == "ok");
  CHECK(ModeOf(path) == 0600);

  // The fresh store opens as it is from then on.
  store.reset();
  // Reopening the remade store reports no reset and keeps the tile written after the wipe.
  store = fixture.open("Objects", &didReset);
  REQUIRE(store);
  CHECK_FALSE(didReset);
  CHECK(TileCount(fixture, store) == 1);
}

TEST_CASE("a store of an older model migrates with its records, one per tile, checksummed") {
  StoreFixture fixture;
  std::string directory = *PersistentStore::storeDirectory(fixture.parent, "Tiles");
  REQUIRE_FALSE(Directories::makePrivateDirectory(directory, true));
  {
    auto db = SQLiteDatabase::open(directory + "/Tiles.sqlite");
    REQUIRE(db);
    // Builds the schema at version 1, the model whose rows the loop below writes.
    REQUIRE_FALSE(StoreSchema::migrate(*db, 1));
    // Tiles as the first model wrote them: their bytes carried the only epoch they knew, and
    // two processes could each insert the same tile. The most recently touched copy stays.
    for (const auto& [touched, bytes] :
         {std::pair{1700000001.25, "abc"}, {1600000000.0, "old"}, {1500000000.0, "older"}}) {
      // A statement is bound afresh only after a reset, which its wrapper does when it goes.
      auto insert = db->prepare(
          "INSERT INTO CachedTile (type, zoom, xCoord, yCoord, touched, validationTime,"
          " perTileEpoch, size) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      auto blob = db->prepare("INSERT INTO CachedTileBlob (tile, data) VALUES (?1, ?2)");
      REQUIRE(insert);
      REQUIRE(blob);
      // Matches SampleTile(1) field for field; the 0 at parameter 5 is a placeholder that the
      // double bind on the next line replaces.
      int64_t values[] = {7, 12, 1, 99, 0, 1700000000123, 4, 3};
      for (int index = 0; index < 8; ++index) insert->bind(index + 1, values[index]);
      insert->bind(5, touched);
      REQUIRE_FALSE(insert->run());
      // Ties each blob to the tile row just inserted.
      blob->bind(1, db->lastInsertRowID());
      blob->bind(2, Data::fromString(bytes));
      REQUIRE_FALSE(blob->run());
    }
  }

  bool didReset = true;
  auto store = fixture.open("Tiles", &didReset);
  REQUIRE(store);
  CHECK_FALSE(didReset);
  CHECK(QueryText(store->path(), "PRAGMA user_version") ==
        std::to_string(StoreSchema::kCurrentVersion));
  store->newConnection(fixture.queue)->performAndWait([](StoreConnection& c) {
    auto tiles = c.fetchTiles(7);
    REQUIRE(tiles);
    REQUIRE(tiles->size() == 1);
    CachedTileRecord expected = SampleTile(1);
    expected.id = tiles->front().id;
    // The first model had no server epoch, and migration gives it the value of perTileEpoch (4
    // rather than SampleTile's 5).
    expected.serverPerTileEpoch = expected.perTileEpoch;
    CHECK(tiles->front() == expected);
    // The kept bytes got their checksum: they read back as they were.
    std::optional<Error> error;
    CHECK(c.tileData(expected.id, &error) == Data::fromString("abc"));
    CHECK_FALSE(error);
  });
  // The bytes of the two older duplicate copies went with them.
  CHECK(QueryText(store->path(), "SELECT count(*) FROM CachedTileBlob") == "1");
  CHECK(IntegrityCheck(store->path()) == "ok");
}

TEST_CASE("storing a tile or object a second time replaces it: one record per key") {
  StoreFixture fixture;
  auto store = fixture.open("Tiles");
  REQUIRE(store);
  // A second serial queue, so the two connections really are separate.
  auto other = DispatchQueue::createSerial("test.store.other");
  std::optional<int64_t> first, second, firstObject, secondObject;
  // Two connections that each believe the key new, as two processes' caches do.
  store->newConnection(fixture.queue)->performAndWait([&](StoreConnection& c) {
    first = c.insertTile(SampleTile(1));
    REQUIRE(first);
    REQUIRE_FALSE(c.setTileData(*first, Data::fromString("one")));
    // The second insert differs only in the value that reads back as version 2 and in its date.
    firstObject = c.insertObject({0, 3, "EpochResources", 1, Date(1.0)});
    REQUIRE(firstObject);
    REQUIRE_FALSE(c.setObjectData(*firstObject, Data::fromString("one")));
    REQUIRE_FALSE(c.save());
  });
  store->newConnection(other)->performAndWait([&](StoreConnection& c) {
    CachedTileRecord again = SampleTile(1);
    // Epoch 9 marks the second write, so the check below shows which copy survived.
    again.perTileEpoch = 9;
    second = c.insertTile(again);
    REQUIRE(second);
    REQUIRE_FALSE(c.setTileData(*second, Data::fromString("two")));
    secondObject = c.insertObject({0, 3, "EpochResources", 2, Date(2.0)});
    REQUIRE(secondObject);
    REQUIRE_FALSE(c.save());
    CHECK(c.tileData(*second) == Data::fromString("two"));
    auto tiles = c.fetchTiles(7);
    REQUIRE(tiles);
    REQUIRE(tiles->size() == 1);
    CHECK(tiles->front().perTileEpoch == 9);
    // The replaced object's bytes went with its old version.
    CHECK(c.objectData(*secondObject) == std::nullopt);
    auto objects = c.fetchObjects(3);
    REQUIRE(objects);
    REQUIRE(objects->size() == 1);
    CHECK(objects->front().version == 2);
  });
  // Replacement keeps the original row id for both the tile and the object.
  CHECK(first == second);
  CHECK(firstObject == secondObject);
  CHECK(QueryText(store->path(), "SELECT count(*) FROM CachedTile") == "1");
  CHECK(QueryText(store->path(), "SELECT count(*) FROM CachedObject") == "1");
}

TEST_CASE("bytes or keys changed inside a row SQLite accepts are refused, never read") {
  StoreFixture fixture;
  auto store = fixture.open("Tiles");
  REQUIRE(store);
  REQUIRE(WriteTile(fixture, store, 1));
  SUBCASE("a byte of the tile's bytes") {
    // ExecuteSQL writes to the file directly, past the store, so the row stays valid to SQLite
    // while its checksum no longer matches.
    ExecuteSQL(store->path(), "UPDATE CachedTileBlob SET data = CAST('abd' AS BLOB)");
  }
  SUBCASE("the tile's coordinates") {
    // Only the key changes, not the bytes; the damage error shows the checksum covers the tile's
    // keys as well.
    ExecuteSQL(store->path(), "UPDATE CachedTile SET xCoord = 2");
  }
  SUBCASE("the checksum") { ExecuteSQL(store->path(), "UPDATE CachedTileBlob SET checksum = 1"); }
  SUBCASE("bytes without a checksum") {
    ExecuteSQL(store->path(), "UPDATE CachedTileBlob SET checksum = NULL");
  }
  store->newConnection(fixture.queue)->performAndWait([](StoreConnection& c) {
    auto tiles = c.fetchTiles(7);
    REQUIRE(tiles);
    REQUIRE(tiles->size() == 1);
    std::optional<Error> error;
    CHECK(c.tileData(tiles->front().id, &error) == std::nullopt);
    REQUIRE(error);
    CHECK(error->domain == kStoreErrorDomain);
    CHECK(error->code == kStoreErrorDamagedRecord);
    // A damaged-record error counts as proof of damage, the same test used on errors of the
    // corrupt-store case.
    CHECK(PersistentStore::provesDamage(*error));
  });
}

TEST_CASE("a store SQLite finds corrupt while in use is rebuilt once, by the first to find it") {
  StoreFixture fixture;
  auto store = fixture.open("Tiles");
  REQUIRE(store);
  for (int32_t x = 0; x < 20; ++x) REQUIRE(WriteTile(fixture, store, x));
  // Both connections are opened before the corruption, on different queues, so each meets it on
  // its own.
  auto first = store->newConnection(fixture.queue);
  auto second = store->newConnection(DispatchQueue::createSerial("test.store.other"));
  REQUIRE(first);
  REQUIRE(second);
  CorruptTable(store->path(), "CachedTile");

  int rebuilt = 0;
  // The connections run in order: the first finds the corruption and rebuilds, and the second
  // finds a store already rebuilt.
  for (const auto& connection : {first, second}) {
    connection->performAndWait([&](StoreConnection& c) {
      std::optional<Error> error;
      CHECK_FALSE(c.fetchTiles(7, &error));
      REQUIRE(error);
      // The second finds the store already rebuilt under it.
      CHECK((PersistentStore::provesDamage(*error) || error->code == kStoreErrorRebuilt));
      CHECK(c.needsNewConnection());
      // rebuildStore succeeds for one caller only, which the count and the generation of 1 below
      // confirm.
      if (c.rebuildStore()) ++rebuilt;
    });
  }
  CHECK(rebuilt == 1);
  CHECK(store->generation() == 1);
  CHECK(IntegrityCheck(store->path()) == "ok");
  // New connections serve the remade, empty store.
  CHECK(TileCount(fixture, store) == 0);
  CHECK(WriteTile(fixture, store, 1));
  CHECK(TileCount(fixture, store) == 1);
}

TEST_CASE("a store whose directory cannot be made is not opened, and nothing is wiped") {
  StoreFixture fixture;
  bool didReset = true;
  std::optional<Error> error;

  SUBCASE("a file in place of the parent") {
    REQUIRE_FALSE(Directories::makePrivateDirectory(fixture.root / "Caches", true));
    // A plain file sits where the parent directory should be; open must fail and leave the file
    // untouched.
    WriteTextFile(fixture.parent, "a file");
    CHECK_FALSE(PersistentStore::open(fixture.parent, "Tiles", &didReset, &error));
    CHECK(ReadTextFile(fixture.parent) == "a file");
  }
  SUBCASE("a link in place of the store directory") {
    std::string elsewhere = fixture.root / "elsewhere";
    REQUIRE_FALSE(Directories::makePrivateDirectory(elsewhere, true));
    WriteTextFile(elsewhere + "/Tiles.sqlite", "kept");
    REQUIRE_FALSE(Directories::makePrivateDirectory(fixture.parent, true));
    // The store directory's path is a link to a directory holding a Tiles.sqlite; open must
    // neither use it nor wipe it.
    REQUIRE(symlink(elsewhere.c_str(), (fixture.parent + "/KRVCacheStorage-Tiles").c_str()) == 0);
    CHECK_FALSE(PersistentStore::open(fixture.parent, "Tiles", &didReset, &error));
    CHECK(ReadTextFile(elsewhere + "/Tiles.sqlite") == "kept");
  }
  // Both subcases end in an error without a reset.
  CHECK(error);
  CHECK_FALSE(didReset);
}

TEST_CASE("deleting a store directory removes links and never what they point to") {
  StoreFixture fixture;
  std::string outsideDirectory = fixture.root / "outside";
  std::string outsideFile = outsideDirectory + "/file";
  REQUIRE_FALSE(Directories::makePrivateDirectory(outsideDirectory, true));
  WriteTextFile(outsideFile, "outside");
  // Built by hand under root, not through storeDirectory, since deleteStoreDirectory takes any
  // path.
  std::string directory = fixture.root / "KRVCacheStorage-Tiles";

  SUBCASE("a directory holding files, a subdirectory and links") {
    REQUIRE_FALSE(Directories::makePrivateDirectory(directory + "/sub", true));
    WriteTextFile(directory + "/Tiles.sqlite", "store");
    WriteTextFile(directory + "/sub/inner", "inner");
    REQUIRE(symlink(outsideFile.c_str(), (directory + "/file-link").c_str()) == 0);
    REQUIRE(symlink(outsideDirectory.c_str(), (directory + "/sub/dir-link").c_str()) == 0);
  }
  SUBCASE("a link in place of the directory") {
    REQUIRE(symlink(outsideDirectory.c_str(), directory.c_str()) == 0);
  }
  // With nothing at the path, the deletion still reports success.
  SUBCASE("nothing there") {}

  CHECK(PersistentStore::deleteStoreDirectory(directory));
  CHECK_FALSE(FileUtil::exists(directory));
  CHECK(ReadTextFile(outsideFile) == "outside");
}

TEST_CASE("after deleteStoreFiles the store's connections answer that it was removed") {
  StoreFixture fixture;
  auto store = fixture.open("Kerbline");
  REQUIRE(store);
  auto connection = store->newConnection(fixture.queue);
  REQUIRE(connection);
  REQUIRE(WriteTile(fixture, store, 1));

  // Deletes while a connection is still open, so that connection must now fail.
  store->deleteStoreFiles();
  CHECK(store->isRemoved());
  CHECK_FALSE(FileUtil::exists(store->directory()));
  connection->performAndWait([](StoreConnection& c) {
    std::optional<Error> error;
    CHECK_FALSE(c.fetchTiles(7, &error));
    REQUIRE(error);
    CHECK(error->code == kStoreErrorRemoved);
    // Writes fail as well: the insert yields no id.
    CHECK(c.insertTile(SampleTile(2)) == std::nullopt);
  });
  std::optional<Error> error;
  // With an error pointer given, a refused new connection comes back null and says why.
  CHECK_FALSE(store->newConnection(fixture.queue, &error));
  REQUIRE(error);
  CHECK(error->code == kStoreErrorRemoved);
  // Nothing brought the directory back.
  CHECK_FALSE(FileUtil::exists(store->directory()));
}

}  // namespace platform
