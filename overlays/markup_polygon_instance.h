#pragma once

#include <cstdint>
#include <memory>

#include "model/contour_list.h"
#include "model/krv_polygon_2d.h"
#include "overlays/markup_instance.h"
#include "overlays/polyline_draw_style.h"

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

  const std::shared_ptr<KRVPolygon2D> polygon_;
  const KRVPolygonDrawStyle::Ptr style_;
  model::ContourList contours_;
  model::Rectangle2D bounds_;
};

namespace KRVx_internal {
// The fill entity; null without a fill colour or with a fully transparent one.
base::reffed_ptr<renderer::Entity> CreatePolygonFillEntity(KRVMarkupBehavior* behavior,
                                                           const KRVPolygonDrawStyle& style,
                                                           const model::ContourList& contours,
                                                           const model::Point2D& origin);
}  // namespace KRVx_internal

}  // namespace krvcore::vector
