#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation/layer.h"
#include "platform/graphics/geometry.h"

namespace platform {

inline constexpr const char kAnimatedShapeLayerPathKey[] = "path";
inline constexpr const char kAnimatedShapeLayerFillColorKey[] = "fillColor";

// A layer that fills a closed outline (the corners of a polygon, curves given as many short
// edges) with the non-zero rule. The outline is an ordinary animatable key, stored as the flat
// list x0, y0, x1, y1, ...: an animation between two outlines of the same number of corners
// moves each corner along a straight line, so a rounded rectangle animates into another rounded
// rectangle of the same radius; outlines of different counts switch half-way. Opaque black
// fill by default, like a mask that shows what lies inside the outline.
class AnimatedShapeLayer : public Layer {
 public:
  static std::shared_ptr<AnimatedShapeLayer> create() {
    return std::make_shared<AnimatedShapeLayer>();
  }

  AnimatedShapeLayer() = default;
  AnimatedShapeLayer(const AnimatedShapeLayer& other, PresentationCopy tag) : Layer(other, tag) {}
  std::shared_ptr<Layer> makePresentationCopy() const override;

  Value defaultValueForKey(const std::string& key) const override;
  std::shared_ptr<Animation> actionForKey(const std::string& key) override;
  void drawInContext(BitmapContext& context) const override;

  std::vector<Point> path() const;
  void setPath(const std::vector<Point>& corners);
  std::optional<Color> fillColor() const;
  void setFillColor(std::optional<Color> color);

  // The outline value of corners, for the from and to values of an animation of the path.
  static Value pathValue(const std::vector<Point>& corners);
  // The outline of a rectangle with rounded corners, clockwise on the screen from the top
  // edge; each corner is a quarter circle of `segmentsPerCorner` edges (the radius is cut to
  // half the shorter side). Empty for an empty rectangle.
  static std::vector<Point> roundedRect(const Rect& rect, double radius,
                                        int segmentsPerCorner = 8);
};

}  // namespace platform
