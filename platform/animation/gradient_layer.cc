/*
 * Keeps a gradient's colours, locations and start and end points as Value arrays under layer keys,
 * so they are read through valueForKey and written through setValue like any other animatable key.
 * The typed accessors convert between colours or points and those arrays and pass over malformed
 * entries instead of failing. colorAt reads both lists back and blends linearly between the two
 * stops around a position, spreading the stops evenly when the locations do not match the colours
 * one to one.
 */
#include "platform/animation/gradient_layer.h"

#include <algorithm>

namespace platform {

namespace {

// A point is stored as the two-number array [x, y], the form GradientValuePoint reads back.
Value GradientPointValue(const Point& p) { return Value(Value::Array{Value(p.x), Value(p.y)}); }

Point GradientValuePoint(const Value& value) {
  const Value::Array* array = value.asArray();
  // A value that is not an array, or has fewer than two elements, reads as a value-initialized
  // Point rather than raising.
  if (!array || array->size() < 2) return {};
  return {(*array)[0].doubleValue(), (*array)[1].doubleValue()};
}

// Straight per-component blend, alpha included, with no clamping of t: halfway between {1,0,0,1}
// and {0,0,1,1} gives {0.5,0,0.5,1}.
Color Mix(const Color& a, const Color& b, double t) {
  return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
          a.blue + (b.blue - a.blue) * t, a.alpha + (b.alpha - a.alpha) * t};
}

}  // namespace

// Building through the PresentationCopy constructor keeps the copy a GradientLayer, so its typed
// accessors still work on the presented values.
std::shared_ptr<Layer> GradientLayer::makePresentationCopy() const {
  return std::make_shared<GradientLayer>(*this, PresentationCopy{});
}

// Start and end default to top centre (0.5, 0) and bottom centre (0.5, 1); colours and locations
// default to empty arrays; every other key falls back to Layer.
Value GradientLayer::defaultValueForKey(const std::string& key) const {
  if (key == kGradientLayerStartPointKey) return GradientPointValue({0.5, 0});
  if (key == kGradientLayerEndPointKey) return GradientPointValue({0.5, 1});
  if (key == kGradientLayerColorsKey || key == kGradientLayerLocationsKey) {
    return Value(Value::Array{});
  }
  return Layer::defaultValueForKey(key);
}

std::vector<Color> GradientLayer::colors() const {
  std::vector<Color> colors;
  const Value value = valueForKey(kGradientLayerColorsKey);
  if (const Value::Array* array = value.asArray()) {
    for (const Value& entry : *array) {
      const Value::Array* c = entry.asArray();
      // Entries that are not arrays of at least four components are skipped, so the result can
      // hold fewer colours than the stored array, and that smaller count is what colorAt compares
      // with the locations.
      if (!c || c->size() < 4) continue;
      colors.push_back({(*c)[0].doubleValue(), (*c)[1].doubleValue(), (*c)[2].doubleValue(),
                        (*c)[3].doubleValue()});
    }
  }
  return colors;
}

void GradientLayer::setColors(const std::vector<Color>& colors) {
  Value::Array array;
  for (const Color& c : colors) {
    array.push_back(
        Value(Value::Array{Value(c.red), Value(c.green), Value(c.blue), Value(c.alpha)}));
  }
  // Stored through setValue, so a colour change can start an implicit animation like any other
  // key.
  setValue(kGradientLayerColorsKey, Value(std::move(array)));
}

std::vector<double> GradientLayer::locations() const {
  std::vector<double> locations;
  const Value value = valueForKey(kGradientLayerLocationsKey);
  if (const Value::Array* array = value.asArray()) {
    // Every entry is kept, so the count matches the stored array.
    for (const Value& entry : *array) locations.push_back(entry.doubleValue());
  }
  return locations;
}

void GradientLayer::setLocations(const std::vector<double>& locations) {
  Value::Array array(locations.begin(), locations.end());
  setValue(kGradientLayerLocationsKey, Value(std::move(array)));
}

Point GradientLayer::startPoint() const {
  return GradientValuePoint(valueForKey(kGradientLayerStartPointKey));
}
void GradientLayer::setStartPoint(const Point& p) {
  setValue(kGradientLayerStartPointKey, GradientPointValue(p));
}
Point GradientLayer::endPoint() const {
  return GradientValuePoint(valueForKey(kGradientLayerEndPointKey));
}
void GradientLayer::setEndPoint(const Point& p) {
  setValue(kGradientLayerEndPointKey, GradientPointValue(p));
}

Color GradientLayer::colorAt(double position) const {
  const std::vector<Color> stops = colors();
  if (stops.empty()) return {0, 0, 0, 0};
  if (stops.size() == 1) return stops[0];
  std::vector<double> at = locations();
  // Locations count only when there is one per colour; otherwise the stops are spread evenly.
  if (at.size() != stops.size()) {
    // Even spread over 0..1: three stops get locations {0, 0.5, 1}.
    at.clear();
    for (size_t i = 0; i < stops.size(); ++i)
      at.push_back(static_cast<double>(i) / (stops.size() - 1));
  }
  // Locations {0.2, 0.4, 1} and position 0.1 give the first colour unchanged.
  if (position <= at.front()) return stops.front();
  for (size_t i = 1; i < stops.size(); ++i) {
    // The first location at or past the position picks the pair: with {0.2, 0.4, 1} and 0.3, i is
    // 1, span 0.2 and t (0.3 − 0.2) / 0.2 = 0.5.
    if (position <= at[i]) {
      const double span = at[i] - at[i - 1];
      // A span that is not positive, as with two equal locations, gives the later colour, a hard
      // edge, instead of dividing by zero.
      return span > 0 ? Mix(stops[i - 1], stops[i], (position - at[i - 1]) / span) : stops[i];
    }
  }
  // Past the last location the last colour holds.
  return stops.back();
}

}  // namespace platform
