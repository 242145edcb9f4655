/*
 * Runs keyframe animations in the paced and cubic paced modes on a one-second duration and samples
 * the "p" key path through a map-backed target, so that time equals the fraction of the path. The
 * tests check that straight pacing covers equal distances in equal times regardless of key times
 * and timing functions, and that the cubic path keeps an even speed, passes through the middle
 * value and swings below the straight line. They also cover the stepping fallback for values with
 * no length.
 */
#include "platform/animation/keyframe_pacing.h"

#include <doctest/doctest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/animation/animation.h"

namespace keyframe_pacing_test {

using platform::KeyframeAnimation;
using platform::KeyframeCalculation;
using platform::Value;

// Records whatever apply writes, by key path; a key never written reads as an empty Value.
class Target : public platform::AnimationTarget {
 public:
  Value animatedValue(const std::string& keyPath) const override {
    auto it = values.find(keyPath);
    return it == values.end() ? Value() : it->second;
  }
  void setAnimatedValue(const std::string& keyPath, Value value) override {
    values[keyPath] = std::move(value);
  }
  std::map<std::string, Value> values;
};

Value PointValue(double x, double y) { return Value(Value::Array{Value(x), Value(y)}); }

struct XY {
  double x, y;
};

// A new Target for each call, so every sample is independent of the ones before it.
XY At(const KeyframeAnimation& animation, double time) {
  Target target;
  animation.apply(time, target);
  const Value& v = target.values["p"];
  return {v.at(0).doubleValue(), v.at(1).doubleValue()};
}

// A duration of 1 makes the time passed to At the fraction of the animation.
std::shared_ptr<KeyframeAnimation> Path(KeyframeCalculation mode, std::vector<Value> values) {
  auto animation = KeyframeAnimation::withKeyPath("p");
  animation->setValues(std::move(values));
  animation->setDuration(1);
  animation->setCalculationMode(mode);
  return animation;
}

TEST_CASE("Paced keyframes move at an even speed and ignore key times") {
  // Two legs of 100 and 300 points: a quarter of the time covers the first leg.
  auto paced = Path(KeyframeCalculation::kPaced,
                    {PointValue(0, 0), PointValue(100, 0), PointValue(100, 300)});
  // Key times {0, 0.9, 1} and an ease-in curve would both change the timing if they were honoured;
  // the rows below expect pacing by length alone.
  paced->setKeyTimes({0, 0.9, 1});
  paced->setTimingFunctions(
      {platform::MediaTimingFunction::named(platform::kMediaTimingFunctionEaseIn)});
  const struct {
    double time, x, y;
  } rows[] = {{0, 0, 0}, {0.125, 50, 0}, {0.25, 100, 0}, {0.625, 100, 150}, {1, 100, 300}};
  for (const auto& row : rows) {
    CAPTURE(row.time);
    const XY p = At(*paced, row.time);
    CHECK(p.x == doctest::Approx(row.x));
    CHECK(p.y == doctest::Approx(row.y));
  }
}

TEST_CASE("Cubic paced keyframes run a smooth path through every value at an even speed") {
  auto cubic = Path(KeyframeCalculation::kCubicPaced,
                    {PointValue(0, 0), PointValue(100, 0), PointValue(100, 100)});
  const XY start = At(*cubic, 0), end = At(*cubic, 1);
  CHECK(start.x == doctest::Approx(0));
  CHECK(end.y == doctest::Approx(100));
  // Equal times cover equal stretches of the curve.
  double shortest = INFINITY, longest = 0, closest = INFINITY, lowest = 0;
  XY previous = start;
  for (int k = 1; k <= 100; ++k) {
    const XY p = At(*cubic, k / 100.0);
    const double step = std::hypot(p.x - previous.x, p.y - previous.y);
    shortest = std::min(shortest, step);
    longest = std::max(longest, step);
    closest = std::min(closest, std::hypot(p.x - 100, p.y));
    lowest = std::min(lowest, p.y);
    previous = p;
  }
  // Over 100 equal time steps, no step is more than 5% longer than the shortest.
  CHECK(longest / shortest < 1.05);
  // The path passes through the middle value and rounds the corner: before it, it dips below
  // the straight line, which straight pacing never does.
  CHECK(closest < 1.5);
  // On the first segment the end tangent is ((100, 100) − (0, 0)) / 2 = (50, 50), so y is (u³ −
  // u²) · 50, which reaches about −7.4 at u = 2/3.
  CHECK(lowest < -3);
  // The straight paced path is 200 long, so time 0.25 is 50 along the flat first leg, where y
  // stays 0.
  CHECK(At(*Path(KeyframeCalculation::kPaced,
                 {PointValue(0, 0), PointValue(100, 0), PointValue(100, 100)}),
           0.25)
            .y == doctest::Approx(0));
}

TEST_CASE("Paced keyframes without a length step through their values") {
  // Identical points give a length of 0, so the path steps through the values, and each step shows
  // the same point.
  SUBCASE("equal values hold") {
    auto still = Path(KeyframeCalculation::kCubicPaced,
                      {PointValue(5, 6), PointValue(5, 6), PointValue(5, 6)});
    CHECK(At(*still, 0.5).x == doctest::Approx(5));
    CHECK(At(*still, 1).y == doctest::Approx(6));
  }
  SUBCASE("values that are not numbers of one shape take even shares") {
    const std::vector<Value> values = {Value("a"), Value("b"), Value("c")};
    const platform::PacedKeyframePath path(values, true);
    // Strings do not flatten to numbers, so the path has no points and no length.
    CHECK(path.length() == 0);
    // Even shares of three values: 0.2 × 3 = 0.6 gives index 0, 0.5 × 3 = 1.5 gives index 1, and 1
    // × 3 = 3 is held to the last index, 2.
    CHECK(path.valueAt(0.2) == Value("a"));
    CHECK(path.valueAt(0.5) == Value("b"));
    CHECK(path.valueAt(1) == Value("c"));
    const std::vector<Value> mixed = {PointValue(0, 0), Value(3)};
    // Two coordinates against one is a shape mismatch, so there is no length, and 0.9 × 2 = 1.8
    // gives index 1.
    CHECK(platform::PacedKeyframePath(mixed, false).valueAt(0.9) == Value(3));
  }
}

}  // namespace keyframe_pacing_test
