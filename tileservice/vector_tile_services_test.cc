/*
 * Tests the registry through a factory whose services are MadeService objects that keep the
 * settings they were made with, so each test can read back the memory size, disk cache and flags
 * the registry chose. Every test builds its registry with makeRegistry over a cache store fixture
 * whose free space it sets. It then obtains services and checks their settings, use counts,
 * notifications or the store directories on disk. Before returning, each test drains every disk
 * cache it caused to start, so no queued cache work outlives the fixture.
 */
#include "tileservice/vector_tile_services.h"

#include <doctest/doctest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/fingerprint.h"
#include "platform/foundation/notification_center.h"
#include "tiles/tile_service.h"
#include "tiles/tile_type.h"
#include "tileservice/cache_test_support.h"
#include "tileservice/persistent_tile_data_cache.h"

namespace {

namespace fs = std::filesystem;

// The registry makes its services through the factory; these keep what they were made with.
class MadeService : public KRVTileService {
 public:
  explicit MadeService(KRVTileServiceSettings settings) : settings(std::move(settings)) {}
  void requestTile(const std::shared_ptr<const KRVTileCoords>&,
                   const std::shared_ptr<KRVTileServiceTarget>&) override {}
  void cancelCallback(const KRVTileServiceTarget*) override {}

  // The settings as the registry completed them, including the disk cache it started for the type.
  KRVTileServiceSettings settings;
  // Set through the factory's setAllowsCellularAccess, while deletions counts calls of its
  // deleteTileCaches.
  bool allowsCellularAccess = true;
  int deletions = 0;
};

// The cast holds because every service in these tests comes from the factory in makeRegistry;
// REQUIRE stops the test on a null service instead of dereferencing it.
MadeService& Made(const std::shared_ptr<KRVTileService>& service) {
  REQUIRE(service);
  return static_cast<MadeService&>(*service);
}

struct ServicesFixture : tileservice_test::CacheStoreFixture {
  // Wires all three factory functions to MadeService, so the registry's calls show up as settings,
  // the cellular flag and the deletion count.
  std::shared_ptr<KRVVectorTileServices> makeRegistry(
      std::shared_ptr<KRVCacheStorageDescriptor> tiles) {
    KRVVectorTileServices::Config config;
    config.cacheStorageDescriptor = std::move(tiles);
    config.factory.makeService = [](const KRVTileServiceSettings& settings) {
      return std::make_shared<MadeService>(settings);
    };
    config.factory.setAllowsCellularAccess = [](KRVTileService& service, bool allows) {
      static_cast<MadeService&>(service).allowsCellularAccess = allows;
    };
    config.factory.deleteTileCaches = [](KRVTileService& service) {
      ++static_cast<MadeService&>(service).deletions;
    };
    return KRVVectorTileServices::create(std::move(config));
  }
  std::shared_ptr<KRVCacheStorageDescriptor> tilesWithFreeSpace(uint64_t bytes) {
    auto tiles = descriptor("Tiles");
    // Every free-space query of the store answers bytes, whatever the path, which fixes the input
    // of the base cache's size.
    tiles->setFileSystemFreeSpaceSource([bytes](const std::string&) { return bytes; });
    return tiles;
  }
  void drain(const std::shared_ptr<KRVTileService>& service) {
    // Waits, with a timeout of 30, for the disk cache's queue to empty; a service without a disk
    // cache needs nothing.
    if (auto cache = Made(service).settings.diskCache) REQUIRE(cache->waitForQueueWithTimeout(30));
  }
};

// The first tile type of the table that matches.
std::shared_ptr<KRVTileType> FindType(const std::function<bool(const KRVTileType&)>& match) {
  // Walks the table in order and skips the base and labels-only types, whose limits are their own,
  // so the match gets the general limits of its data type.
  for (int32_t i = 0; i < KRVTileTypeCount; ++i) {
    auto type = GetTileType(i);
    if (type != KRVTileTypeBase() && type != KRVTileTypeLabelsOnly() && match(*type)) return type;
  }
  // FAIL ends the test; the return only satisfies the compiler.
  FAIL("no such tile type");
  return nullptr;
}

void MakeFile(const fs::path& path, int daysOld) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
  // utimes takes the access time first and the modification time second; both are set to daysOld
  // days of 86,400 seconds before now.
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= static_cast<time_t>(daysOld) * 86'400;
  times[1] = times[0];
  REQUIRE(utimes(path.c_str(), times) == 0);
}

}  // namespace

