#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/contour_list.h"
#include "model/krv_polygon_2d.h"
#include "overlays/markup_instance.h"
#include "overlays/polyline_draw_style.h"
#include "vector/contour_list.h"

namespace krvcore::vector {

// A polygon or circle: a tessellated fill in one colour, then an outline along every contour
// drawn as a styled line. Rebuilt at each zoom change, since the outline's width is in points.
class KRVMarkupPolygonInstance : public KRVMarkupInstance {
 public:
  KRVMarkupPolygonInstance(std::shared_ptr<KRVPolygon2D> polygon, KRVPolygonDrawStyle::Ptr style,
                           GeometryScaleMode scaleMode, uint64_t itemID,
                           std::shared_ptr<KRVMarkupTapItem> tapItem, uint32_t priority);

  void UpdateEntities(float zoom, const Camera& camera, renderer::EntityRenderer* renderer,
                      renderer::MapProxySortedRenderBin* bin, KRVMarkupBehavior* behavior) override;
  void UpdateTransform(const Camera& camera) override;
  bool NeedsUpdate(bool zoomChanged, bool textureRefresh, const Camera& camera) override;

  const model::Rectangle2D& bounds() const { return bounds_; }

 protected:
  ~KRVMarkupPolygonInstance() override = default;

 private:
  void CreateEntities(float extrusion, float antialiasWidth, renderer::EntityRenderer* renderer,
                      renderer::MapProxySortedRenderBin* bin, KRVMarkupBehavior* behavior);
  // The first contour point in whole units: every entity's vertices are relative to it.
  model::Point2D VertexOrigin() const;
  // Logs, once in the instance's life, that the fill or some outlines asked for got no entity.
  void ReportUndrawn(bool fill, size_t outlines);

  const std::shared_ptr<KRVPolygon2D> polygon_;
  const KRVPolygonDrawStyle::Ptr style_;
  model::ContourList contours_;
  model::Rectangle2D bounds_;
  // The fill's triangulation, made at the first build that draws a fill and kept for the
  // rebuilds at later zooms: only the outline's width depends on the zoom.
  std::optional<std::vector<ContourMesh>> fillMeshes_;
  bool reportedUndrawn_ = false;
};

namespace KRVx_internal {
// The triangulation of the contours made relative to the origin, in meshes 16-bit indices draw.
std::vector<ContourMesh> PolygonFillMeshes(const model::ContourList& contours,
                                           const model::Point2D& origin);
// The fill entity over those meshes, all drawn by the one entity; null without a fill colour or
// with a fully transparent one.
base::reffed_ptr<renderer::Entity> CreatePolygonFillEntity(KRVMarkupBehavior* behavior,
                                                           const KRVPolygonDrawStyle& style,
                                                           const std::vector<ContourMesh>& meshes);
}  // namespace KRVx_internal

}  // namespace krvcore::vector
