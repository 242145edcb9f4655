#pragma once

// Test support (included by tests only): a tile service whose answers the test gives by hand, a
// camera that shows a chosen block of tiles, and small images for image tiles.

#include <doctest/doctest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/system_clock.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "tiles/image_tile.h"
#include "tiles/tile_coordinate_generator.h"
#include "tiles/tile_coordinate_generator_camera.h"
#include "tiles/tile_service.h"
#include "tiles/tile_type_expirations.h"

namespace gl_tile_provider_test {

using Coords = std::shared_ptr<const KRVTileCoords>;
using Status = KRVTileRequestStatus;

inline Coords C(int32_t zoom, int32_t x, int32_t y) {
  return std::make_shared<const KRVTileCoords>(zoom, x, y);
}

// Records every request by its road (network, cache-only, prefetch) and answers only when the
// test says so, on the test's thread.
class ScriptedTileService : public KRVTileService {
 public:
  enum class Road { kNetwork, kCached, kPrefetch };
  struct Request {
    Road road;
    Coords coords;
    std::shared_ptr<KRVTileServiceTarget> target;
    int32_t fetchType = 0;
  };

  explicit ScriptedTileService(std::shared_ptr<KRVTileType> type = KRVTileTypeBase())
      : type_(std::move(type)), clock_(KRVSystemClock::create()) {}

  void requestTile(const Coords& coords,
                   const std::shared_ptr<KRVTileServiceTarget>& target) override {
    std::lock_guard guard(mutex_);
    requests.push_back({Road::kNetwork, coords, target});
  }
  void requestCachedTile(const Coords& coords,
                         const std::shared_ptr<KRVTileServiceTarget>& target) override {
    std::lock_guard guard(mutex_);
    requests.push_back({Road::kCached, coords, target});
  }
  void prefetchTile(const Coords& coords, int32_t fetchType,
                    const std::shared_ptr<KRVTileServiceTarget>& target) override {
    std::lock_guard guard(mutex_);
    requests.push_back({Road::kPrefetch, coords, target, fetchType});
  }
  void cancelCallback(const KRVTileServiceTarget* target) override {
    std::lock_guard guard(mutex_);
    std::erase_if(requests, [target](const Request& r) { return r.target.get() == target; });
  }
  void removeTile(const Coords& coords) override {
    std::lock_guard guard(mutex_);
    removed.push_back(coords);
  }
  const std::shared_ptr<KRVTimingClock>& timingClock() const override { return clock_; }
  std::shared_ptr<const KRVTileTypeExpirations> expirations() const override {
    return expirations_;
  }
  int32_t dataVersion() const override { return dataVersion_; }
  const std::string& name() const override { return name_; }
  const std::shared_ptr<KRVTileType>& serverTileType() const override { return type_; }

  // The pending requests of one road for the coordinates, oldest first.
  std::vector<Request> pending(Road road, const Coords& coords) const {
    std::lock_guard guard(mutex_);
    std::vector<Request> found;
    for (const auto& r : requests) {
      if (r.road == road && r.coords->isEqual(coords.get())) found.push_back(r);
    }
    return found;
  }
  size_t count(Road road) const {
    std::lock_guard guard(mutex_);
    size_t n = 0;
    for (const auto& r : requests) n += r.road == road ? 1 : 0;
    return n;
  }
  // Answers the oldest pending request of that road for the coordinates; a final status
  // retires it. Answers nothing (and fails the test) when there is none.
  void answer(Road road, const Coords& coords, Status status,
              std::shared_ptr<KRVTile> tile = nullptr, const KRVTileList& diffTiles = {}) {
    std::optional<Request> request;
    {
      std::lock_guard guard(mutex_);
      for (auto it = requests.begin(); it != requests.end(); ++it) {
        if (it->road != road || !it->coords->isEqual(coords.get())) continue;
        request = *it;
        if (status == Status::kTile || status == Status::kFailed || status == Status::kNotFound) {
          requests.erase(it);
        }
        break;
      }
    }
    REQUIRE_MESSAGE(request.has_value(), "no request for " << coords->stringValue());
    request->target->tileService(*this, request->coords, status, tile, diffTiles);
  }
  void clearRequests() {
    std::lock_guard guard(mutex_);
    requests.clear();
  }

  void setExpirations(std::shared_ptr<const KRVTileTypeExpirations> e) { expirations_ = e; }
  void setDataVersion(int32_t version) { dataVersion_ = version; }

