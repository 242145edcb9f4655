#include "overlays/markup_polygon_instance.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/color_utils.h"
#include "overlays/markup_behavior.h"
#include "overlays/polyline_entity.h"
#include "renderer/builtin_shader_states.h"
#include "vector/contour_list.h"
#include "vector/gl_antialias_shader.h"

namespace krvcore::vector {

namespace {

model::Point2D Truncated(const math::Vector2f& v) {
  return {static_cast<int32_t>(v.x), static_cast<int32_t>(v.y)};
}

}  // namespace

KRVMarkupPolygonInstance::KRVMarkupPolygonInstance(std::shared_ptr<KRVPolygon2D> polygon,
                                                   KRVPolygonDrawStyle::Ptr style,
                                                   GeometryScaleMode scaleMode, uint64_t itemID,
                                                   std::shared_ptr<KRVMarkupTapItem> tapItem,
                                                   uint32_t priority)
    : KRVMarkupInstance(itemID, std::move(tapItem), priority, scaleMode),
      polygon_(std::move(polygon)),
      style_(std::move(style)) {
  if (polygon_ && polygon_->contourList()) contours_ = *polygon_->contourList();
  if (contours_.vertices_.empty()) return;
  model::Point2D low = Truncated(contours_.vertices_.front());
  model::Point2D high = low;
  for (const math::Vector2f& v : contours_.vertices_) {
    const model::Point2D p = Truncated(v);
    low = {std::min(low.x, p.x), std::min(low.y, p.y)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y)};
  }
  const model::Point2D origin = polygon_->origin();
  bounds_ = model::Rectangle2D(low + origin, high + origin);
}

model::Point2D KRVMarkupPolygonInstance::VertexOrigin() const {
  return contours_.vertices_.empty() ? model::Point2D{} : Truncated(contours_.vertices_.front());
}

bool KRVMarkupPolygonInstance::NeedsUpdate(bool zoomChanged, bool, const Camera&) {
  return zoomChanged || entities().empty();
}

void KRVMarkupPolygonInstance::UpdateTransform(const Camera& camera) {
  if (!polygon_) return;
  UpdateTransformByBounds(camera, polygon_->origin() + VertexOrigin(), bounds_);
}

void KRVMarkupPolygonInstance::UpdateEntities(float zoom, const Camera& camera,
                                              renderer::EntityRenderer* renderer,
                                              renderer::MapProxySortedRenderBin* bin,
                                              KRVMarkupBehavior* behavior) {
  const MarkupCameraValues c(camera);
  const auto& outline = style_ ? style_->strokeStyle() : nullptr;
  const float sw = outline ? static_cast<float>(outline->strokeWidth()) : 0.0f;
  const float aa = GLAntialiasShaderState::AntialiasWidth(sw * c.renderScale);
  const float h = aa / c.renderScale * 0.5f;
  const float e = CalculateFinalExtrusion(h, zoom);
  BehaviorRemoveEntities(behavior, renderer);
  setDrawTwice(MustDrawTwice(camera, bounds_.width()));
  CreateEntities(e * c.renderScale * c.worldUnitsPerPixel, aa, renderer, bin, behavior);
}

void KRVMarkupPolygonInstance::CreateEntities(float extrusion, float antialiasWidth,
                                              renderer::EntityRenderer* renderer,
                                              renderer::MapProxySortedRenderBin* bin,
                                              KRVMarkupBehavior* behavior) {
  if (!style_ || contours_.vertices_.empty()) return;
  const model::Point2D p0 = VertexOrigin();
  const auto& outline = style_->strokeStyle();
  for (int copy = 0; copy < (drawTwice() ? 2 : 1); ++copy) {
    AddEntity(KRVx_internal::CreatePolygonFillEntity(behavior, *style_, contours_, p0),
              priority(), renderer, bin, behavior);
    if (!outline) continue;
    const std::vector<PolylineRunEntry> run{{0, outline}};
    for (size_t i = 0; i < contours_.ContourCount(); ++i) {
      const auto [begin, end] = contours_.ContourRange(i);
      if (end <= begin) continue;
      std::vector<model::Point2D> ring;
      ring.reserve(end - begin + 1);
      for (size_t v = begin; v < end; ++v) ring.push_back(Truncated(contours_.vertices_[v]));
      ring.push_back(ring.front());
      // Outlines keep the polygon's own priority: their style's relative priority is not added.
      AddEntity(KRVx_internal::CreatePolylineEntity(behavior, outline->drawMode(),
                                                    model::PolylineSpan2D(ring), run, extrusion,
                                                    antialiasWidth, p0, true, true),
                priority(), renderer, bin, behavior);
    }
  }
}

namespace KRVx_internal {

base::reffed_ptr<renderer::Entity> CreatePolygonFillEntity(KRVMarkupBehavior* behavior,
                                                           const KRVPolygonDrawStyle& style,
                                                           const model::ContourList& contours,
                                                           const model::Point2D& origin) {
  if (!style.fillColor() || style.fillColor()->alpha == 0) return nullptr;
  const auto c = utils::krvutils::VectorColorForUIColor(*style.fillColor());
  const KRVContourList relative(contours, origin);
  auto mesh = relative.GetTriangleMesh();
  if (!mesh) return nullptr;
  const MarkupCommonEntityState& common = behavior->GetCommonEntityState();
  auto entity = base::MakeReffed<renderer::Entity>();
  entity->SetVertexData(mesh, common.pass);
  entity->SetState(base::MakeReffed<renderer::ColoredShaderState>(
                       math::Vector4f{c[0], c[1], c[2], c[3]}),
                   common.pass);
  if (common.basicBlend) entity->SetState(common.basicBlend, common.pass);
  return entity;
}

}  // namespace KRVx_internal

}  // namespace krvcore::vector
