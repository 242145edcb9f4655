#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/point_2d.h"
#include "model/rectangle_2d.h"
#include "overlays/colored_polyline_geometry.h"
#include "overlays/markup_instance.h"
#include "overlays/style_span.h"
#include "platform/graphics/image.h"
#include "renderer/texture_state.h"

namespace krvcore::vector {

// Draws a public polyline: constant screen width, colours per run of segments (solid or
// gradient), optionally textured with an application image. Rebuilt at each zoom change:
// simplified to about a pixel, kept under 16-bit indices, clipped to the view while little of it
// is visible.
class ColoredPolylineInstance : public KRVMarkupInstance {
 public:
  // points: world points, at least one.
  ColoredPolylineInstance(const std::vector<model::Point2D>& points,
                          const std::vector<ColorSpan>& spans,
                          std::shared_ptr<platform::Image> image, float width, uint64_t itemID,
                          std::shared_ptr<KRVMarkupTapItem> tapItem, uint32_t priority);

  void UpdateEntities(float zoom, const Camera& camera, renderer::EntityRenderer* renderer,
                      renderer::MapProxySortedRenderBin* bin, KRVMarkupBehavior* behavior) override;
  void UpdateTransform(const Camera& camera) override;
  bool NeedsUpdate(bool zoomChanged, bool textureRefresh, const Camera& camera) override;

  const model::Point2D& origin() const { return origin_; }
  const model::Rectangle2D& bounds() const { return bounds_; }
  bool clipped() const { return clipped_; }
  float minimumTolerance() const { return minimumTolerance_; }
  // The points of the last build, relative to the origin, one vector per vertex data.
  const std::vector<std::vector<model::Point2D>>& builtPieces() const { return builtPieces_; }

  static base::reffed_ptr<renderer::TextureState> CreateTextureState(
      const std::shared_ptr<platform::Image>& image);

 protected:
  ~ColoredPolylineInstance() override = default;

 private:
  float lastZoom_ = 0;
  bool clipped_ = false;
  model::Point2D origin_;
  ColoredPolylineGeometry line_;
  std::shared_ptr<platform::Image> image_;
  base::reffed_ptr<renderer::TextureState> textureState_;
  float width_;
  model::Rectangle2D bounds_;
  float minimumTolerance_ = 0;
  std::vector<std::vector<model::Point2D>> builtPieces_;
};

}  // namespace krvcore::vector
