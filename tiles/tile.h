#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tiles/tile_coords.h"
#include "tiles/tile_expiration_state.h"
#include "tiles/tile_type.h"

// The protocol of every decoded tile a tile service hands out (vector, image, empty and
// not-found markers). Tiles are shared between the memory cache, the callbacks and the GL
// tiles; only the expiration state changes after creation, refreshed in place when a server
// answer confirms the tile.
class KRVTile {
 public:
  using Copyrights = std::optional<std::vector<std::string>>;

  virtual ~KRVTile() = default;

  virtual std::shared_ptr<const KRVTileCoords> coords() const = 0;
  virtual std::shared_ptr<KRVTileType> tileType() const = 0;
  // -1 (0xFFFFFFFF) when the tile has no data version.
  virtual int32_t dataVersion() const = 0;
  virtual std::shared_ptr<KRVTileExpirationState> expirationState() const = 0;
  // Absent (nil) when the tile carries no such list.
  virtual Copyrights mapDataCopyrights() const = 0;
  virtual Copyrights imageryCopyrights() const = 0;
  virtual int32_t copyrightYear() const = 0;
  // -1 when none.
  virtual int32_t perTileEpoch() const = 0;
  virtual int32_t serverPerTileEpoch() const = 0;
  virtual void refreshServerPerTileEpoch(int32_t serverPerTileEpoch, int64_t validationTime) = 0;
  virtual void refreshValidationTime(int64_t validationTime) = 0;
  // True for tiles that came from the application-supplied offline store.
  virtual bool isTileStoreTile() const = 0;
  // Kind queries, in place of run-time class tests: a true answer lets the caller take the tile
  // as a KRVImageTile or a KRVVectorTile.
  virtual bool isImageTile() const { return false; }
  virtual bool isVectorTile() const { return false; }
};
