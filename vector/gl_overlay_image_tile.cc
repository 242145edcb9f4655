/*
 * Wraps a decoded image tile as an overlay drawn in the markup pass, with an opacity, a priority
 * and a layer id that sort it among other overlays. `buildEntitiesWithTileResources` must run
 * before `addToRenderer` so that the optional stencil mask exists when the tile is added.
 * `addToRenderer` gives the image its sort keys, creates a fresh shader carrying the stored alpha
 * and, on the first display only, starts a `TileFadeAnimation` on that shader's tint. `shader_`
 * lives only between add and remove, so `setAlpha` always records the value but reaches the GPU
 * state only while the tile is on screen. `TileFadeAnimation` drives the tint from the renderer's
 * clock and removes itself once its animation finishes.
 */
#include "vector/gl_overlay_image_tile.h"

#include "base/class_name.h"
#include "base/string_printf.h"
#include "renderer/entity_renderer.h"
#include "renderer/interpolation.h"
#include "renderer/proxy_sorted_render_bin.h"
#include "renderer/vector_map_passes.h"
#include "vector/vector_map_resources.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::renderer::AdjustableTextureShaderState;
using krvcore::renderer::Entity;
using krvcore::renderer::KRVVectorMap::kPassIDMarkup;

KRVGLOverlayImageTile::KRVGLOverlayImageTile(const std::shared_ptr<KRVImageTile>& imageTile,
                                             uint32_t priority, uint64_t layerID,
                                             bool overdrawProtected, bool fadeIn)
    : KRVGLImageTile(imageTile, kPassIDMarkup),
      priority_(priority),
      layerID_(layerID),
      overdrawProtected_(overdrawProtected),
      fadeIn_(fadeIn) {}

std::shared_ptr<KRVGLOverlayImageTile> KRVGLOverlayImageTile::imageTileWithOverlayImageTile(
    const std::shared_ptr<KRVImageTile>& imageTile, uint32_t priority, uint64_t layerID,
    bool overdrawProtected, bool fadeIn) {
  return std::make_shared<KRVGLOverlayImageTile>(imageTile, priority, layerID, overdrawProtected,
                                                 fadeIn);
}

// Overlay images use a plain entity; its only extra state is the blend set in `configureEntity`.
reffed_ptr<Entity> KRVGLOverlayImageTile::createEntity() { return MakeReffed<Entity>(); }

void KRVGLOverlayImageTile::configureEntity(Entity& entity) {
  // The blend assumes premultiplied pixels, which is also what lets the fade scale all four tint
  // channels together.
  entity.SetState(tileResources()->sharedResources()->premultipliedAlphaBlend(), kPassIDMarkup);
}

void KRVGLOverlayImageTile::buildEntitiesWithTileResources(
    const std::shared_ptr<KRVGLTileResources>& tileResources) {
  // The base class builds the image entity first; the mask is an extra entity beside it, not a
  // replacement.
  KRVGLImageTile::buildEntitiesWithTileResources(tileResources);
  if (overdrawProtected_) {
    const auto& shared = tileResources->sharedResources();
    auto mask = MakeReffed<Entity>();
    // The mask is the same tile-sized quad as the image. It writes this tile's stencil value with
    // colour writes off, so it changes only the stencil buffer.
    mask->SetVertexData(tileResources->resources()->quadVertexData(), kPassIDMarkup);
    mask->SetState(MakeReffed<krvcore::renderer::DefaultShaderState>(), kPassIDMarkup);
    mask->SetState(shared->writeTileStencilForTileCoords(*coords()), kPassIDMarkup);
    mask->SetState(shared->colorMaskOffState(), kPassIDMarkup);
    maskEntity_ = mask;
  }
}

