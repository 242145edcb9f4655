#pragma once

// Test support (included by tests only): cache stores under a scratch caches directory, and
// synchronous forms of the asynchronous cache calls.

#include <doctest/doctest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/store/store_test_support.h"
#include "tiles/vector_tile_test_support.h"
#include "tileservice/cache_storage_descriptor.h"
#include "tileservice/tile_data_cache.h"

namespace tileservice_test {

// Raw inflate straight through zlib, as a reader that knows nothing of the SDK: the bytes, or
// nothing when they are not one whole raw deflate stream.
inline std::optional<std::string> ZlibRawInflate(const platform::Data& data) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = const_cast<Bytef*>(data.bytes());
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char chunk[4096];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// The tiles' helper, so that a test reading both support headers sees one function.
using vector_tile_test::Coords;

struct LoadAnswer {
  bool found = false;
  std::optional<platform::Data> data;
  bool isTileStoreData = true;
  int32_t perTileEpoch = 0;
  int32_t serverPerTileEpoch = 0;
  int64_t validationTime = 0;
};

// Every caller waits on the cache's group, so the answers have arrived when these return.
template <typename Cache>
void Drain(Cache& cache) {
  REQUIRE(cache.waitForQueueWithTimeout(30));
}

template <typename Cache>
LoadAnswer Load(Cache& cache, const KRVTileCoordsPtr& coords) {
  LoadAnswer answer;
  cache.loadTileForTileCoords(
      coords, 0,
      [&answer](bool found, const std::optional<platform::Data>& data, bool isTileStoreData,
                int32_t perTileEpoch, int32_t serverPerTileEpoch, int64_t validationTime) {
        answer = {found, data, isTileStoreData, perTileEpoch, serverPerTileEpoch, validationTime};
      });
  Drain(cache);
  return answer;
}

template <typename Cache>
std::optional<bool> Await(Cache& cache,
                          const std::function<void(KRVTileDataCacheBoolCompletion)>& call) {
  std::optional<bool> answer;
  call([&answer](bool value) { answer = value; });
  Drain(cache);
  return answer;
}

// Every store file under the directory passes SQLite's own integrity check.
inline void CheckStoresIntact(const std::string& directory) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() != ".sqlite") continue;
    CAPTURE(it->path().string());
    CHECK(platform::testing::IntegrityCheck(it->path().string()) == "ok");
  }
}

// Stores for the caches of one test: a parent directory inside a scratch root. The stores a
// test leaves must pass the integrity check.
struct CacheStoreFixture : platform::testing::StoreFixture {
  ~CacheStoreFixture() { CheckStoresIntact(parent); }

  std::shared_ptr<KRVCacheStorageDescriptor> descriptor(
      const std::string& name = "Tiles", std::function<void()> resetHandler = nullptr) {
    return std::make_shared<KRVCacheStorageDescriptor>(name, std::nullopt, parent,
                                                       std::move(resetHandler));
  }
  std::string storePath(const std::string& name = "Tiles") const {
    return parent + "/KRVCacheStorage-" + name + "/" + name + ".sqlite";
  }
};

}  // namespace tileservice_test
