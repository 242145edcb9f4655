#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/animation/layer.h"
#include "platform/animation/shape_layer.h"
#include "uikit/shadow_metrics.h"

// A layer that casts the kits' two-part shadow of an elevation. Two sublayers carry the
// shadows, the bottom (key) one and above it the top (ambient) one; the layer's own shadow
// properties stay at their defaults. A new elevation animates both shadows to its metrics over
// the enclosing transaction's duration. While the shadow mask is on, each shadow sublayer is
// masked by an even-odd shape that hides the shadow inside the surface's shape, so a
// translucent surface never shows its own shadow through, and keeps it outside up to twice the
// largest spread (that of elevation 24).
//
// The shape is the layer's shadow path when set, else its bounds rounded by its corner radius.
// Made with create(); main thread only.
class KRVx_WKCShadowLayer : public platform::Layer {
 public:
  static std::shared_ptr<KRVx_WKCShadowLayer> create();

  // Use create(), which adds the shadow sublayers.
  KRVx_WKCShadowLayer();
  KRVx_WKCShadowLayer(const KRVx_WKCShadowLayer& other, PresentationCopy tag);
  std::shared_ptr<platform::Layer> makePresentationCopy() const override;

  // In points, 0 at first; setting it sets the metrics of the elevation.
  double elevation() const { return elevation_; }
  void setElevation(double elevation);
  // The metrics shown: both shadows animate to them from what they show now.
  const std::shared_ptr<const KRVx_WKCShadowMetrics>& metrics() const { return metrics_; }
  void setMetrics(std::shared_ptr<const KRVx_WKCShadowMetrics> metrics);

  // On at first. Turning it on builds both masks; off removes them.
  bool shadowMaskEnabled() const { return shadowMaskEnabled_; }
  void setShadowMaskEnabled(bool enabled);

  const std::shared_ptr<platform::ShapeLayer>& topShadow() const { return topShadow_; }
  const std::shared_ptr<platform::ShapeLayer>& bottomShadow() const { return bottomShadow_; }

  // The path also goes to both shadows, whose masks follow it.
  void setShadowPath(std::optional<platform::ShapePath> path) override;
  // Applied to the layer and both shadows.
  void setShadowColor(std::optional<platform::Color> color) override;
  void setShouldRasterize(bool rasterize) override;
  // A change of the bounds' size drops both shadows' paths, so that the next layout gives them
  // the shape of the new size; a moved origin keeps them.
  void setValue(const std::string& key, platform::Value value) override;
  using platform::Layer::valueForKey;

  void layoutSublayers() override;

  // The bounds rounded by the corner radius when it is above 0, else the bounds.
  platform::ShapePath defaultShadowPath() const;
  // How far the shadows of an elevation reach past the shape: the larger radius plus the larger
  // offset, along each axis.
  static platform::Size shadowSpreadForElevation(double elevation);
  // A new even-odd mask for a shadow sublayer (or a zero rectangle's for none): its bounds are
  // the sublayer's grown by twice the spread of elevation 24 on each side, its path that
  // rectangle plus the shape.
  std::shared_ptr<platform::ShapeLayer> shadowLayerMaskForLayer(
      const std::shared_ptr<platform::Layer>& layer) const;

 protected:
  // Places both shadows over the bounds, masks them and gives a path to those without one.
  void commonLayoutSublayers();

 private:
  void rebuildMasks();

  double elevation_ = 0;
  std::shared_ptr<const KRVx_WKCShadowMetrics> metrics_;
  bool shadowMaskEnabled_ = true;
  std::shared_ptr<platform::ShapeLayer> topShadow_;
  std::shared_ptr<platform::ShapeLayer> bottomShadow_;
};
