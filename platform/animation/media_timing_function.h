#pragma once

#include <memory>
#include <string>

namespace platform {

// Names of the standard timing curves.
inline constexpr const char kMediaTimingFunctionLinear[] = "linear";
inline constexpr const char kMediaTimingFunctionEaseIn[] = "easeIn";
inline constexpr const char kMediaTimingFunctionEaseOut[] = "easeOut";
inline constexpr const char kMediaTimingFunctionEaseInEaseOut[] = "easeInEaseOut";
inline constexpr const char kMediaTimingFunctionDefault[] = "default";

// The pacing of an animation: a cubic Bézier curve from (0, 0) to (1, 1) whose two inner control
// points are given, mapping elapsed fraction (x) to progress (y). Immutable, so one instance can
// be shared by any number of animations.
class MediaTimingFunction {
 public:
  // One of the named curves above; raises "NSInvalidArgumentException" for another name.
  static std::shared_ptr<const MediaTimingFunction> named(const std::string& name);
  // A custom curve. The x coordinates must lie in [0, 1] (so that the curve is a function of
  // time); raises "NSInvalidArgumentException" otherwise or for a non-finite value.
  static std::shared_ptr<const MediaTimingFunction> withControlPoints(double c1x, double c1y,
                                                                      double c2x, double c2y);

  MediaTimingFunction(double c1x, double c1y, double c2x, double c2y);

  // Progress at the elapsed fraction; the fraction is clamped to [0, 1].
  double evaluate(double fraction) const;

  // Control point 1 or 2 (index 0 is the start (0, 0), index 3 the end (1, 1)).
  double controlPointX(int index) const;
  double controlPointY(int index) const;

  bool operator==(const MediaTimingFunction& other) const;

 private:
  double sampleX(double t) const;
  double sampleY(double t) const;
  double sampleDerivativeX(double t) const;

  double c1x_, c1y_, c2x_, c2y_;
};

// Equal when both are absent or both describe the same curve.
bool AreEqualTimingFunctions(const std::shared_ptr<const MediaTimingFunction>& a,
                             const std::shared_ptr<const MediaTimingFunction>& b);

}  // namespace platform
