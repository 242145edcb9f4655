#pragma once

#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/reffed_ptr.h"
#include "platform/foundation/data.h"
#include "renderer/entity.h"
#include "renderer/render_pass.h"
#include "tiles/image_tile.h"
#include "vector/gl_tile.h"

// Raised by an entity build that cannot draw the tile.
inline constexpr char KRVGLTileBuildException[] = "KRVGLTileBuildException";

// The drawable form of a raster tile: one textured unit quad, drawn in the raster pass under the
// vector map (satellite and terrain imagery), coarse zooms first. Built once on a provider's
// queue with a pooled GL context current; added, removed and transformed on the rendering thread.
class KRVGLImageTile : public KRVGLTile {
 public:
  KRVGLImageTile(const std::shared_ptr<KRVImageTile>& imageTile, krvcore::renderer::PassID pass);
  // A tile for the raster pass.
  static std::shared_ptr<KRVGLImageTile> imageTileWithImageTile(
      const std::shared_ptr<KRVImageTile>& imageTile);

  // Undecodable image data is reported and raises KRVGLTileBuildException, so that the provider
  // fails the tile.
  void buildEntitiesWithTileResources(
      const std::shared_ptr<KRVGLTileResources>& tileResources) override;
  void addToRenderer(krvcore::renderer::EntityRenderer* renderer,
                     krvcore::renderer::Behavior* behavior, bool animate) override;
  void removeFromRenderer(krvcore::renderer::EntityRenderer* renderer,
                          krvcore::renderer::Behavior* behavior, bool animate) override;
  // The camera is not used.
  void applyTransform(const krvcore::math::Matrix4f& transform,
                      const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera) override;

  // Label side: image tiles give no labels.
  void collectLabelableFeatures(
      const std::function<void(const LabelableFeatureList&)>& block) const override {
    (void)block;
  }
  const krvcore::model::Collidable2D* baseLabelExcludedRegion() const override { return nullptr; }

  bool hasExpiredForTileService(const KRVGLTileValidityService& service,
                                const KRVTileTypeExpirations& expirations) const override;
  bool hasPerTileExpiredForTileService(const KRVGLTileValidityService& service) const override;
  // An update that brings the same model tile object keeps the built tile.
  bool canApplyDiffTilesInPlace(const KRVTileList&) const override { return true; }
  std::shared_ptr<const KRVTile> modelTile() const override { return modelTile_.lock(); }

  std::shared_ptr<const KRVTileCoords> coords() const override;
  void setCoords(std::shared_ptr<const KRVTileCoords> coords) override;
  int32_t sourceTileDataVersion() const override { return sourceTileDataVersion_; }
  std::shared_ptr<KRVTileType> sourceTileType() const override { return sourceTileType_; }
  const KRVTile::Copyrights& copyrights() const override { return copyrights_; }
  KRVTile::Copyrights imageryCopyrights() const override { return imageryCopyrights_; }
  int32_t copyrightYear() const override { return copyrightYear_; }

  const std::shared_ptr<KRVGLTileResources>& tileResources() const { return tileResources_; }
  krvcore::renderer::PassID passID() const { return passID_; }
  const krvcore::base::reffed_ptr<krvcore::renderer::Entity>& imageEntity() const {
    return imageEntity_;
  }
  // "<class> 0x…: { coords: …, source: …, version: … }"
  std::string description() const;
  virtual std::string className() const { return "KRVGLImageTile"; }

 protected:
  // The quad entity to build; a map entity ordered by zoom here.
  virtual krvcore::base::reffed_ptr<krvcore::renderer::Entity> createEntity();
  // Extra states; none here.
  virtual void configureEntity(krvcore::renderer::Entity& entity) { (void)entity; }

 private:
  std::shared_ptr<KRVGLTileResources> tileResources_;
  const platform::Data imageData_;
  krvcore::base::reffed_ptr<krvcore::renderer::Entity> imageEntity_;
  const std::shared_ptr<KRVTileExpirationState> expirationState_;
  const krvcore::renderer::PassID passID_;
  const int32_t sourceTileDataVersion_;
  const int32_t copyrightYear_;
  const std::weak_ptr<const KRVTile> modelTile_;
  mutable std::mutex coordsMutex_;
  std::shared_ptr<const KRVTileCoords> coords_;
  const KRVTile::Copyrights copyrights_;
  const KRVTile::Copyrights imageryCopyrights_;
  const std::shared_ptr<KRVTileType> sourceTileType_;
};
