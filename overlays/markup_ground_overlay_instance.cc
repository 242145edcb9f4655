/*
 * Draws an image as a ground overlay stretched over a wrapped world rectangle. UpdateEntities
 * takes the image's icon from the behaviour's user texture cache and adds one sprite, or two when
 * the bounds and the view together are wider than the world, each faded by the opacity.
 * NeedsUpdate asks for this on a texture refresh, on a zoom change, or while an image has no
 * entities. UpdateTransform places the sprites at the anchor's ground point through the base
 * class, then scales, turns and stretches each one to cover the bounds at the camera's zoom.
 */
#include "overlays/markup_ground_overlay_instance.h"

#include <cmath>
#include <utility>

#include "labels/user_texture_cache.h"
#include "overlays/markup_behavior.h"
#include "vector/sprite_entity.h"

namespace krvcore::vector {

KRVMarkupGroundOverlayInstance::KRVMarkupGroundOverlayInstance(
    const model::WrappedRectangle2D& bounds, std::shared_ptr<platform::Image> image,
    platform::Point anchor, double bearing, float opacity,
    std::shared_ptr<KRVMarkupTapItem> tapItem, uint32_t priority, uint64_t itemID,
    std::string name)
    : KRVMarkupInstance(itemID, std::move(tapItem), priority, kGeometryScaleModeFixed),
      bounds_(bounds),
      image_(std::move(image)),
      anchor_(anchor),
      bearing_(bearing),
      opacity_(opacity),
      name_(std::move(name)) {}

bool KRVMarkupGroundOverlayInstance::HasExtent() const {
  const model::Rectangle2D& r = bounds_.unwrapped();
  return image_ && image_->pixelWidth() > 0 && image_->pixelHeight() > 0 && r.width() > 0 &&
         r.height() > 0;
}

// A texture refresh always rebuilds. An image with no entities asks again on every update until
// entities exist. Otherwise panning is left to UpdateTransform, and only a zoom change rebuilds.
bool KRVMarkupGroundOverlayInstance::NeedsUpdate(bool zoomChanged, bool textureRefresh,
                                                 const Camera&) {
  if (textureRefresh) return true;
  if (image_ && entities().empty()) return true;
  return zoomChanged;
}

// x runs along the unwrapped width and y along the wrapped span, both in double so that neither
// span can overflow int32, and both are truncated toward zero. Example: low (100, 0), width 200,
// span 400 and anchor (0.25, 0.25) give (150, 300).
model::Point2D KRVMarkupGroundOverlayInstance::PointWithinRect(
    const model::WrappedRectangle2D& bounds, platform::Point anchor) {
  const model::Rectangle2D& r = bounds.unwrapped();
  const model::Point2D low = bounds.wrappedLow();
  const model::Point2D high = bounds.wrappedHigh();
  const auto x = static_cast<int32_t>(
      low.x + std::trunc((static_cast<double>(r.high().x) - r.low().x) * anchor.x));
  const auto y = static_cast<int32_t>(
      low.y + std::trunc((static_cast<double>(high.y) - low.y) * (1 - anchor.y)));
  return model::Point2D{x, y}.wrapXToWorldBounds();
}

// Example: a 100 × 50 icon with anchor (0, 0) gives (-50, 25), its top-left corner; anchor (0.5,
// 0.5) gives (0, 0).
math::Vector2f KRVMarkupGroundOverlayInstance::CalculateAnchorOffset(
    const renderer::SpriteIcon& icon, platform::Point anchor) {
  const double w = icon.width();
  const double h = icon.height();
  return {static_cast<float>(w * (anchor.x - 0.5)), static_cast<float>(-(h * (anchor.y - 0.5)))};
}

// Old sprites go first, so any early return leaves no entities. drawTwice is set before the
// sprites are added because the base placement splits the entity list by it.
void KRVMarkupGroundOverlayInstance::UpdateEntities(float, const Camera& camera,
                                                    renderer::EntityRenderer* renderer,
                                                    renderer::MapProxySortedRenderBin* bin,
                                                    KRVMarkupBehavior* behavior) {
  BehaviorRemoveEntities(behavior, renderer);
  if (!HasExtent()) return;
  const MarkupCommonEntityState& common = behavior->GetCommonEntityState();
  if (!common.atlasesContext || !common.atlasesContext->user_texture_cache()) return;
  auto icon = common.atlasesContext->user_texture_cache()->IconForRef(image_, name_);
  if (!icon) return;
  const math::Vector2f offset = CalculateAnchorOffset(*icon, anchor_);
  setDrawTwice(MustDrawTwice(camera, bounds_.unwrapped().width()));
  for (int copy = 0; copy < (drawTwice() ? 2 : 1); ++copy) {
    auto sprite = base::MakeReffed<SpriteEntity>(icon, offset, true, common.pass, spriteName());
    if (auto shader = sprite->ShaderState(common.pass)) shader->set_alpha(opacity_);
    AddEntity(sprite, priority(), renderer, bin, behavior);
  }
}

void KRVMarkupGroundOverlayInstance::UpdateTransform(const Camera& camera) {
  if (entities().empty() || !HasExtent()) return;
  const MarkupCameraValues c(camera);
  const double q = image_->scale();
  model::Point2D a = PointWithinRect(bounds_, anchor_);
  const platform::Size size = image_->size();
  const double iw = size.width, ih = size.height;
  const model::Rectangle2D& r = bounds_.unwrapped();
  const double bw = r.width();
  const double bh = bounds_.wrappedHigh().y - bounds_.wrappedLow().y;
  // zImage is the zoom at which the image's width covers the bounds, the world being 256 · 2^z
  // wide. Example: W = 2^30, iw = 256 and bw = 2^22 give log2(2^16 / 256) = 8.
  const auto zImage = static_cast<float>(
      std::log2(static_cast<double>(kMarkupWorldWidth) * (iw / bw) / 256.0));
  const double k = std::exp2(static_cast<double>(zImage - c.zoom));
  const double s0 = (c.distance / k) / (c.focalFactor * c.heightPx);
  // A flat overlay seen from straight above stays crisp on whole pixels.
  if (camera.GetCameraPosition().viewing_angle_radians() == 0) a = camera.AlignToPixelGrid(a);
  while (a.x < r.low().x) a.x += static_cast<int32_t>(kMarkupWorldWidth);
  while (a.x > r.high().x) a.x -= static_cast<int32_t>(kMarkupWorldWidth);
  // The loops above bring the wrapped anchor back inside the unwrapped x range, which may pass the
  // world edge, so the placement works in the same range as r.
  UpdateTransformByBounds(camera, a, r);
  // yStretch is the bounds' aspect over the image's. Example: bounds twice as wide as high over a
  // square image give 2, so y is scaled by half as much as x.
  const auto yStretch =
      static_cast<float>(static_cast<float>(bw / bh) / static_cast<float>(iw / ih));
  for (const auto& entity : entities()) {
    auto* sprite = static_cast<SpriteEntity*>(entity.get());
    math::Matrix4f m = sprite->Transform();
    const auto scaled = static_cast<float>(sprite->width() * s0);
    const auto b = static_cast<float>(scaled * c.renderScale / q);
    if (bearing_ != 0) m = m.RotatedZ(static_cast<float>(-bearing_));
    // Scaling columns 0 and 1 multiplies the matrix on the right, so the sprite's own x and y are
    // scaled before the rotation and the placement.
    for (int row = 0; row < 4; ++row) {
      m.at(row, 0) *= b;
      m.at(row, 1) *= b / yStretch;
    }
    sprite->SetTransform(m);
  }
}

}  // namespace krvcore::vector
