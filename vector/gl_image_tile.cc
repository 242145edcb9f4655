/*
 * Turns a raster tile into one quad entity textured with the tile's image, which is decoded to
 * RGB565 into a texture from the shared pool. The entity exists only after
 * buildEntitiesWithTileResources succeeds; before that, adding, removing and transforming skip the
 * entity, and adding still marks the tile as displayed. Expiration checks pass through to the
 * tile's expiration state, and the coordinates sit behind a mutex so that they can be read and
 * replaced from different threads.
 */
#include "vector/gl_image_tile.h"

#include "base/internal_report.h"
#include "base/system_clock.h"
#include "platform/foundation/exception.h"
#include "model/color_matrix.h"
#include "platform/foundation/text.h"
#include "platform/gl/gles.h"
#include "renderer/entity_renderer.h"
#include "renderer/image_data_cf.h"
#include "renderer/texture_state_pooled.h"
#include "renderer/vector_map_passes.h"
#include "tiles/tile_type_expirations.h"
#include "vector/vector_map_entity.h"
#include "vector/vector_map_resources.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::renderer::Entity;

// Every value is copied from the model tile when the object is made; only a weak reference to the
// model tile is kept, so the built tile does not keep it alive.
KRVGLImageTile::KRVGLImageTile(const std::shared_ptr<KRVImageTile>& imageTile,
                               krvcore::renderer::PassID pass)
    : imageData_(imageTile->data()),
      expirationState_(imageTile->expirationState()),
      passID_(pass),
      sourceTileDataVersion_(imageTile->dataVersion()),
      copyrightYear_(imageTile->copyrightYear()),
      modelTile_(imageTile),
      coords_(imageTile->coords()),
      copyrights_(imageTile->mapDataCopyrights()),
      imageryCopyrights_(imageTile->imageryCopyrights()),
      sourceTileType_(imageTile->tileType()) {}

std::shared_ptr<KRVGLImageTile> KRVGLImageTile::imageTileWithImageTile(
    const std::shared_ptr<KRVImageTile>& imageTile) {
  return std::make_shared<KRVGLImageTile>(imageTile, krvcore::renderer::KRVVectorMap::kPassIDRaster);
}

void KRVGLImageTile::buildEntitiesWithTileResources(
    const std::shared_ptr<KRVGLTileResources>& tileResources) {
  // Stored before decoding, so the resources are set even when the build throws.
  tileResources_ = tileResources;
  auto image = krvcore::renderer::ios::CFDataImageData::CreateFromCFData(
      imageData_, krvcore::renderer::ios::kFormatConversionRGB565);
  if (!image) {
    KRV_REPORT_ERROR_INTERNAL("Unable to create KRVGLImageTile due to bad graphics data");
    throw platform::Exception(KRVGLTileBuildException,
                              "Unable to create KRVGLImageTile due to bad graphics data");
  }
  const auto& shared = tileResources->sharedResources();
  // The pooled texture keeps a weak reference to its pool, which lives as long as the shared
  // resources: the reference shares their ownership.
  std::shared_ptr<KRVTexturePool> pool(shared, shared->texturePool());
  // Texture unit 0, linear filtering for both minification and magnification, and clamping at the
  // edges on both axes.
  auto texture = MakeReffed<krvcore::vector::PooledTextureState>(
      pool, image, krvcore::renderer::TextureState::kTextureUnit0, false, GL_LINEAR, GL_LINEAR,
      GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  auto entity = createEntity();
  entity->SetVertexData(tileResources->resources()->quadVertexData(), passID_);
  entity->SetState(texture, passID_);
  // Called after the base vertex data and texture are set, so subclasses can add states on top of
  // them.
  configureEntity(*entity);
  // Assigned last, so a build that throws leaves no entity and the other methods skip it.
  imageEntity_ = entity;
}

reffed_ptr<Entity> KRVGLImageTile::createEntity() {
  // Only the zoom is set in the ordering, so coarser tiles sort before finer ones.
  krvcore::vector::ZOrdering order;
  order.zoom = coords()->zoom();
  return MakeReffed<krvcore::vector::KRVVectorMapEntity>(order);
}

void KRVGLImageTile::addToRenderer(krvcore::renderer::EntityRenderer* renderer,
                                   krvcore::renderer::Behavior* behavior, bool) {
  if (imageEntity_) {
    // The shader state is set again on every addition, before the entity reaches the renderer.
    imageEntity_->SetState(tileResources_->resources()->directTextureShader(), passID_);
    renderer->BehaviorAddEntity(behavior, imageEntity_);
  }
  setHasBeenDisplayed(true);
}

void KRVGLImageTile::removeFromRenderer(krvcore::renderer::EntityRenderer* renderer,
                                        krvcore::renderer::Behavior* behavior, bool) {
  if (imageEntity_) renderer->BehaviorRemoveEntity(behavior, imageEntity_);
}

void KRVGLImageTile::applyTransform(const krvcore::math::Matrix4f& transform,
                                    const reffed_ptr<krvcore::vector::Camera>&) {
  if (imageEntity_) imageEntity_->SetTransform(transform);
}

bool KRVGLImageTile::hasExpiredForTileService(const KRVGLTileValidityService& service,
                                              const KRVTileTypeExpirations& expirations) const {
  // Returns false when the tile has no expiration state.
  return expirationState_ && expirationState_->hasExpiredForClock(service.timingClock(), expirations);
}

bool KRVGLImageTile::hasPerTileExpiredForTileService(const KRVGLTileValidityService& service) const {
  return expirationState_ && expirationState_->hasPerTileExpiredForClock(
                                 service.timingClock(), service.perTileExpirationPeriodMS());
}

std::shared_ptr<const KRVTileCoords> KRVGLImageTile::coords() const {
  std::lock_guard guard(coordsMutex_);
  return coords_;
}

void KRVGLImageTile::setCoords(std::shared_ptr<const KRVTileCoords> coords) {
  std::lock_guard guard(coordsMutex_);
  coords_ = std::move(coords);
}

std::string KRVGLImageTile::description() const {
  const auto type = sourceTileType();
  // The source prints as "(null)" when the tile has no type.
  return platform::StringPrintf("%s %p: { coords: %s, source: %s, version: %d }",
                                className().c_str(), static_cast<const void*>(this),
                                coords()->stringValue().c_str(),
                                type ? type->stringValue().c_str() : "(null)",
                                sourceTileDataVersion_);
}
