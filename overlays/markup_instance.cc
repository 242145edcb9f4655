/*
 * Gives markup instances their shared machinery: the entity list that subclasses fill through
 * AddEntity, the line width that follows the zoom, and the world-wrap geometry. The world repeats
 * every kMarkupWorldWidth units in x, so ChooseOffsetBasis picks the bounds edge nearest a point
 * across the wrap, together with the offset to a second copy. GetClipRectangle and
 * UpdateTransformByBounds build on that edge, and MustDrawTwice uses CalculateCameraDisplayWidth
 * to decide whether the second copy is needed.
 */
#include "overlays/markup_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/matrix4f.h"
#include "overlays/markup_behavior.h"
#include "vector/camera_position.h"

namespace krvcore::vector {

namespace KRVx_internal {

// Example: halfway between the lowest and highest zoom gives log10(6) ≈ 0.78, and the highest zoom
// gives log10(11) ≈ 1.04.
float GetLogarithmicZoom(float zoom) {
  const float zmin = CameraPosition::kMinZoomLevel;
  const float zmax = CameraPosition::kMaxZoomLevel;
  return log10f(1.0f + 10.0f * (zoom - zmin) / (zmax - zmin));
}

// The cap is reached where 1 + 10t = 10, nine tenths of the way from the lowest to the highest
// zoom.
float GetLogarithmicExtrusionZoomScale(float zoom) {
  constexpr float kLow = 0.42f;
  return std::min(1.0f, kLow + (1.0f - kLow) * GetLogarithmicZoom(zoom));
}

}  // namespace KRVx_internal

MarkupCameraValues::MarkupCameraValues(const Camera& camera)
    : zoom(camera.GetCameraPosition().zoom()),
      renderScale(camera.render_scale()),
      widthPx(camera.render_width_px()),
      heightPx(camera.render_height_px()),
      distance(camera.eye_distance()),
      eyeHeight(camera.eye_height()),
      focalFactor(camera.focal_factor()),
      worldUnitsPerPixel(static_cast<float>(distance / (focalFactor * heightPx))),
      target(camera.look_target()) {}

KRVMarkupInstance::KRVMarkupInstance(uint64_t itemID, std::shared_ptr<KRVMarkupTapItem> tapItem,
                                     uint32_t priority, GeometryScaleMode scaleMode)
    : itemID_(itemID), tapItem_(std::move(tapItem)), priority_(priority), scaleMode_(scaleMode) {}

KRVMarkupInstance::~KRVMarkupInstance() = default;

void KRVMarkupInstance::BehaviorRemoveEntities(renderer::Behavior* behavior,
                                               renderer::EntityRenderer* renderer) {
  for (const auto& entity : entities_) renderer->BehaviorRemoveEntity(behavior, entity);
  entities_.clear();
}

void KRVMarkupInstance::RemoveEntities(renderer::EntityRenderer* renderer) {
  for (const auto& entity : entities_) renderer->RemoveEntity(entity);
  entities_.clear();
}

// Example: at the lowest zoom a logarithmic width of 10 becomes 4.2. The last return serves only a
// value outside the enum.
float KRVMarkupInstance::CalculateFinalExtrusion(float width, float zoom) const {
  switch (scaleMode_) {
    case kGeometryScaleModeFixed:
      return width;
    case kGeometryScaleModeLogarithmic:
      return width * KRVx_internal::GetLogarithmicExtrusionZoomScale(zoom);
  }
  return 1.0f;
}

namespace {

// A difference of x wrapped into [-W/2, W/2), in 64 bits so that no step overflows. The
// remainder takes the dividend's sign, hence the second + W.
int64_t WrapDifference(int64_t d) {
  if (d >= -kMarkupHalfWorldWidth && d < kMarkupHalfWorldWidth) return d;
  // Example: d = W/2 gives (W % W + W) % W − W/2 = −W/2, the low end of the range.
  return ((d + kMarkupHalfWorldWidth) % kMarkupWorldWidth + kMarkupWorldWidth) %
             kMarkupWorldWidth -
         kMarkupHalfWorldWidth;
}

int32_t Narrow(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

double Area(const model::Rectangle2D& r) {
  return static_cast<float>(r.width()) * static_cast<float>(r.height());
}

}  // namespace

// A tie picks the high edge. Example: edges 0 and 100 and a point at 30 give distances 30 and −70,
// so the low edge is chosen with offset −W.
model::Point2D KRVMarkupInstance::ChooseOffsetBasis(const model::Rectangle2D& rectangle,
                                                    const model::Point2D& point,
                                                    int64_t* offset) {
  const int64_t dl = WrapDifference(int64_t{point.x} - rectangle.low().x);
  const int64_t dh = WrapDifference(int64_t{point.x} - rectangle.high().x);
  if (std::llabs(dl) < std::llabs(dh)) {
    *offset = -kMarkupWorldWidth;
    return {rectangle.low().x, point.y};
  }
  *offset = kMarkupWorldWidth;
  return {rectangle.high().x, point.y};
}

int32_t KRVMarkupInstance::CalculateCameraDisplayWidth(const Camera& camera) {
  const MarkupCameraValues c(camera);
  // The precision of each step decides widths near the world width; keep the order.
  const float sum = static_cast<float>(c.widthPx + c.heightPx) * c.distance;
  const double quotient = sum / (c.heightPx * c.focalFactor);
  const float v = 2.0f * static_cast<float>(quotient);
  // The negated test also sends NaN to the world width. Example: a 320 × 480 view where distance /
  // (heightPx · focalFactor) is 100 gives 2 · 800 · 100 = 160000.
  if (!(v <= static_cast<float>(kMarkupWorldWidth))) return static_cast<int32_t>(kMarkupWorldWidth);
  return static_cast<int32_t>(v);
}

bool KRVMarkupInstance::MustDrawTwice(const Camera& camera, int64_t boundsWidth) {
  return CalculateCameraDisplayWidth(camera) + boundsWidth > kMarkupWorldWidth;
}

model::Rectangle2D KRVMarkupInstance::GetViewRectangleWithMargin(const Camera& camera,
                                                                 float margin) {
  const MarkupCameraValues c(camera);
  const model::Rectangle2D box = camera.GetFrustumProjection().UnwrappedBoundingBox();
  // The pixel margin is converted to world units at the target and rounded up.
  const auto m = static_cast<int32_t>(std::ceil(c.worldUnitsPerPixel * margin));
  return box.Expand(m);
}

std::pair<model::Rectangle2D, model::Rectangle2D> KRVMarkupInstance::GetClipRectangle(
    const model::Rectangle2D& view, const model::Rectangle2D& bounds) {
  const model::Point2D center{
      Narrow((int64_t{view.low().x} + view.high().x) / 2),
      Narrow((int64_t{view.low().y} + view.high().y) / 2)};
  int64_t offset = 0;
  const model::Point2D basis = ChooseOffsetBasis(bounds, center, &offset);
  const model::Point2D d = (center - basis).wrapXToWorldBounds();
  // The shift moves the view's centre to basis + d, its wrapped copy nearest the chosen edge. When
  // the wrap changes nothing, the shift is zero and clip1 is the view itself. clip2 is clip1 moved
  // by −offset, a world width away.
  const int64_t shiftX = int64_t{basis.x} + d.x - center.x;
  const int64_t shiftY = int64_t{basis.y} + d.y - center.y;
  const model::Rectangle2D clip1(Narrow(view.low().x + shiftX), Narrow(view.low().y + shiftY),
                                 Narrow(view.high().x + shiftX), Narrow(view.high().y + shiftY));
  const model::Rectangle2D clip2(Narrow(clip1.low().x - offset), clip1.low().y,
                                 Narrow(clip1.high().x - offset), clip1.high().y);
  return {clip1, clip2};
}

bool KRVMarkupInstance::ShouldClip(const model::Rectangle2D& bounds,
                                   const model::Rectangle2D& clip1,
                                   const model::Rectangle2D& clip2) {
  const double visible = Area(bounds.IntersectionWithRectangle(clip1)) +
                         Area(bounds.IntersectionWithRectangle(clip2));
  // Example: bounds of 1000 × 1000 with 100 × 1000 inside the clips give 100000 >= 100000, so
  // exactly a tenth still clips.
  return 0.1f * Area(bounds) >= visible;
}

void KRVMarkupInstance::UpdateTransformByBounds(const Camera& camera, const model::Point2D& origin,
                                                const model::Rectangle2D& bounds) {
  if (entities_.empty()) return;
  const MarkupCameraValues c(camera);
  int64_t offset = 0;
  const model::Point2D basis = ChooseOffsetBasis(bounds, c.target, &offset);
  // When drawing twice, the first half of the list is the first copy and the second half is the
  // second, so entities must be added copy by copy in equal numbers.
  const size_t n = drawTwice_ ? entities_.size() / 2 : entities_.size();
  const model::Point2D d = (c.target - basis).wrapXToWorldBounds();
  const float s = c.eyeHeight;
  for (size_t copy = 0; copy < (drawTwice_ ? 2u : 1u); ++copy) {
    int64_t x = int64_t{basis.x} + d.x - origin.x;
    if (copy == 1) x -= offset;
    const int32_t y = Narrow(int64_t{basis.y} + d.y - origin.y);
    // The matrix maps a vertex v, stored relative to origin, to (v − x) / eyeHeight with z scaled
    // to 0. That is its offset from basis + d, the target measured from the chosen edge, in eye
    // heights; the second copy lies one offset further.
    math::Matrix4f m;
    m.at(0, 0) = 1.0f / s;
    m.at(1, 1) = 1.0f / s;
    m.at(2, 2) = 0;
    m.at(3, 3) = 1;
    m.at(0, 3) = -static_cast<float>(Narrow(x)) / s;
    m.at(1, 3) = -static_cast<float>(y) / s;
    for (size_t i = copy * n; i < copy * n + n && i < entities_.size(); ++i) {
      entities_[i]->SetTransform(m);
    }
  }
}

void KRVMarkupInstance::AddEntity(const base::reffed_ptr<renderer::Entity>& entity,
                                  uint32_t sortPriority, renderer::EntityRenderer* renderer,
                                  renderer::MapProxySortedRenderBin* bin,
                                  KRVMarkupBehavior* behavior) {
  if (!entity) return;
  // The index is the count before the push, so entities number 0, 1, 2 in the order added and,
  // under equal priority and item id, sort that way.
  const uint32_t index = GetNextRelativeEntityPriority();
  entities_.push_back(entity);
  bin->AnnotateEntityWithProxy(entity, renderer::MapProxy{sortPriority, itemID_, index, entity});
  renderer->BehaviorAddEntity(behavior, entity);
}

}  // namespace krvcore::vector
