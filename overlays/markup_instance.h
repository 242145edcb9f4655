#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "model/point_2d.h"
#include "model/rectangle_2d.h"
#include "renderer/entity.h"
#include "renderer/entity_renderer.h"
#include "renderer/proxy_sorted_render_bin.h"
#include "vector/camera.h"

class KRVMarkupTapItem;

namespace krvcore::vector {

class KRVMarkupBehavior;

// How a line's width follows the zoom: fixed screen width, or thinner when zoomed out.
enum GeometryScaleMode : int32_t {
  kGeometryScaleModeFixed = 0,
  kGeometryScaleModeLogarithmic = 1,
};

// The world's width in world units, and half of it.
inline constexpr int64_t kMarkupWorldWidth = int64_t{1} << 30;
inline constexpr int64_t kMarkupHalfWorldWidth = int64_t{1} << 29;

namespace KRVx_internal {
// 0 at the lowest zoom (2), 1 at the highest (21), logarithmic in between.
float GetLogarithmicZoom(float zoom);
// From 0.42 at zoom 2 up to 1 at zoom 21 and above.
float GetLogarithmicExtrusionZoomScale(float zoom);
}  // namespace KRVx_internal

// The camera values markup drawing reads, taken once per update.
struct MarkupCameraValues {
  explicit MarkupCameraValues(const Camera& camera);
  float zoom;
  // Pixels per point.
  float renderScale;
  int32_t widthPx;
  int32_t heightPx;
  // Eye-to-target distance and eye height in world units; the focal factor.
  float distance;
  float eyeHeight;
  double focalFactor;
  // World units per pixel at the target.
  float worldUnitsPerPixel;
  model::Point2D target;
};

// The immutable drawing unit of one line, area or ground overlay, replaced whole on every
// change. Its vertices are stored relative to an origin and its entities are placed on the copy
// of the world nearest the camera target by their transforms. Only the entity list and the
// drawing caches of each kind change, inside the behaviour's commit.
class KRVMarkupInstance : public base::ReferenceCounted {
 public:
  KRVMarkupInstance(uint64_t itemID, std::shared_ptr<KRVMarkupTapItem> tapItem, uint32_t priority,
                    GeometryScaleMode scaleMode);

  // Rebuilds the entities for the camera. `bin` is the markup pass's bin and never null here.
  virtual void UpdateEntities(float zoom, const Camera& camera, renderer::EntityRenderer* renderer,
                              renderer::MapProxySortedRenderBin* bin,
                              KRVMarkupBehavior* behavior) = 0;
  // Moves the entities to the camera; called every update.
  virtual void UpdateTransform(const Camera& camera) = 0;
  virtual bool NeedsUpdate(bool zoomChanged, bool textureRefresh, const Camera& camera) = 0;

  uint64_t itemID() const { return itemID_; }
  const std::shared_ptr<KRVMarkupTapItem>& tapItem() const { return tapItem_; }
  uint32_t priority() const { return priority_; }
  GeometryScaleMode scaleMode() const { return scaleMode_; }
  const std::vector<base::reffed_ptr<renderer::Entity>>& entities() const { return entities_; }
  bool drawTwice() const { return drawTwice_; }

  // Removal applied at the end of this frame's commit step.
  void BehaviorRemoveEntities(renderer::Behavior* behavior, renderer::EntityRenderer* renderer);
  // Queued removal, outside any commit.
  void RemoveEntities(renderer::EntityRenderer* renderer);
  uint32_t GetNextRelativeEntityPriority() const {
    return static_cast<uint32_t>(entities_.size());
  }
  float CalculateFinalExtrusion(float width, float zoom) const;

  // The edge of the rectangle nearer to the point across the world's wrap, at the point's y,
  // and the offset (-W for the low edge, +W for the high one) that places a second copy.
  static model::Point2D ChooseOffsetBasis(const model::Rectangle2D& rectangle,
                                          const model::Point2D& point, int64_t* offset);
  // A generous estimate of the ground width in view, at most the world width.
  static int32_t CalculateCameraDisplayWidth(const Camera& camera);
  // Whether bounds this wide need a second copy one world away to show in this camera.
  static bool MustDrawTwice(const Camera& camera, int64_t boundsWidth);
  static model::Rectangle2D GetViewRectangleWithMargin(const Camera& camera, float margin);
  // The view moved to the world copy nearest the bounds, and that one a world width beyond.
  static std::pair<model::Rectangle2D, model::Rectangle2D> GetClipRectangle(
      const model::Rectangle2D& view, const model::Rectangle2D& bounds);
  // True when at most a tenth of the bounds is in the two clip rectangles.
  static bool ShouldClip(const model::Rectangle2D& bounds, const model::Rectangle2D& clip1,
                         const model::Rectangle2D& clip2);

 protected:
  ~KRVMarkupInstance() override;

  // Places every entity (both copies when drawing twice) with its vertices relative to `origin`.
  void UpdateTransformByBounds(const Camera& camera, const model::Point2D& origin,
                               const model::Rectangle2D& bounds);
  // Appends the entity, records its sort key (priority, item id, index) and adds it through the
  // behaviour.
  void AddEntity(const base::reffed_ptr<renderer::Entity>& entity, uint32_t sortPriority,
                 renderer::EntityRenderer* renderer, renderer::MapProxySortedRenderBin* bin,
                 KRVMarkupBehavior* behavior);
  void setDrawTwice(bool drawTwice) { drawTwice_ = drawTwice; }

 private:
  const uint64_t itemID_;
  const std::shared_ptr<KRVMarkupTapItem> tapItem_;
  const uint32_t priority_;
  const GeometryScaleMode scaleMode_;
  std::vector<base::reffed_ptr<renderer::Entity>> entities_;
  bool drawTwice_ = false;
};

}  // namespace krvcore::vector
