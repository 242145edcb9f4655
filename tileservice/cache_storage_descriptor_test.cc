/*
 * Exercises the descriptor against real stores under a scratch directory. The cases cover opening
 * once per descriptor, the single wipe of an unreadable store file, sharing across threads,
 * deletion before and after opening, and a parent that cannot be made. They also cover several
 * descriptors opening one new store at once, directory naming and free space. The fixture's
 * destructor runs the integrity check on every store file left behind.
 */
#include "tileservice/cache_storage_descriptor.h"

#include <doctest/doctest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/persistent_store.h"
#include "tileservice/cache_test_support.h"

namespace cache_storage_descriptor_cases {

using namespace tileservice_test;
using platform::testing::IntegrityCheck;
using platform::testing::WriteTextFile;

TEST_CASE("A descriptor opens its store once, wiping an unreadable file once") {
  CacheStoreFixture fixture;
  int resets = 0;
  auto descriptor = fixture.descriptor("Tiles", [&resets] { ++resets; });
  CHECK(descriptor->persistentStoreDirectory() == fixture.parent + "/KRVCacheStorage-Tiles");
  CHECK(descriptor->modelName() == "KRVCacheStorage");

  SUBCASE("a store file of garbage is replaced by an empty store") {
    std::filesystem::create_directories(*descriptor->persistentStoreDirectory());
    // 8192 bytes of 'g' cannot be read as a store. The first opening wipes it and builds an empty
    // store, and the handler runs once.
    WriteTextFile(fixture.storePath(), std::string(8192, 'g'));
    auto storage = descriptor->cacheStorage();
    REQUIRE(storage);
    CHECK(resets == 1);
    // The second call returns the remembered storage without opening again, so the handler does
    // not run again.
    CHECK(descriptor->cacheStorage() == storage);
    CHECK(resets == 1);
    CHECK(storage->cacheDirectoryURL() == *descriptor->persistentStoreDirectory());
    CHECK(IntegrityCheck(fixture.storePath()) == "ok");
  }
  SUBCASE("caches starting together share one store") {
    // Eight threads race on the first call. The mutex lets only one open the store, and the store
    // is new, so nothing is reset.
    std::vector<std::shared_ptr<KRVCacheStorage>> seen(8);
    std::vector<std::thread> threads;
    for (size_t n = 0; n < seen.size(); ++n) {
      threads.emplace_back([&, n] { seen[n] = descriptor->cacheStorage(); });
    }
    for (auto& thread : threads) thread.join();
    REQUIRE(seen[0]);
    for (const auto& storage : seen) CHECK(storage == seen[0]);
    CHECK(resets == 0);
  }
  SUBCASE("deleting an opened store leaves its caches without a store for good") {
    auto storage = descriptor->cacheStorage();
    REQUIRE(storage);
    // The directory goes and the handler runs. The descriptor keeps its storage, but the store
    // behind it now reports removed.
    descriptor->deleteStoreFiles();
    CHECK(resets == 1);
    CHECK_FALSE(std::filesystem::exists(*descriptor->persistentStoreDirectory()));
    CHECK(descriptor->cacheStorage() == storage);
    CHECK_FALSE(storage->persistentStoreCoordinator());
    // The handler was consumed by the first deletion.
    descriptor->deleteStoreFiles();
    CHECK(resets == 1);  // the handler runs once
  }
  SUBCASE("deleting before the first opening makes the next opening build a fresh store") {
    std::filesystem::create_directories(*descriptor->persistentStoreDirectory());
    // A stray file in the directory is removed along with it. The next opening then builds a new
    // store that passes the check.
    WriteTextFile(*descriptor->persistentStoreDirectory() + "/stale", "x");
    descriptor->deleteStoreFiles();
    CHECK(resets == 1);
    CHECK_FALSE(std::filesystem::exists(*descriptor->persistentStoreDirectory()));
    auto storage = descriptor->cacheStorage();
    REQUIRE(storage);
    CHECK(storage->persistentStoreCoordinator());
    CHECK(IntegrityCheck(fixture.storePath()) == "ok");
  }
  SUBCASE("a store that cannot be made stays missing") {
    // A plain file at root/Caches blocks the directory in which the parent should be made.
    WriteTextFile(fixture.root / "Caches", "a file where the parent should be");
    CHECK_FALSE(descriptor->cacheStorage());
    std::filesystem::remove(fixture.root / "Caches");
    // Removing the blocking file does not help, because the failed opening is remembered.
    CHECK_FALSE(descriptor->cacheStorage());
    CHECK(resets == 0);
  }
}

TEST_CASE("Descriptors of one new store that open it at once all keep it: none wipes it") {
  // Graphs built one after another each have their own descriptors, and the caches of the one
  // going may still be starting while the next one starts: two connections make the same new
  // store at once. The one that loses the race must find the model made, not take the store
  // for damaged and wipe it under the other.
  CacheStoreFixture fixture;
  // Each of the 20 rounds uses a new name, so six separate descriptors all make the same new
  // store.
  constexpr int kRounds = 20;
  constexpr int kDescriptors = 6;
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = "Race" + std::to_string(round);
    std::atomic<int> resets = 0;
    std::vector<std::shared_ptr<KRVCacheStorageDescriptor>> descriptors;
    for (int n = 0; n < kDescriptors; ++n) {
      descriptors.push_back(fixture.descriptor(name, [&resets] { ++resets; }));
    }
    std::vector<std::shared_ptr<KRVCacheStorage>> opened(kDescriptors);
    // The latch releases all six threads together, so their first openings overlap.
    std::latch start(kDescriptors);
    std::vector<std::thread> threads;
    for (int n = 0; n < kDescriptors; ++n) {
      threads.emplace_back([&, n] {
        start.arrive_and_wait();
        opened[n] = descriptors[n]->cacheStorage();
      });
    }
    for (auto& thread : threads) thread.join();
    CAPTURE(round);
    for (const auto& storage : opened) CHECK(storage);
    CHECK(resets == 0);
    // None wiped the store, and the store the winner made passes the check.
    CHECK(IntegrityCheck(fixture.storePath(name)) == "ok");
  }
}

TEST_CASE("Store directories and free space") {
  CacheStoreFixture fixture;
  CHECK(KRVCacheStorageDescriptor::persistentStoreDirectoryWithName("StyledMap1f", "/c") ==
        "/c/KRVCacheStorage-StyledMap1f");
  // An empty name and "../x" would not make one directory inside "/c", so both give nullopt.
  CHECK_FALSE(KRVCacheStorageDescriptor::persistentStoreDirectoryWithName("", "/c"));
  CHECK_FALSE(KRVCacheStorageDescriptor::persistentStoreDirectoryWithName("../x", "/c"));
  auto descriptor = fixture.descriptor("Objects");
  CHECK(descriptor->description().find(" Objects>") != std::string::npos);
  std::filesystem::create_directories(fixture.parent);
  // The real file system only answers once the parent exists.
  CHECK(descriptor->fileSystemFreeSpace() > 0);
  descriptor->setFileSystemFreeSpaceSource(
      [&](const std::string& path) { return path == fixture.parent ? uint64_t{500} << 30 : 0; });
  CHECK(descriptor->fileSystemFreeSpace() == uint64_t{500} << 30);
}

}  // namespace cache_storage_descriptor_cases