void KRVGLOverlayImageTile::addToRenderer(krvcore::renderer::EntityRenderer* renderer,
                                          krvcore::renderer::Behavior* behavior, bool) {
  // Read before it is set, so only the first add of this tile can start a fade.
  const bool wasDisplayed = hasBeenDisplayed();
  setHasBeenDisplayed(true);
  const auto& image = imageEntity();
  // The tile is already marked displayed here, so a later add of the same tile does not fade even
  // if this one drew nothing.
  if (!image) return;
  // The map's markup bin is its proxy-sorted bin (the engine has no run-time type tests).
  auto* bin = static_cast<krvcore::renderer::MapProxySortedRenderBin*>(
      renderer->BinForPass(kPassIDMarkup));
  // The proxy keys take an unsigned zoom; the mask uses this value and the image uses it plus 256.
  const uint32_t zoom = static_cast<uint32_t>(coords()->zoom());
  // Masks sort by zoom and images by zoom + 256, so within a layer every mask draws before every
  // image, and a finer mask, drawn later, takes the stencil where it overlaps a coarser one.
  if (bin) bin->AnnotateEntityWithProxy(image, {priority_, layerID_, zoom + 256, image});
  renderer->BehaviorAddEntity(behavior, image);

  // A new shader on every add, seeded from `alpha_`, so an alpha set while the tile was off screen
  // takes effect now.
  shader_ = MakeReffed<AdjustableTextureShaderState>(true);
  shader_->set_alpha(alpha_);
  image->SetState(shader_, kPassIDMarkup);

  if (maskEntity_) {
    // The image tests the stencil its own mask wrote, so it draws only where no finer mask has
    // claimed the pixels.
    image->SetState(tileResources()->sharedResources()->checkTileStencilForTileCoords(*coords()),
                    kPassIDMarkup);
    if (bin) bin->AnnotateEntityWithProxy(maskEntity_, {priority_, layerID_, zoom, maskEntity_});
    renderer->BehaviorAddEntity(behavior, maskEntity_);
  }
  // The tint starts fully transparent and the animation raises it; protected tiles never fade, as
  // the class comment explains.
  if (!wasDisplayed && fadeIn_ && !overdrawProtected_) {
    shader_->set_tint({0, 0, 0, 0});
    renderer->AddBehavior(MakeReffed<krvcore::vector::TileFadeAnimation>(shader_));
  }
}

void KRVGLOverlayImageTile::removeFromRenderer(krvcore::renderer::EntityRenderer* renderer,
                                               krvcore::renderer::Behavior* behavior,
                                               bool animate) {
  // Dropped first so that `setAlpha` after removal only stores the value.
  shader_ = nullptr;
  KRVGLImageTile::removeFromRenderer(renderer, behavior, animate);
  // The mask was added to the renderer separately, so it is removed separately.
  if (maskEntity_) renderer->BehaviorRemoveEntity(behavior, maskEntity_);
}

void KRVGLOverlayImageTile::applyTransform(
    const krvcore::math::Matrix4f& transform,
    const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera) {
  KRVGLImageTile::applyTransform(transform, camera);
  // The mask must follow the image's transform, or its stencil would cover a different area from
  // the image that tests it.
  if (maskEntity_) maskEntity_->SetTransform(transform);
}

void KRVGLOverlayImageTile::setAlpha(float alpha) {
  // Skips repeated values; a changed value is written to the live shader if there is one.
  if (alpha == alpha_) return;
  alpha_ = alpha;
  if (shader_) shader_->set_alpha(alpha);
}

namespace krvcore {
namespace vector {

namespace {
const char kTileFadeAnimationID[] = "TileFadeAnimation";
}  // namespace

TileFadeAnimation::TileFadeAnimation(base::reffed_ptr<renderer::AdjustableTextureShaderState> shader)
    : renderer::Behavior(kTileFadeAnimationID, 0, 0), shader_(std::move(shader)) {}

bool TileFadeAnimation::Initialize(renderer::EntityRenderer* renderer) {
  // A start time of zero or more means the animation already runs, so a second `Initialize` does
  // not restart it.
  if (animation_.start_time() >= 0) return false;
  animation_.set_interpolation(std::make_unique<renderer::QuadraticEaseOutInterpolation>());
  // The quarter-second constant is passed through the platform's duration function, which may
  // change it.
  animation_.set_duration(renderer::PlatformCalculateAnimationDuration(kDuration));
  animation_.Start(renderer->time());
  return false;
}

bool TileFadeAnimation::Commit(renderer::EntityRenderer* renderer) {
  // The eased progress at the renderer's current time is copied into all four tint channels,
  // scaling the premultiplied colour and alpha together.
  const float value = animation_.Update(renderer->time());
  shader_->set_tint({value, value, value, value});
  if (animation_.finished()) {
    // `kTakeNewRef` wraps `this` with a reference of its own for the removal call. The method
    // still returns true on the finishing frame, so that frame's tint is committed.
    renderer->RemoveBehavior(base::reffed_ptr<renderer::Behavior>(this, base::kTakeNewRef));
  }
  return true;
}

std::string TileFadeAnimation::StringValue() const {
  // Prints the short class name in angle brackets, for renderer debug output.
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace vector
}  // namespace krvcore
