#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "platform/foundation/data.h"
#include "tiles/tile_coords.h"

namespace platform {
class DispatchQueue;
class Image;
}  // namespace platform

// The coordinates an application's cache sees: zoom, x and y copied from tile coordinates,
// without their request parameters. Immutable; compared by identity, so the application hands
// back the very objects it was given.
class KRVExternalCacheTileCoords {
 public:
  explicit KRVExternalCacheTileCoords(const KRVTileCoords& coords)
      : zoom_(coords.zoom()), x_(coords.x()), y_(coords.y()) {}
  int32_t zoom() const { return zoom_; }
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }

 private:
  const int32_t zoom_;
  const int32_t x_;
  const int32_t y_;
};

using KRVExternalCacheTileCoordsPtr = std::shared_ptr<const KRVExternalCacheTileCoords>;
// Pointer hash and equality: identity.
using KRVExternalCacheTileCoordsSet = std::unordered_set<KRVExternalCacheTileCoordsPtr>;

// A cache the application supplies, installed before the services start. The system only reads
// from it: it never stores into it and never deletes from it.
class KRVExternalCache {
 public:
  virtual ~KRVExternalCache() = default;

  // Calls the predicate for each tile of the set it holds and the completion once, with
  // (allPassed, the coordinates it does not hold, or nullopt), on its callback queue.
  virtual void checkTileCoordsSet(
      const KRVExternalCacheTileCoordsSet& coordsSet,
      std::function<bool(const KRVExternalCacheTileCoordsPtr&)> predicate,
      std::function<void(bool allPassed, const std::optional<KRVExternalCacheTileCoordsSet>&)>
          completion) = 0;
  // Calls the completion once with (found, bytes) on its callback queue.
  virtual void loadTileForTileCoords(
      const KRVExternalCacheTileCoordsPtr& coords,
      std::function<void(bool found, const std::optional<platform::Data>&)> completion) = 0;
  // Synchronous look-ups; null or nullopt when the cache has nothing.
  virtual std::shared_ptr<platform::Image> imageForStringURL(const std::string& url,
                                                             bool isImageLayer) = 0;
  // The bytes of a serialised epoch-resources message.
  virtual std::optional<platform::Data> epochResourcesForEpoch(int32_t epoch) = 0;
  virtual std::optional<platform::Data> styleTableForURLString(const std::string& url) = 0;
  virtual std::shared_ptr<platform::DispatchQueue> callbackQueue() const = 0;
  virtual void setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) = 0;
  // Optional: told once per process when the client parameters carry epoch resources.
  virtual void canNowGoOffline() {}
};
