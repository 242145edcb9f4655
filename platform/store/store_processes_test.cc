// Two processes on one store: each started for the same test case, the second one (the test
// binary run again) plays its part where PeerProcess::directory() answers.

#include <doctest/doctest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/file_util.h"
#include "platform/store/persistent_store.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/store_connection.h"
#include "platform/store/store_test_support.h"

namespace platform {
namespace {

using testing::IntegrityCheck;
using testing::PeerProcess;
using testing::QueryText;
using testing::StoreFixture;

constexpr int kOwnTiles = 60;
constexpr int kSharedTiles = 30;

CachedTileRecord Tile(int32_t x, int64_t size) {
  CachedTileRecord tile;
  tile.type = 7;
  tile.zoom = 12;
  tile.xCoord = x;
  tile.yCoord = 99;
  tile.validationTime = 1700000000123;
  tile.perTileEpoch = 4;
  tile.size = size;
  return tile;
}

// Opens the store "Shared" in parent and writes kOwnTiles tiles from firstX on and the
// kSharedTiles tiles from 0 on that the other process writes too, saving every ten.
void FillSharedStore(const std::string& parent, int32_t firstX, const std::string& bytes) {
  std::optional<Error> error;
  auto store = PersistentStore::open(parent, "Shared", nullptr, &error);
  if (error) MESSAGE(error->description());
  REQUIRE(store);
  auto connection = store->newConnection(DispatchQueue::createSerial("test.peer"), &error);
  REQUIRE(connection);
  connection->performAndWait([&](StoreConnection& c) {
    auto write = [&](int32_t x) {
      std::optional<Error> failure;
      std::optional<int64_t> id = c.insertTile(Tile(x, bytes.size()), &failure);
      if (failure) MESSAGE(failure->description());
      REQUIRE(id);
      REQUIRE_FALSE(c.setTileData(*id, Data::fromString(bytes)));
      if (x % 10 == 9) REQUIRE_FALSE(c.save());
    };
    for (int32_t n = 0; n < kOwnTiles; ++n) {
      write(firstX + n);
      if (n < kSharedTiles) write(n);
    }
    REQUIRE_FALSE(c.save());
  });
}

// Whether another process sees a lock of this one on the lock bytes of an SQLite file (the
// pending, reserved and shared bytes from 1 GiB on).
bool SeenLockedFromAnotherProcess(const std::string& path) {
  const pid_t child = fork();
  REQUIRE(child >= 0);
  if (child == 0) {
    // Only async-signal-safe calls between fork and _exit.
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000;
    lock.l_len = 512;
    _exit(fd >= 0 && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK ? 0 : 1);
  }
  int status = 0;
  REQUIRE(waitpid(child, &status, 0) == child);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST_CASE("opening and protecting a store file keep the locks its live connections hold") {
  // POSIX drops every lock a process holds on a file when any descriptor of it closes: a file
  // opened and closed beside SQLite would leave a writing connection unprotected.
  StoreFixture fixture;
  const std::string path = fixture.root / "held.sqlite";
  auto holder = SQLiteDatabase::open(path);
  REQUIRE(holder);
  REQUIRE_FALSE(holder->execute("CREATE TABLE t (x); BEGIN IMMEDIATE; INSERT INTO t VALUES (1);"));
  REQUIRE(SeenLockedFromAnotherProcess(path));
  REQUIRE(chmod(path.c_str(), 0644) == 0);

  SUBCASE("another connection opened on it") {
    auto second = SQLiteDatabase::open(path);
    REQUIRE(second);
    CHECK(SeenLockedFromAnotherProcess(path));
  }
  SUBCASE("the file protected") {
    CHECK(Directories::protectFile(path));
    CHECK(testing::ModeOf(path) == 0600);
    CHECK(SeenLockedFromAnotherProcess(path));
  }
  CHECK_FALSE(holder->execute("COMMIT"));
}

TEST_CASE("two processes making and filling one new store at once keep every row once") {
  constexpr int32_t kFirstProcessX = 1000;
  constexpr int32_t kSecondProcessX = 2000;
  if (std::optional<std::string> parent = PeerProcess::directory()) {
    REQUIRE(PeerProcess::tellFirst());
    REQUIRE(PeerProcess::awaitFirst());
    FillSharedStore(*parent, kSecondProcessX, "second");
    return;
  }
  StoreFixture fixture;
  PeerProcess peer("two processes making and filling one new store at once keep every row once",
                   fixture.parent);
  REQUIRE(peer.await());
  REQUIRE(peer.tell());
  FillSharedStore(fixture.parent, kFirstProcessX, "first");
  REQUIRE(peer.succeeded());

  const std::string path = fixture.parent + "/KRVCacheStorage-Shared/Shared.sqlite";
  CHECK(IntegrityCheck(path) == "ok");
  auto count = [&](const std::string& where) {
    return QueryText(path,
                     "SELECT count(*) FROM CachedTile t JOIN CachedTileBlob b ON"
                     " b.tile = t.id WHERE b.data IS NOT NULL AND " +
                         where);
  };
  CHECK(count("xCoord >= 1000 AND xCoord < 1000 + 60 AND b.data = CAST('first' AS BLOB)") == "60");
  CHECK(count("xCoord >= 2000 AND xCoord < 2000 + 60 AND b.data = CAST('second' AS BLOB)") == "60");
  // The tiles both wrote: one row each, with the bytes of whichever wrote last.
  CHECK(count("xCoord < 30") == "30");
  CHECK(QueryText(path, "SELECT count(*) FROM CachedTile") == "150");
}

TEST_CASE("a store that another process holds locked is reported busy and kept as it is") {
  if (std::optional<std::string> path = PeerProcess::directory()) {
    // Exclusive locking mode keeps the lock of the first write until the connection closes,
    // so no other process can even read the store meanwhile.
    sqlite3* db = nullptr;
    REQUIRE(sqlite3_open_v2(path->c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK);
    REQUIRE(sqlite3_exec(db,
                         "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"
                         "UPDATE CachedTile SET validationTime = 5;",
                         nullptr, nullptr, nullptr) == SQLITE_OK);
    REQUIRE(PeerProcess::tellFirst());
    REQUIRE(PeerProcess::awaitFirst());
    REQUIRE(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK);
    sqlite3_close_v2(db);
    return;
  }
  StoreFixture fixture;
  std::string path;
  {
    auto store = fixture.open("Held");
    REQUIRE(store);
    path = store->path();
    store->newConnection(fixture.queue)->performAndWait([](StoreConnection& c) {
      REQUIRE(c.insertTile(Tile(1, 0)));
      REQUIRE_FALSE(c.save());
    });
  }
  PeerProcess peer("a store that another process holds locked is reported busy and kept as it is",
                   path);
  REQUIRE(peer.await());

  // Waiting out the other process is not the point here: give up after a moment.
  SQLiteDatabase::setBusyTimeout(50);
  bool didReset = true;
  std::optional<Error> error;
  auto store = PersistentStore::open(fixture.parent, "Held", &didReset, &error);
  SQLiteDatabase::setBusyTimeout(10000);
  CHECK_FALSE(store);
  CHECK_FALSE(didReset);
  REQUIRE(error);
  CHECK(error->domain == kSQLiteErrorDomain);
  CHECK((error->code & 0xFF) == SQLITE_BUSY);
  CHECK(FileUtil::exists(path));

  REQUIRE(peer.tell());
  REQUIRE(peer.succeeded());
  // Once the other process let go, the store opens with its records and the other's change.
  store = fixture.open("Held", &didReset);
  REQUIRE(store);
  CHECK_FALSE(didReset);
  CHECK(QueryText(path, "SELECT count(*) FROM CachedTile WHERE validationTime = 5") == "1");
  CHECK(IntegrityCheck(path) == "ok");
}

}  // namespace platform
