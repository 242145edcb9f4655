#pragma once

#include <cstdint>
#include <memory>

#include "model/matrix4f.h"
#include "tiles/tile.h"
#include "tiles/tile_coords.h"
#include "tiles/tile_service.h"
#include "tiles/tile_type.h"

class KRVGLTileResources;
class KRVStyleTable;
class KRVTileTypeExpirations;

namespace krvcore {
namespace renderer {
class Behavior;
class EntityRenderer;
}  // namespace renderer
namespace vector {
class Camera;
}  // namespace vector
}  // namespace krvcore

// A drawable tile: what a GL tile provider makes from one model tile and keeps in its GL tile
// cache. Its entities are built once, on a provider's queue with a pooled GL context current;
// from then on only the rendering thread adds, removes and transforms them, inside a behaviour's
// commit step. The provider changes the display, refetch and expiry flags under its own lock.
class KRVGLTile {
 public:
  virtual ~KRVGLTile() = default;

  // False when the tile cannot draw (its data does not decode, say): the provider then forgets
  // the model tile and asks for it again once the coordinates' tombstone has run out, instead of
  // keeping a hole that counts as loaded.
  virtual bool buildEntitiesWithTileResources(
      const std::shared_ptr<KRVGLTileResources>& tileResources) = 0;
  virtual void addToRenderer(krvcore::renderer::EntityRenderer* renderer,
                             krvcore::renderer::Behavior* behavior, bool animate) = 0;
  virtual void applyTransform(const krvcore::math::Matrix4f& transform,
                              const krvcore::vector::Camera* camera) = 0;
  virtual void removeFromRenderer(krvcore::renderer::EntityRenderer* renderer,
                                  krvcore::renderer::Behavior* behavior, bool animate) = 0;

  // Validity, asked with the tile's own service.
  virtual bool hasExpiredForTileService(KRVTileService& service,
                                        const KRVTileTypeExpirations* expirations) const = 0;
  virtual bool hasPerTileExpiredForTileService(KRVTileService& service) const = 0;
  // An empty tile is never cached.
  virtual bool isEmpty() const = 0;
  virtual bool canApplyDiffTilesInPlace(const KRVTileList& diffTiles) const = 0;
  virtual void applyDiffTiles(const KRVTileList& diffTiles) = 0;
  virtual bool isTileStoreTile() const = 0;
  // The model tile the tile was made from, as an identity only (never dereferenced).
  virtual const void* modelTile() const = 0;

  virtual std::shared_ptr<const KRVTileCoords> coords() const = 0;
  virtual void setCoords(std::shared_ptr<const KRVTileCoords> coords) = 0;
  virtual bool contributesLabels() const = 0;
  virtual int32_t sourceTileDataVersion() const = 0;
  virtual std::shared_ptr<KRVTileType> sourceTileType() const = 0;
  virtual KRVTile::Copyrights copyrights() const = 0;
  virtual KRVTile::Copyrights imageryCopyrights() const = 0;
  virtual int32_t copyrightYear() const = 0;
  virtual bool isExpired() const = 0;
  virtual void setExpired(bool expired) = 0;
  // kKRVTimingClock_InvalidTime when no diff tile was applied.
  virtual int64_t diffTileValidationTime() const = 0;
  // -1 when none.
  virtual int32_t latestDiffTileEpoch() const = 0;
  virtual bool hasBeenDisplayed() const = 0;
  virtual void setHasBeenDisplayed(bool displayed) = 0;
  virtual bool shouldRefetch() const = 0;
  virtual void setShouldRefetch(bool refetch) = 0;

  // Kind queries, in place of run-time class tests. The vector drawable tile answers the first
  // with true and gives its style table and whether that table came from the global styles.
  virtual bool isUWFVectorTile() const { return false; }
  virtual bool usesGlobalStyles() const { return false; }
  virtual std::shared_ptr<const KRVStyleTable> styleTable() const { return nullptr; }
  // True for image tiles drawn above the map with an opacity of their own.
  virtual bool isOverlayImageTile() const { return false; }
  virtual void setAlpha(float alpha) { (void)alpha; }
};
