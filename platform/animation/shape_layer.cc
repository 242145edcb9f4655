/*
 * A layer that fills a path and strokes the part of it between two fractions of its length. Every
 * setting except the path is a keyed value of the layer, so it can animate. Colours go through
 * ColorValue and come back through ColorOf, and the fill rule is stored as one of two strings.
 * Without a delegate, actionForKey answers the shape's own keys with an implicit BasicAnimation
 * from the presented value. Presentation copies carry the path explicitly.
 */
#include "platform/animation/shape_layer.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/color_value.h"
#include "platform/animation/transaction.h"
#include "platform/graphics/bitmap_context.h"

namespace platform {
namespace {

// Any value other than an array of exactly four elements reads back as no colour.
std::optional<Color> ColorOf(const Value& value) {
  const Value::Array* array = value.asArray();
  if (!array || array->size() != 4) return std::nullopt;
  return Color{(*array)[0].doubleValue(), (*array)[1].doubleValue(), (*array)[2].doubleValue(),
               (*array)[3].doubleValue()};
}

// The fill rule is keyed but missing from this list, so a change to it takes Layer's action rather
// than an implicit animation.
bool IsShapeLayerKey(const std::string& key) {
  return key == kShapeLayerStrokeStartKey || key == kShapeLayerStrokeEndKey ||
         key == kShapeLayerLineWidthKey || key == kShapeLayerStrokeColorKey ||
         key == kShapeLayerFillColorKey;
}

}  // namespace

// The path is not stored under a key, so it has to be copied alongside the keyed values.
ShapeLayer::ShapeLayer(const ShapeLayer& other, PresentationCopy copy)
    : Layer(other, copy), path_(other.path_) {}

std::shared_ptr<Layer> ShapeLayer::makePresentationCopy() const {
  return std::make_shared<ShapeLayer>(*this, PresentationCopy{});
}

// The fill colour has no entry here and so takes Layer's default.
Value ShapeLayer::defaultValueForKey(const std::string& key) const {
  if (key == kShapeLayerStrokeStartKey) return Value(0.0);
  if (key == kShapeLayerStrokeEndKey || key == kShapeLayerLineWidthKey) return Value(1.0);
  if (key == kShapeLayerStrokeColorKey) return ColorValue(Color{0, 0, 0, 1});
  if (key == kShapeLayerFillRuleKey) return Value(kShapeLayerFillRuleNonZero);
  return Layer::defaultValueForKey(key);
}

std::shared_ptr<Animation> ShapeLayer::actionForKey(const std::string& key) {
  // With a delegate set, even the shape's own keys go to Layer::actionForKey.
  if (!IsShapeLayerKey(key) || delegate()) return Layer::actionForKey(key);
  return implicitAnimation(*this, key);
}

// The animation starts from the presentation layer's current value, so a change made mid-animation
// continues from what is shown. Only the from value is set here.
std::shared_ptr<Animation> ShapeLayer::implicitAnimation(Layer& layer, const std::string& key) {
  auto animation = BasicAnimation::withKeyPath(key);
  animation->setFromValue(layer.presentationLayer()->valueForKey(key));
  animation->setDuration(Transaction::animationDuration());
  animation->setTimingFunction(Transaction::animationTimingFunction());
  return animation;
}

double ShapeLayer::strokeStart() const {
  return valueForKey(kShapeLayerStrokeStartKey).doubleValue();
}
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

// Any stored string other than the even-odd one, the default included, reads as non-zero.
FillRule ShapeLayer::fillRule() const {
  return valueForKey(kShapeLayerFillRuleKey).stringValue() == kShapeLayerFillRuleEvenOdd
             ? FillRule::EvenOdd
             : FillRule::NonZero;
}
void ShapeLayer::setFillRule(FillRule rule) {
  setValue(kShapeLayerFillRuleKey, Value(rule == FillRule::EvenOdd ? kShapeLayerFillRuleEvenOdd
                                                                   : kShapeLayerFillRuleNonZero));
}

// Draws only when the path is non-empty and has a visible fill or a stroke of positive width.
// strokeStart and strokeEnd are not consulted here.
bool ShapeLayer::drawsInContext() const {
  if (path_.isEmpty()) return false;
  const auto fill = fillColor();
  const auto stroke = strokeColor();
  return (fill && fill->alpha > 0) || (stroke && lineWidth() > 0);
}

void ShapeLayer::drawInContext(BitmapContext& context) const {
  // The fill is drawn before the stroke, so the stroke lies on top of it.
  if (auto fill = fillColor(); fill && fill->alpha > 0 && !path_.isEmpty()) {
    context.setFillColor(*fill);
    path_.addTo(context);
    context.fillPath(fillRule());
  }
  const auto stroke = strokeColor();
  const double width = lineWidth();
  const double length = path_.length();
  // Both fractions are clamped and then scaled by the path length: a length of 200 with
  // strokeStart 0.25 and strokeEnd 1.5 strokes from 50 to 200.
  const double start = std::clamp(strokeStart(), 0.0, 1.0) * length;
  const double end = std::clamp(strokeEnd(), 0.0, 1.0) * length;
  // !(width > 0) also rejects a NaN width, and end ≤ start (always so for a zero-length path)
  // skips the stroke.
  if (!stroke || !(width > 0) || !(end > start)) return;
  context.setStrokeColor(*stroke);
  context.setLineWidth(width);
  path_.trimmed(start, end).addTo(context);
  context.strokePath();
}

}  // namespace platform
