/*
 * Keeps a filled outline as two ordinary layer values, so they animate like any other key. The
 * outline is stored as a flat array x0, y0, x1, y1, and the fill as a four-element red, green,
 * blue, alpha array. path() and fillColor() decode these values and the setters encode them. For
 * these two keys, actionForKey returns the shape layer's implicit animation when the layer has no
 * delegate. drawInContext fills the polygon of the current outline, and roundedRect builds
 * outlines made of many short edges.
 */
#include "platform/animation/animated_shape_layer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/animation/shape_layer.h"
#include "platform/graphics/bitmap_context.h"

namespace platform {

namespace {

bool IsAnimatedShapeKey(const std::string& key) {
  return key == kAnimatedShapeLayerPathKey || key == kAnimatedShapeLayerFillColorKey;
}

}  // namespace

// Uses the presentation-copy constructor, so the copy keeps this layer's values for the animation
// system to change.
std::shared_ptr<Layer> AnimatedShapeLayer::makePresentationCopy() const {
  return std::make_shared<AnimatedShapeLayer>(*this, PresentationCopy{});
}

Value AnimatedShapeLayer::defaultValueForKey(const std::string& key) const {
  // With no path set the outline is empty; with no fill set the colour is opaque black (0, 0, 0,
  // 1).
  if (key == kAnimatedShapeLayerPathKey) return Value(Value::Array{});
  if (key == kAnimatedShapeLayerFillColorKey) {
    return Value(Value::Array{Value(0.0), Value(0.0), Value(0.0), Value(1.0)});
  }
  return Layer::defaultValueForKey(key);
}

std::shared_ptr<Animation> AnimatedShapeLayer::actionForKey(const std::string& key) {
  // With a delegate, or for any other key, the decision stays with the base Layer.
  if (!IsAnimatedShapeKey(key) || delegate()) return Layer::actionForKey(key);
  return ShapeLayer::implicitAnimation(*this, key);
}

// Flattens the corners in order: {(1, 2), (3, 4)} becomes [1, 2, 3, 4].
Value AnimatedShapeLayer::pathValue(const std::vector<Point>& corners) {
  Value::Array flat;
  flat.reserve(corners.size() * 2);
  for (const Point& p : corners) {
    flat.emplace_back(p.x);
    flat.emplace_back(p.y);
  }
  return Value(std::move(flat));
}

std::vector<Point> AnimatedShapeLayer::path() const {
  std::vector<Point> corners;
  const Value value = valueForKey(kAnimatedShapeLayerPathKey);
  const Value::Array* flat = value.asArray();
  if (!flat) return corners;
  // The bound i + 1 < size drops an unpaired last number, so [1, 2, 3] gives one corner (1, 2).
  for (size_t i = 0; i + 1 < flat->size(); i += 2) {
    corners.push_back({(*flat)[i].doubleValue(), (*flat)[i + 1].doubleValue()});
  }
  return corners;
}

void AnimatedShapeLayer::setPath(const std::vector<Point>& corners) {
  setValue(kAnimatedShapeLayerPathKey, pathValue(corners));
}

std::optional<Color> AnimatedShapeLayer::fillColor() const {
  const Value value = valueForKey(kAnimatedShapeLayerFillColorKey);
  const Value::Array* c = value.asArray();
  // Anything other than an array of exactly four values reads as no colour.
  if (!c || c->size() != 4) return std::nullopt;
  return Color{(*c)[0].doubleValue(), (*c)[1].doubleValue(), (*c)[2].doubleValue(),
               (*c)[3].doubleValue()};
}

void AnimatedShapeLayer::setFillColor(std::optional<Color> color) {
  if (!color) {
    // No colour is stored as an empty Value rather than as an array.
    setValue(kAnimatedShapeLayerFillColorKey, Value());
    return;
  }
  setValue(kAnimatedShapeLayerFillColorKey,
           Value(Value::Array{Value(color->red), Value(color->green), Value(color->blue),
                              Value(color->alpha)}));
}

void AnimatedShapeLayer::drawInContext(BitmapContext& context) const {
  const auto fill = fillColor();
  const std::vector<Point> corners = path();
  // Nothing is drawn without a colour, when alpha is not above zero (NaN included), or with fewer
  // than three corners, since those enclose no area.
  if (!fill || !(fill->alpha > 0) || corners.size() < 3) return;
  context.setFillColor(*fill);
  context.moveTo(corners[0].x, corners[0].y);
  for (size_t i = 1; i < corners.size(); ++i) context.lineTo(corners[i].x, corners[i].y);
  context.closePath();
  context.fillPath();
}

std::vector<Point> AnimatedShapeLayer::roundedRect(const Rect& rect, double radius,
                                                   int segmentsPerCorner) {
  std::vector<Point> corners;
  if (!(rect.size.width > 0) || !(rect.size.height > 0)) return corners;
  // The radius is kept between 0 and half the shorter side: a 4 by 10 rectangle with radius 9 gets
  // r = 2.
  const double r = std::clamp(radius, 0.0, std::min(rect.size.width, rect.size.height) / 2);
  // Fewer than one segment is raised to one, so each corner still contributes its two end points.
  const int steps = std::max(1, segmentsPerCorner);
  const double x0 = rect.origin.x, y0 = rect.origin.y;
  const double x1 = x0 + rect.size.width, y1 = y0 + rect.size.height;
  // Corner centres clockwise on the screen (y down) from the top right, each arc turning a
  // quarter from its start angle.
  const struct {
    double cx, cy, start;
  } arcs[] = {{x1 - r, y0 + r, -std::numbers::pi / 2},
              {x1 - r, y1 - r, 0},
              {x0 + r, y1 - r, std::numbers::pi / 2},
              {x0 + r, y0 + r, std::numbers::pi}};
  for (const auto& arc : arcs) {
    // The loop runs to steps inclusive, giving steps + 1 points per arc, so 8 segments make 4 × 9
    // = 36 points. The straight sides are the edges between one arc's last point and the next
    // arc's first.
    for (int i = 0; i <= steps; ++i) {
      const double angle = arc.start + std::numbers::pi / 2 * i / steps;
      corners.push_back({arc.cx + r * std::cos(angle), arc.cy + r * std::sin(angle)});
    }
  }
  return corners;
}

}  // namespace platform
