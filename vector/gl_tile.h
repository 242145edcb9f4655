#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "tiles/tile.h"
#include "tiles/tile_coords.h"
#include "tiles/tile_service.h"
#include "tiles/tile_type.h"
#include "vector/gl_tile_validity_service.h"

class KRVGLTileResources;
class KRVStyleTable;
class KRVTileTypeExpirations;

namespace krvcore {
namespace model {
class Collidable2D;
class IndoorID;
}  // namespace model
namespace renderer {
class Behavior;
class EntityRenderer;
}  // namespace renderer
namespace vector {
class Camera;
class LabelableFeature;
}  // namespace vector
}  // namespace krvcore

// A drawable tile: what a GL tile provider makes from one model tile and keeps in its GL tile
// cache, what the tile updater adds to the renderer and what the tile label provider reads. Its
// entities are built once, on a provider's queue with a pooled GL context current; from then on
// only the rendering thread adds, removes and transforms them, inside a behaviour's commit step.
// The provider changes the display, refetch and expiry flags under its own lock.
//
// The label side (the first four operations) is all some tiles offer; the drawable side has the
// answers of a tile without entities, so such tiles implement only what they have.
class KRVGLTile {
 public:
  using LabelableFeatureList = std::vector<std::shared_ptr<krvcore::vector::LabelableFeature>>;

  virtual ~KRVGLTile() = default;

  // Label side. Calls the block once with the tile's features, sorted in labelling order.
  virtual void collectLabelableFeatures(
      const std::function<void(const LabelableFeatureList&)>& block) const = 0;
  // The region kept free of base-map labels, owned by the tile; null when there is none.
  virtual const krvcore::model::Collidable2D* baseLabelExcludedRegion() const = 0;
  virtual std::shared_ptr<KRVTileType> sourceTileType() const = 0;
  // Null for a tile without coordinates.
  virtual std::shared_ptr<const KRVTileCoords> coords() const = 0;

  // Drawable side. Building raises (a typed exception) when the tile cannot draw, its data not
  // decoding say: the provider then forgets the model tile and asks for it again once the
  // coordinates' tombstone has run out, instead of keeping a hole that counts as loaded.
  virtual void buildEntitiesWithTileResources(
      const std::shared_ptr<KRVGLTileResources>& tileResources) {
    (void)tileResources;
  }
  virtual void addToRenderer(krvcore::renderer::EntityRenderer* renderer,
                             krvcore::renderer::Behavior* behavior, bool animate) {
    (void)renderer;
    (void)behavior;
    (void)animate;
    setHasBeenDisplayed(true);
  }
  virtual void applyTransform(const krvcore::math::Matrix4f& transform,
                              const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera) {
    (void)transform;
    (void)camera;
  }
  // The same for a camera held elsewhere (the updater's own).
  void applyTransform(const krvcore::math::Matrix4f& transform, krvcore::vector::Camera* camera);
  virtual void removeFromRenderer(krvcore::renderer::EntityRenderer* renderer,
                                  krvcore::renderer::Behavior* behavior, bool animate) {
    (void)renderer;
    (void)behavior;
    (void)animate;
  }

  // Vector tiles update their entities every frame (zoom-dependent styles, indoor levels, fades)
  // and may hold diff tiles still to apply; other tiles have nothing to update.
  virtual void updateRenderer(krvcore::renderer::EntityRenderer* renderer,
                              krvcore::renderer::Behavior* behavior,
                              const std::shared_ptr<KRVGLTileResources>& tileResources,
                              float cameraZoom, uint32_t performanceMode,
                              const krvcore::model::IndoorID* focusedIndoorLevelID,
                              bool navigating) {
    (void)renderer;
    (void)behavior;
    (void)tileResources;
    (void)cameraZoom;
    (void)performanceMode;
    (void)focusedIndoorLevelID;
    (void)navigating;
  }
  virtual bool hasPendingDiffTiles() const { return false; }

