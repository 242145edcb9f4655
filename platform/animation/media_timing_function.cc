/*
 * Maps an animation's elapsed fraction to its progress through a cubic Bézier from (0, 0) to (1,
 * 1) whose two inner points each instance stores. named hands back one shared immutable instance
 * per known name, and withControlPoints checks the points before it builds a new curve. evaluate
 * first solves the x polynomial for the curve parameter t, with Newton steps and then bisection,
 * and then reads y at that t. Equality compares the four stored coordinates, and
 * AreEqualTimingFunctions extends that to shared pointers that may be null.
 */
#include "platform/animation/media_timing_function.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/exception.h"

namespace platform {

// The function-local statics are built once, on the first call, so every lookup of the same name
// returns the same pointer; any other name throws.
std::shared_ptr<const MediaTimingFunction> MediaTimingFunction::named(const std::string& name) {
  // The usual control points of the named curves, shared by every animation that asks.
  static const auto linear = std::make_shared<const MediaTimingFunction>(0, 0, 1, 1);
  static const auto easeIn = std::make_shared<const MediaTimingFunction>(0.42, 0, 1, 1);
  static const auto easeOut = std::make_shared<const MediaTimingFunction>(0, 0, 0.58, 1);
  static const auto easeInOut = std::make_shared<const MediaTimingFunction>(0.42, 0, 0.58, 1);
  static const auto standard = std::make_shared<const MediaTimingFunction>(0.25, 0.1, 0.25, 1);
  if (name == kMediaTimingFunctionLinear) return linear;
  if (name == kMediaTimingFunctionEaseIn) return easeIn;
  if (name == kMediaTimingFunctionEaseOut) return easeOut;
  if (name == kMediaTimingFunctionEaseInEaseOut) return easeInOut;
  if (name == kMediaTimingFunctionDefault) return standard;
  throw Exception(kInvalidArgumentException, "unknown timing function name \"" + name + "\"");
}

std::shared_ptr<const MediaTimingFunction> MediaTimingFunction::withControlPoints(double c1x,
                                                                                  double c1y,
                                                                                  double c2x,
                                                                                  double c2y) {
  // Finiteness is checked first because every comparison with NaN is false, so a NaN x would
  // otherwise pass the range test below.
  for (double v : {c1x, c1y, c2x, c2y}) {
    if (!std::isfinite(v)) {
      throw Exception(kInvalidArgumentException, "timing function control point is not finite");
    }
  }
  // Only x is bounded; y may leave [0, 1], so a curve can dip below 0 or overshoot 1, as the (0.5,
  // −0.5, 0.5, 1.5) curve in the tests does.
  if (c1x < 0 || c1x > 1 || c2x < 0 || c2x > 1) {
    throw Exception(kInvalidArgumentException, "timing function x must lie in [0, 1]");
  }
  return std::make_shared<const MediaTimingFunction>(c1x, c1y, c2x, c2y);
}

// Nothing is checked here; only withControlPoints validates its points.
MediaTimingFunction::MediaTimingFunction(double c1x, double c1y, double c2x, double c2y)
    : c1x_(c1x), c1y_(c1y), c2x_(c2x), c2y_(c2y) {}

// Bernstein form of a 1-D cubic from 0 to 1 with inner points a and b.
static double Cubic(double a, double b, double t) {
  const double u = 1 - t;
  // Worked example: a = 0.42, b = 1, t = 0.5 gives 0.1575 + 0.375 + 0.125 = 0.6575.
  return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

double MediaTimingFunction::sampleX(double t) const { return Cubic(c1x_, c2x_, t); }
double MediaTimingFunction::sampleY(double t) const { return Cubic(c1y_, c2y_, t); }

double MediaTimingFunction::sampleDerivativeX(double t) const {
  const double u = 1 - t;
  // This is the derivative of Cubic in t, taken over the control differences c1x − 0, c2x − c1x
  // and 1 − c2x.
  return 3 * u * u * c1x_ + 6 * u * t * (c2x_ - c1x_) + 3 * t * t * (1 - c2x_);
}

double MediaTimingFunction::evaluate(double fraction) const {
  const double x = std::clamp(fraction, 0.0, 1.0);
  // The ends return exactly, with no solving, so a fraction of −3 clamps to 0 and comes back as
  // exactly 0.
  if (x == 0 || x == 1) return x;
  // Find the curve parameter whose x is the fraction: Newton's method converges in a few steps
  // for the usual curves; bisection takes over where the slope is too flat to trust.
  double t = x;
  // Newton's method gets at most eight steps. Each step returns as soon as |x(t) − x| < 1e-9, and
  // a slope under 1e-6 stops the loop. When Newton stops or runs out of steps, bisection below
  // restarts from t = x and ignores the Newton result.
  for (int i = 0; i < 8; ++i) {
    const double error = sampleX(t) - x;
    if (std::fabs(error) < 1e-9) return sampleY(t);
    const double slope = sampleDerivativeX(t);
    if (std::fabs(slope) < 1e-6) break;
    // Clamping keeps t in [0, 1], the only range on which the curve is defined.
    t = std::clamp(t - error / slope, 0.0, 1.0);
  }
  // lo holds parameters whose x lies below the target and hi those at or above it. The first probe
  // is t = x rather than the midpoint. The loop ends after 64 halvings, once the bracket is
  // narrower than 1e-12, or on a sample within 1e-9.
  double lo = 0, hi = 1;
  t = x;
  for (int i = 0; i < 64 && hi - lo > 1e-12; ++i) {
    const double value = sampleX(t);
    if (std::fabs(value - x) < 1e-9) break;
    (value < x ? lo : hi) = t;
    t = (lo + hi) / 2;
  }
  // When the loop ends by count or width, t is the last midpoint, which has not been sampled.
  return sampleY(t);
}

// Index 0 and every other index outside 1 to 3, negative ones included, give the start coordinate
// 0.
double MediaTimingFunction::controlPointX(int index) const {
  switch (index) {
    case 1:
      return c1x_;
    case 2:
      return c2x_;
    case 3:
      return 1;
    default:
      return 0;
  }
}

double MediaTimingFunction::controlPointY(int index) const {
  switch (index) {
    case 1:
      return c1y_;
    case 2:
      return c2y_;
    case 3:
      return 1;
    default:
      return 0;
  }
}

// The comparison is exact: a custom (0.42, 0, 1, 1) equals the named easeIn, but points that
// differ in the last bit do not.
bool MediaTimingFunction::operator==(const MediaTimingFunction& other) const {
  return c1x_ == other.c1x_ && c1y_ == other.c1y_ && c2x_ == other.c2x_ && c2y_ == other.c2y_;
}

bool AreEqualTimingFunctions(const std::shared_ptr<const MediaTimingFunction>& a,
                             const std::shared_ptr<const MediaTimingFunction>& b) {
  // Two nulls are equal and one null is not; two non-null pointers compare their curves by value,
  // not by identity.
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace platform
