#include "platform/animation/shape_layer.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/transaction.h"
#include "platform/graphics/bitmap_context.h"

namespace platform {
namespace {

double SweepOf(const ShapePath::Segment& s) {
  double sweep = s.clockwise ? s.endAngle - s.startAngle : s.startAngle - s.endAngle;
  if (sweep < 0) sweep += 2 * M_PI * std::ceil(-sweep / (2 * M_PI));
  return sweep;
}

double LengthOf(const ShapePath::Segment& s) {
  if (s.arc) return s.radius * SweepOf(s);
  return std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
}

Point ArcPoint(const ShapePath::Segment& s, double angle) {
  return {s.center.x + s.radius * std::cos(angle), s.center.y + s.radius * std::sin(angle)};
}

std::optional<Color> ColorOf(const Value& value) {
  const Value::Array* array = value.asArray();
  if (!array || array->size() != 4) return std::nullopt;
  return Color{(*array)[0].doubleValue(), (*array)[1].doubleValue(), (*array)[2].doubleValue(),
               (*array)[3].doubleValue()};
}

Value ColorValue(const std::optional<Color>& color) {
  if (!color) return Value();
  return Value(Value::Array{Value(color->red), Value(color->green), Value(color->blue),
                            Value(color->alpha)});
}

bool IsShapeKey(const std::string& key) {
  return key == kShapeLayerStrokeStartKey || key == kShapeLayerStrokeEndKey ||
         key == kShapeLayerLineWidthKey || key == kShapeLayerStrokeColorKey ||
         key == kShapeLayerFillColorKey;
}

}  // namespace

void ShapePath::moveTo(const Point& point) { current_ = point; }

void ShapePath::lineTo(const Point& point) {
  if (current_) {
    Segment line;
    line.from = *current_;
    line.to = point;
    segments_.push_back(line);
  }
  current_ = point;
}

void ShapePath::addArc(const Point& center, double radius, double startAngle, double endAngle,
                       bool clockwise) {
  Segment arc;
  arc.arc = true;
  arc.center = center;
  arc.radius = radius;
  arc.startAngle = startAngle;
  arc.endAngle = endAngle;
  arc.clockwise = clockwise;
  const Point start = ArcPoint(arc, startAngle);
  if (current_ && (current_->x != start.x || current_->y != start.y)) lineTo(start);
  segments_.push_back(arc);
  current_ = ArcPoint(arc, endAngle);
}

double ShapePath::length() const {
  double total = 0;
  for (const Segment& s : segments_) total += LengthOf(s);
  return total;
}

ShapePath ShapePath::trimmed(double from, double to) const {
  ShapePath part;
  double at = 0;
  for (const Segment& s : segments_) {
    const double length = LengthOf(s);
    const double a = std::max(from, at), b = std::min(to, at + length);
    if (b > a && length > 0) {
      const double t0 = (a - at) / length, t1 = (b - at) / length;
      Segment piece = s;
      if (s.arc) {
        const double sweep = SweepOf(s) * (s.clockwise ? 1 : -1);
        piece.startAngle = s.startAngle + sweep * t0;
        piece.endAngle = s.startAngle + sweep * t1;
      } else {
        piece.from = {s.from.x + (s.to.x - s.from.x) * t0, s.from.y + (s.to.y - s.from.y) * t0};
        piece.to = {s.from.x + (s.to.x - s.from.x) * t1, s.from.y + (s.to.y - s.from.y) * t1};
      }
      part.segments_.push_back(piece);
    }
    at += length;
  }
  return part;
}

ShapeLayer::ShapeLayer(const ShapeLayer& other, PresentationCopy copy)
    : Layer(other, copy), path_(other.path_) {}

std::shared_ptr<Layer> ShapeLayer::makePresentationCopy() const {
  return std::make_shared<ShapeLayer>(*this, PresentationCopy{});
}

Value ShapeLayer::defaultValueForKey(const std::string& key) const {
  if (key == kShapeLayerStrokeStartKey) return Value(0.0);
  if (key == kShapeLayerStrokeEndKey || key == kShapeLayerLineWidthKey) return Value(1.0);
  if (key == kShapeLayerStrokeColorKey) return ColorValue(Color{0, 0, 0, 1});
  return Layer::defaultValueForKey(key);
}

std::shared_ptr<Animation> ShapeLayer::actionForKey(const std::string& key) {
  if (!IsShapeKey(key) || delegate()) return Layer::actionForKey(key);
  return implicitAnimation(*this, key);
}

std::shared_ptr<Animation> ShapeLayer::implicitAnimation(Layer& layer, const std::string& key) {
  auto animation = BasicAnimation::withKeyPath(key);
  animation->setFromValue(layer.presentationLayer()->valueForKey(key));
  animation->setDuration(Transaction::animationDuration());
  animation->setTimingFunction(Transaction::animationTimingFunction());
  return animation;
}

double ShapeLayer::strokeStart() const { return valueForKey(kShapeLayerStrokeStartKey).doubleValue(); }
void ShapeLayer::setStrokeStart(double value) { setValue(kShapeLayerStrokeStartKey, Value(value)); }
double ShapeLayer::strokeEnd() const { return valueForKey(kShapeLayerStrokeEndKey).doubleValue(); }
void ShapeLayer::setStrokeEnd(double value) { setValue(kShapeLayerStrokeEndKey, Value(value)); }
double ShapeLayer::lineWidth() const { return valueForKey(kShapeLayerLineWidthKey).doubleValue(); }
void ShapeLayer::setLineWidth(double width) { setValue(kShapeLayerLineWidthKey, Value(width)); }
std::optional<Color> ShapeLayer::strokeColor() const {
  return ColorOf(valueForKey(kShapeLayerStrokeColorKey));
}
void ShapeLayer::setStrokeColor(std::optional<Color> color) {
  setValue(kShapeLayerStrokeColorKey, ColorValue(color));
}
std::optional<Color> ShapeLayer::fillColor() const {
  return ColorOf(valueForKey(kShapeLayerFillColorKey));
}
void ShapeLayer::setFillColor(std::optional<Color> color) {
  setValue(kShapeLayerFillColorKey, ColorValue(color));
}

void ShapeLayer::drawInContext(BitmapContext& context) const {
  auto trace = [&](const ShapePath& path) {
    for (const ShapePath::Segment& s : path.segments()) {
      if (s.arc) {
        context.addArc(s.center, s.radius, s.startAngle, s.endAngle, s.clockwise);
      } else {
        context.moveTo(s.from.x, s.from.y);
        context.lineTo(s.to.x, s.to.y);
      }
    }
  };
  if (auto fill = fillColor(); fill && fill->alpha > 0 && !path_.isEmpty()) {
    context.setFillColor(*fill);
    trace(path_);
    context.fillPath();
  }
  const auto stroke = strokeColor();
  const double width = lineWidth();
  const double length = path_.length();
  const double start = std::clamp(strokeStart(), 0.0, 1.0) * length;
  const double end = std::clamp(strokeEnd(), 0.0, 1.0) * length;
  if (!stroke || !(width > 0) || !(end > start)) return;
  context.setStrokeColor(*stroke);
  context.setLineWidth(width);
  trace(path_.trimmed(start, end));
  context.strokePath();
}

}  // namespace platform