// Worked: 500,000,000,000 free gives a tenth of 50,000,000,000, clamped down to 1 GiB; 100,000,000
// gives 10,000,000, raised to 40 MiB; 1,000,000,000 gives 100,000,000, inside the bounds and kept
// as is.
TEST_CASE("The base disk cache takes a tenth of the free space, clamped, computed once") {
  const struct {
    uint64_t freeBytes;
    uint64_t limit;
  } cases[] = {
      {500'000'000'000, uint64_t{1} << 30},
      {100'000'000, uint64_t{40} << 20},
      {1'000'000'000, 100'000'000},
  };
  for (const auto& c : cases) {
    CAPTURE(c.freeBytes);
    ServicesFixture f;
    auto tiles = f.tilesWithFreeSpace(c.freeBytes);
    auto registry = f.makeRegistry(tiles);
    auto base = registry->tileServiceForTileType(KRVTileTypeBase());
    auto cache = Made(base).settings.diskCache;
    REQUIRE(cache);
    CHECK(cache->maxCount() == 81'800);
    CHECK(cache->maxSize() == c.limit);
    // Later changes of the free space leave the limit as it was.
    tiles->setFileSystemFreeSpaceSource([](const std::string&) { return uint64_t{0}; });
    CHECK(registry->diskLimitsForTileType(KRVTileTypeBase())->maxSize == c.limit);
    // Unlike the kept limit, cacheSpaceAvailable follows the free space source, which now answers
    // zero.
    CHECK(registry->cacheSpaceAvailable() == 0);
    f.drain(base);
  }
}

TEST_CASE("Memory and disk sizes follow the tile type") {
  ServicesFixture f;
  auto registry = f.makeRegistry(f.tilesWithFreeSpace(1'000'000'000));
  auto image = FindType([](const KRVTileType& t) { return t.dataType() == 0 && t.isStorable(); });
  auto vector = FindType([](const KRVTileType& t) {
    return t.dataType() == 3 && t.isStorable() && !t.includesIndoorFeatures();
  });
  auto volatileVector =
      FindType([](const KRVTileType& t) { return t.dataType() == 3 && !t.isStorable(); });
  auto modifier =
      FindType([](const KRVTileType& t) { return t.dataType() == 5 && t.isStorable(); });
  // The factory makes no service for data type 2, so the registry gives it no service, no memory
  // size and no disk cache.
  auto unserved =
      FindType([](const KRVTileType& t) { return t.dataType() == 2 && t.isStorable(); });

  const struct {
    const char* name;
    std::shared_ptr<KRVTileType> type;
    uint32_t memory;
    std::optional<uint64_t> diskTiles;
  } cases[] = {
      {"labels only", KRVTileTypeLabelsOnly(), 32, 256},
      {"image", image, 32, 2'048},
      {"vector", vector, 32, 4'096},
      {"modifier", modifier, 32, 4'096},
      {"not storable", volatileVector, 96, std::nullopt},
      {"not served", unserved, 0, std::nullopt},
  };
  // Storable served types get 32 memory tiles and a count-only disk limit (maxSize 0: no byte
  // limit); the non-storable vector type gets 96 and no disk cache.
  for (const auto& c : cases) {
    CAPTURE(c.name);
    CHECK(KRVVectorTileServices::memCacheSizeForTileType(c.type) == c.memory);
    auto limits = registry->diskLimitsForTileType(c.type);
    CHECK(limits.has_value() == c.diskTiles.has_value());
    if (limits && c.diskTiles) {
      CHECK(limits->maxCount == *c.diskTiles);
      CHECK(limits->maxSize == 0);
    }
  }

  // One service per type, made once; none for a type the SDK does not serve.
  auto first = registry->tileServiceForTileType(vector);
  CHECK(registry->tileServiceForTileType(vector) == first);
  // The service was made with the sizes diskLimitsForTileType reports and without the offline
  // cache, which only the base type and the unstyled styled service receive.
  CHECK(Made(first).settings.memCacheSize == 32);
  CHECK(Made(first).settings.diskCache->maxCount() == 4'096);
  CHECK_FALSE(Made(first).settings.offlineCache);
  CHECK_FALSE(registry->tileServiceForTileType(unserved));
  // Both reach every started service through the factory, so the flag and the deletion count land
  // on the MadeService.
  registry->setAllowsCellularAccess(false);
  CHECK_FALSE(Made(first).allowsCellularAccess);
  registry->deleteTileCaches();
  CHECK(Made(first).deletions == 1);
  f.drain(first);
  f.drain(registry->tileServiceForTileType(KRVTileTypeBase()));
}

TEST_CASE("Map views with one style share a styled service and its store") {
  ServicesFixture f;
  auto registry = f.makeRegistry(f.tilesWithFreeSpace(1'000'000'000));
  std::weak_ptr<KRVTileService> shared;
  {
    // Both views ask for the same style, so the registry hands them one service and counts two
    // uses.
    KRVStyledVectorTileServices one(registry, "paint:a");
    KRVStyledVectorTileServices two(registry, "paint:a");
    auto styled = one.tileServiceForTileType(KRVTileTypeBase());
    shared = styled;
    CHECK(two.tileServiceForTileType(KRVTileTypeBase()) == styled);
    CHECK(registry->styledTileServiceUseCount("paint:a") == 2);
    // Other types come from the registry.
    CHECK(one.tileServiceForTileType(KRVTileTypeLabelsOnly()) ==
          registry->tileServiceForTileType(KRVTileTypeLabelsOnly()));
    // The styled service gets the styled flag and a disk cache of kStyledMaxTiles in a store of
    // its own, named after the style's fingerprint.
    CHECK(Made(styled).settings.styled);
    CHECK(Made(styled).settings.diskCache->maxCount() == 4'096);
    CHECK_FALSE(Made(styled).settings.offlineCache);
    f.drain(styled);
    CHECK(fs::is_directory(f.parent + "/KRVCacheStorage-" + StyledMapStoreName("paint:a")));

    // A second style gets a service and a store apart from the first.
    KRVStyledVectorTileServices other(registry, "paint:b");
    auto otherStyled = other.tileServiceForTileType(KRVTileTypeBase());
    CHECK(otherStyled != styled);
    f.drain(otherStyled);
    CHECK(fs::is_directory(f.parent + "/KRVCacheStorage-" + StyledMapStoreName("paint:b")));
    f.drain(registry->tileServiceForTileType(KRVTileTypeLabelsOnly()));
  }
  // Leaving the scope destroys the three views, each retiring its style; at zero uses the registry
  // drops the service, and the expired weak pointer shows that nothing else holds it.
  CHECK(registry->styledTileServiceUseCount("paint:a") == 0);
  CHECK(shared.expired());
  // The unstyled service made at creation stays.
  CHECK(registry->styledTileServiceUseCount(std::nullopt) == 1);
  // Retiring a style never obtained leaves nothing behind.
  registry->retireStyledTileServiceForStyle("paint:never");
  CHECK(registry->styledTileServiceUseCount("paint:never") == 0);
  // Obtaining the unstyled service adds a use, so it is paired with a retire that brings the count
  // back.
  f.drain(registry->styledTileServiceForMapStyle(std::nullopt));
  registry->retireStyledTileServiceForStyle(std::nullopt);
  f.drain(registry->tileServiceForTileType(KRVTileTypeBase()));
}

TEST_CASE("Styled stores unchanged for thirty days are removed at the next start") {
  ServicesFixture f;
  fs::path parent = f.parent;
  MakeFile(parent / "KRVCacheStorage-StyledMapa1/StyledMapa1.sqlite", 31);
  MakeFile(parent / "KRVCacheStorage-StyledMapa2/StyledMapa2.sqlite", 40);
  MakeFile(parent / "KRVCacheStorage-StyledMapa2/StyledMapa2.sqlite-wal", 1);
  fs::create_directories(parent / "KRVCacheStorage-StyledMapa3");
  MakeFile(parent / "KRVCacheStorage-Tiles/old.sqlite", 90);
  auto registry = f.makeRegistry(f.tilesWithFreeSpace(1'000'000'000));
  // Only a file changed within the thirty days keeps a styled store: a2's day-old wal file keeps
  // it, a3 with no files at all goes, and the older Tiles store stays because it is no styled
  // store.
  CHECK_FALSE(fs::exists(parent / "KRVCacheStorage-StyledMapa1"));
  CHECK(fs::exists(parent / "KRVCacheStorage-StyledMapa2/StyledMapa2.sqlite"));
  CHECK_FALSE(fs::exists(parent / "KRVCacheStorage-StyledMapa3"));
  CHECK(fs::exists(parent / "KRVCacheStorage-Tiles/old.sqlite"));
  f.drain(registry->tileServiceForTileType(KRVTileTypeBase()));
  f.drain(registry->styledTileServiceForMapStyle(std::nullopt));
}

TEST_CASE("Without a cache store every service runs without a disk cache and says so") {
  ServicesFixture f;
  int posts = 0;
  // Counts every posting of the notification; the observer is removed at the end so later tests
  // are not counted.
  auto token = platform::NotificationCenter::defaultCenter()->addObserver(
      kKRVVectorTileServicesCacheIsNilNotification, nullptr, nullptr,
      [&](const platform::Notification&) { ++posts; });
  auto registry = f.makeRegistry(nullptr);
  // Each service that wanted a disk cache and found no store posts once: base, then labels only.
  CHECK_FALSE(Made(registry->tileServiceForTileType(KRVTileTypeBase())).settings.diskCache);
  CHECK(posts == 1);
  CHECK_FALSE(Made(registry->tileServiceForTileType(KRVTileTypeLabelsOnly())).settings.diskCache);
  CHECK(posts == 2);
  CHECK(registry->cacheSpaceAvailable() == 0);
  platform::NotificationCenter::defaultCenter()->removeObserver(token);
}
