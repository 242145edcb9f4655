#pragma once

#include <memory>
#include <vector>

#include "platform/animation/layer.h"

namespace platform {

inline constexpr const char kGradientLayerColorsKey[] = "colors";
inline constexpr const char kGradientLayerLocationsKey[] = "locations";
inline constexpr const char kGradientLayerStartPointKey[] = "startPoint";
inline constexpr const char kGradientLayerEndPointKey[] = "endPoint";

// A layer filled with an axial gradient between colours at locations along the line from the
// start point to the end point (in the unit square of the bounds; by default top centre to
// bottom centre). Colours, locations and points are ordinary animatable keys.
class GradientLayer : public Layer {
 public:
  static std::shared_ptr<GradientLayer> create() { return std::make_shared<GradientLayer>(); }

  GradientLayer() = default;
  GradientLayer(const GradientLayer& other, PresentationCopy tag) : Layer(other, tag) {}
  std::shared_ptr<Layer> makePresentationCopy() const override;
  Value defaultValueForKey(const std::string& key) const override;

  std::vector<Color> colors() const;
  void setColors(const std::vector<Color>& colors);
  // Empty: the colours are spread evenly from 0 to 1.
  std::vector<double> locations() const;
  void setLocations(const std::vector<double>& locations);
  Point startPoint() const;
  void setStartPoint(const Point& point);
  Point endPoint() const;
  void setEndPoint(const Point& point);

  // The colour at a position along the gradient line (0 at the start point, 1 at the end),
  // interpolated in straight (unpremultiplied) components; before the first stop the first
  // colour, after the last the last. Transparent black without colours.
  Color colorAt(double position) const;
};

}  // namespace platform
