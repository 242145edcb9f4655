/*
 * Turns a polygon markup item into render entities: one single-colour fill over the triangulated
 * contours and one closed line along each contour. The constructor copies the contour list and
 * fixes integer world bounds, which UpdateTransform and the draw-twice test read. UpdateEntities
 * turns the stroke width into a world-unit extrusion for the zoom, removes the old entities,
 * decides whether a second copy is needed and then calls CreateEntities. CreateEntities
 * triangulates the fill once and reuses it on later builds. Whatever was asked for but got no
 * entity is logged through ReportUndrawn, at most once per instance.
 */
#include "overlays/markup_polygon_instance.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/color_utils.h"
#include "base/internal_report.h"
#include "overlays/markup_behavior.h"
#include "overlays/polyline_entity.h"
#include "renderer/builtin_shader_states.h"
#include "vector/contour_list.h"
#include "vector/gl_antialias_shader.h"

namespace krvcore::vector {

namespace {

// Casting truncates toward zero, so 2.7 becomes 2 and -2.7 becomes -2; bounds, the vertex origin
// and the outline rings all round this way.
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
  // Without a polygon or a contour list the contours stay empty and the bounds stay default, and
  // CreateEntities then makes nothing.
  if (polygon_ && polygon_->contourList()) contours_ = *polygon_->contourList();
  if (contours_.vertices_.empty()) return;
  model::Point2D low = Truncated(contours_.vertices_.front());
  model::Point2D high = low;
  for (const math::Vector2f& v : contours_.vertices_) {
    const model::Point2D p = Truncated(v);
    low = {std::min(low.x, p.x), std::min(low.y, p.y)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y)};
  }
  // Contour vertices are offsets from the polygon's origin, so adding it gives the bounds in world
  // units.
  const model::Point2D origin = polygon_->origin();
  bounds_ = model::Rectangle2D(low + origin, high + origin);
}

model::Point2D KRVMarkupPolygonInstance::VertexOrigin() const {
  return contours_.vertices_.empty() ? model::Point2D{} : Truncated(contours_.vertices_.front());
}

// The second flag and the camera are not consulted: panning alone keeps the entities, and a build
// that made none asks again.
bool KRVMarkupPolygonInstance::NeedsUpdate(bool zoomChanged, bool, const Camera&) {
  return zoomChanged || entities().empty();
}

// Anchored at the world point of the first vertex, which is the same point CreateEntities makes
// all vertices relative to.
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
  // The antialias width is taken in pixels, from the stroke width times the render scale. h is
  // half of it back in points: if AntialiasWidth returned 5 at render scale 2, h would be 1.25
  // points.
  const float aa = GLAntialiasShaderState::AntialiasWidth(sw * c.renderScale);
  const float h = aa / c.renderScale * 0.5f;
  const float e = CalculateFinalExtrusion(h, zoom);
  // Old entities go first, and the draw-twice flag is set before building, because CreateEntities
  // reads it to choose between one and two copies.
  BehaviorRemoveEntities(behavior, renderer);
  setDrawTwice(MustDrawTwice(camera, bounds_.width()));
  // Points times render scale times world units per pixel gives the extrusion in world units.
  CreateEntities(e * c.renderScale * c.worldUnitsPerPixel, aa, renderer, bin, behavior);
}

void KRVMarkupPolygonInstance::CreateEntities(float extrusion, float antialiasWidth,
                                              renderer::EntityRenderer* renderer,
                                              renderer::MapProxySortedRenderBin* bin,
                                              KRVMarkupBehavior* behavior) {
  if (!style_ || contours_.vertices_.empty()) return;
  const model::Point2D p0 = VertexOrigin();
  const auto& outline = style_->strokeStyle();
  // This is the same colour test CreatePolygonFillEntity applies, so a fill counts as undrawn only
  // when that function fails for another reason, such as getting no mesh data.
  const bool fillAsked = style_->fillColor() && style_->fillColor()->alpha != 0;
  bool fillUndrawn = false;
  size_t outlinesUndrawn = 0;
  if (fillAsked && !fillMeshes_) fillMeshes_ = KRVx_internal::PolygonFillMeshes(contours_, p0);
  for (int copy = 0; copy < (drawTwice() ? 2 : 1); ++copy) {
    auto fill = fillMeshes_
                    ? KRVx_internal::CreatePolygonFillEntity(behavior, *style_, *fillMeshes_)
                    : nullptr;
    // Both failure counts restart on each copy, so two failing outlines drawn twice are reported
    // as 2, not 4.
    fillUndrawn = fillAsked && !fill;
    AddEntity(fill, priority(), renderer, bin, behavior);
    if (!outline) continue;
    outlinesUndrawn = 0;
    const std::vector<PolylineRunEntry> run{{0, outline}};
    for (size_t i = 0; i < contours_.ContourCount(); ++i) {
      const auto [begin, end] = contours_.ContourRange(i);
      // An empty contour is skipped and is not counted as undrawn.
      if (end <= begin) continue;
      std::vector<model::Point2D> ring;
      ring.reserve(end - begin + 1);
      for (size_t v = begin; v < end; ++v) ring.push_back(Truncated(contours_.vertices_[v]));
      // Closing the ring repeats its first point, so four vertices give five points.
      ring.push_back(ring.front());
      // Both flags are set: the ring is drawn as both the first and the last piece of its line, as
      // the polyline instance does for a line with a single run.
      auto entity =
          KRVx_internal::CreatePolylineEntity(behavior, outline->drawMode(),
                                              model::PolylineSpan2D(ring), run, extrusion,
                                              antialiasWidth, p0, true, true);
      if (!entity) ++outlinesUndrawn;
      // Outlines keep the polygon's own priority: their style's relative priority is not added.
      AddEntity(entity, priority(), renderer, bin, behavior);
    }
  }
  ReportUndrawn(fillUndrawn, outlinesUndrawn);
}

void KRVMarkupPolygonInstance::ReportUndrawn(bool fill, size_t outlines) {
  // The flag is set before logging, so later builds stay silent even if what fails changes. For
  // example, no fill failure and 2 failing outlines of 2 gives "2 of its 2 outlines"; a failed
  // fill plus one of two outlines gives "its fill and 1 of its 2 outlines".
  if (reportedUndrawn_ || (!fill && outlines == 0)) return;
  reportedUndrawn_ = true;
  const std::string what =
      std::string(fill ? "its fill" : "") + (fill && outlines > 0 ? " and " : "") +
      (outlines > 0 ? std::to_string(outlines) + " of its " +
                          std::to_string(contours_.ContourCount()) + " outlines"
                    : "");
  KRVCLog("Polygon %llu of %zu vertices: %s cannot be drawn",
          static_cast<unsigned long long>(itemID()), contours_.vertices_.size(), what.c_str());
}

namespace KRVx_internal {

std::vector<ContourMesh> PolygonFillMeshes(const model::ContourList& contours,
                                           const model::Point2D& origin) {
  return KRVContourList(contours, origin).TriangleMeshes();
}

base::reffed_ptr<renderer::Entity> CreatePolygonFillEntity(KRVMarkupBehavior* behavior,
                                                           const KRVPolygonDrawStyle& style,
                                                           const std::vector<ContourMesh>& meshes) {
  // Returns null when there is no fill colour, when alpha is zero, or when the meshes yield no
  // vertex data. The vertex data, the colour state and any shared blend state all go on the
  // behavior's common pass.
  if (!style.fillColor() || style.fillColor()->alpha == 0) return nullptr;
  const auto c = utils::krvutils::VectorColorForUIColor(*style.fillColor());
  auto mesh = KRVContourList::TriangleMeshData(meshes);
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