  // Validity, asked with the tile's own service. No mismatch while the service knows no
  // version.
  virtual bool hasDataVersionMismatchWith(const KRVGLTileValidityService& service) const {
    const uint32_t version = service.dataVersionForTileType(sourceTileType());
    return version != KRVGLTileValidityService::kUnknownDataVersion &&
           version != static_cast<uint32_t>(sourceTileDataVersion());
  }
  virtual bool hasExpiredForTileService(const KRVGLTileValidityService& service,
                                        const KRVTileTypeExpirations& expirations) const {
    (void)service;
    (void)expirations;
    return false;
  }
  virtual bool hasPerTileExpiredForTileService(const KRVGLTileValidityService& service) const {
    (void)service;
    return false;
  }
  // An empty tile is never cached.
  virtual bool isEmpty() const { return false; }
  virtual bool canApplyDiffTilesInPlace(const KRVTileList& diffTiles) const {
    (void)diffTiles;
    return false;
  }
  virtual void applyDiffTiles(const KRVTileList& diffTiles) { (void)diffTiles; }
  virtual bool isTileStoreTile() const { return false; }
  // The model tile the tile was made from while that tile lives, null once it is gone. Kept as
  // a weak reference: the drawable tile must not keep its model tile alive, and a freed model
  // tile must never match a new one that the allocator placed at the same address.
  virtual std::shared_ptr<const KRVTile> modelTile() const { return nullptr; }
  virtual void setCoords(std::shared_ptr<const KRVTileCoords> coords) { (void)coords; }
  virtual bool contributesLabels() const { return false; }
  virtual int32_t sourceTileDataVersion() const { return -1; }
  virtual const KRVTile::Copyrights& copyrights() const {
    static const KRVTile::Copyrights none;
    return none;
  }
  virtual KRVTile::Copyrights imageryCopyrights() const { return std::nullopt; }
  virtual int32_t copyrightYear() const { return -1; }
  virtual bool isExpired() const { return expired_; }
  virtual void setExpired(bool expired) { expired_ = expired; }
  // kKRVTimingClock_InvalidTime when no diff tile was applied.
  virtual int64_t diffTileValidationTime() const { return -1; }
  // -1 when none.
  virtual int32_t latestDiffTileEpoch() const { return -1; }
  virtual bool hasBeenDisplayed() const { return hasBeenDisplayed_; }
  virtual void setHasBeenDisplayed(bool displayed) { hasBeenDisplayed_ = displayed; }
  virtual bool shouldRefetch() const { return shouldRefetch_; }
  virtual void setShouldRefetch(bool refetch) { shouldRefetch_ = refetch; }
  // Kind query, in place of a run-time class test: true for the vector drawable tile
  // (KRVGLUWFVectorTile).
  virtual bool isUWFVectorTile() const { return false; }
  // Vector tiles: whether their style table came from the global styles, and that table.
  virtual bool usesGlobalStyles() const { return false; }
  virtual const std::shared_ptr<const KRVStyleTable>& styleTable() const {
    static const std::shared_ptr<const KRVStyleTable> none;
    return none;
  }
  // Whether everything the tile draws in the tile passes (low, roads, high, one-way arrows) is
  // held inside its stencil mask; true for tiles that draw nothing there.
  virtual bool drawsOnlyInsideItsMask() const { return true; }
  // Vector tiles: whether no other tile on screen can draw under this tile's background (see
  // KRVGLUWFVectorTile::backgroundFill), so that its mask may draw the background itself.
  virtual void setMayFoldBackgroundIntoMask(bool allowed) { (void)allowed; }
  // Overlay image tiles take their provider's opacity (rendering thread); others ignore it.
  virtual void setAlpha(float alpha) { (void)alpha; }

 private:
  std::atomic<bool> hasBeenDisplayed_{false};
  std::atomic<bool> shouldRefetch_{false};
  std::atomic<bool> expired_{false};
};
