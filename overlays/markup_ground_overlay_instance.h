#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "labels/texture_atlas_icon.h"
#include "model/wrapped_rectangle_2d.h"
#include "overlays/markup_instance.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"

namespace krvcore::vector {

// A ground overlay: the application's image as one sprite from the user texture cache,
// stretched over the overlay's bounds at every zoom, turned by the bearing about the anchor and
// faded by the opacity. The sprite is rebuilt when the zoom changes and when the cache is
// emptied; its transform follows the camera every frame.
class KRVMarkupGroundOverlayInstance : public KRVMarkupInstance {
 public:
  KRVMarkupGroundOverlayInstance(const model::WrappedRectangle2D& bounds,
                                 std::shared_ptr<platform::Image> image, platform::Point anchor,
                                 double bearing, float opacity,
                                 std::shared_ptr<KRVMarkupTapItem> tapItem, uint32_t priority,
                                 uint64_t itemID, std::string name);

  void UpdateEntities(float zoom, const Camera& camera, renderer::EntityRenderer* renderer,
                      renderer::MapProxySortedRenderBin* bin, KRVMarkupBehavior* behavior) override;
  void UpdateTransform(const Camera& camera) override;
  bool NeedsUpdate(bool zoomChanged, bool textureRefresh, const Camera& camera) override;

  // The ground point of the anchor inside the bounds (y counted from the top of the image).
  static model::Point2D PointWithinRect(const model::WrappedRectangle2D& bounds,
                                        platform::Point anchor);
  // The anchor's position in pixels relative to the icon's centre, y up.
  static math::Vector2f CalculateAnchorOffset(const renderer::SpriteIcon& icon,
                                              platform::Point anchor);

  // The name the sprite carries.
  std::string spriteName() const { return "KRVMarkupGroundOverlayInstance - " + name_; }

 protected:
  ~KRVMarkupGroundOverlayInstance() override = default;

 private:
  // Bounds or image without an extent cannot be stretched over: nothing is drawn.
  bool HasExtent() const;

  const model::WrappedRectangle2D bounds_;
  const std::shared_ptr<platform::Image> image_;
  const platform::Point anchor_;
  const double bearing_;
  const float opacity_;
  const std::string name_;
};

}  // namespace krvcore::vector