  std::vector<Request> requests;
  std::vector<Coords> removed;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<KRVTileType> type_;
  std::shared_ptr<KRVTimingClock> clock_;
  std::shared_ptr<const KRVTileTypeExpirations> expirations_;
  int32_t dataVersion_ = -1;
  std::string name_ = "scripted";
};

// Shows the block of tiles [x0, x1] × [y0, y1] of one zoom; every move bumps the token.
class BlockCamera : public KRVTileCoordsGeneratorCamera {
 public:
  void show(int32_t zoom, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    zoom_ = zoom;
    const int64_t w = int64_t{1} << (30 - zoom);
    const auto wx = [&](int64_t x) { return static_cast<int32_t>(x * w - (int64_t{1} << 29)); };
    const auto wy = [&](int64_t y) { return static_cast<int32_t>((int64_t{1} << 29) - y * w); };
    // One unit inside the block, so that neighbours touching its edges stay out.
    const int32_t west = wx(x0) + 1, east = wx(x1 + 1) - 1;
    const int32_t north = wy(y0) - 1, south = wy(y1 + 1) + 1;
    frustum_ = krvcore::model::WrappedFrustum2D({west, south}, {east, south}, {west, north},
                                                {east, north});
    target_ = {static_cast<int32_t>((int64_t{west} + east) / 2),
               static_cast<int32_t>((int64_t{south} + north) / 2)};
    ++token_;
  }
  int64_t TileCoordsCameraStateToken() const override { return token_; }
  krvcore::model::Point2D TileCoordsCameraTarget() const override { return target_; }
  float TileCoordsCameraZoom() const override { return static_cast<float>(zoom_); }
  krvcore::model::WrappedFrustum2D GetFrustumProjection() const override { return frustum_; }
  krvcore::model::WrappedFrustum2D GetLabelingFrustumProjection() const override {
    return frustum_;
  }
  float ComputeRect2DScreenProjectedArea(const krvcore::model::Rectangle2D&) const override {
    return 0;
  }

 private:
  int64_t token_ = 0;
  int32_t zoom_ = 0;
  krvcore::model::Point2D target_{0, 0};
  krvcore::model::WrappedFrustum2D frustum_ = krvcore::model::WrappedFrustum2D::EmptyWrappedFrustum2D();
};

// A PNG of one opaque colour (premultiplied ARGB words).
inline platform::Data SolidPNG(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255, int size = 4) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < size * size; ++i) {
    const uint8_t px[4] = {static_cast<uint8_t>(b * a / 255), static_cast<uint8_t>(g * a / 255),
                           static_cast<uint8_t>(r * a / 255), a};
    pixels.insert(pixels.end(), px, px + 4);
  }
  auto image = platform::Image::withPixels(size, size, platform::PixelFormat::ARGB32Premultiplied,
                                           std::move(pixels));
  return *platform::EncodePNG(*image);
}

// One place in memory for a model tile. A tile put there is destroyed, not freed, when its last
// owner lets go, so the next tile put there has the very same address: what a general allocator
// often does with a freed tile, made certain. The control block lives apart, so a weak reference
// to the old tile outlives it, as it does with any tile of a service.
template <class Tile>
class TileSlot {
 public:
  TileSlot() = default;
  TileSlot(const TileSlot&) = delete;
  TileSlot& operator=(const TileSlot&) = delete;
  // A tile still owned at the end keeps its memory: leaked, never reused under its owner.
  ~TileSlot() {
    CHECK_FALSE(occupied_->load());
    if (occupied_->load()) (void)storage_.release();
  }

  // A copy of the prototype in the slot, which must be empty.
  std::shared_ptr<Tile> put(const Tile& prototype) {
    REQUIRE_FALSE(occupied_->exchange(true));
    return std::shared_ptr<Tile>(new (storage_.get()) Tile(prototype),
                                 [occupied = occupied_](Tile* tile) {
                                   tile->~Tile();
                                   occupied->store(false);
                                 });
  }
  const void* address() const { return storage_.get(); }
  bool occupied() const { return occupied_->load(); }

 private:
  struct alignas(Tile) Storage {
    unsigned char bytes[sizeof(Tile)];
  };
  std::unique_ptr<Storage> storage_ = std::make_unique<Storage>();
  // Shared with the deleter, which may run on any thread after the slot's owner has gone.
  std::shared_ptr<std::atomic<bool>> occupied_ = std::make_shared<std::atomic<bool>>(false);
};

inline std::shared_ptr<KRVImageTile> ImageTile(const Coords& coords, platform::Data data,
                                               std::shared_ptr<KRVTileType> type = KRVTileTypeSatellite(),
                                               int64_t validationTime = 0) {
  return std::make_shared<KRVImageTile>(coords, 1, 256, data, std::move(type), false,
                                        validationTime);
}

}  // namespace gl_tile_provider_test
