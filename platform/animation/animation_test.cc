/*
 * Each test applies an animation to a map-backed target seeded with the value beneath it under "k"
 * (100 unless given), then reads the written value back at chosen local times. The cases cover
 * filling a basic animation's missing ends, additive mode, shape-wise value arithmetic, repeat and
 * autoreverse timelines, keyframe key times and per-segment pacing, groups with deep copies,
 * duration checks with the drag coefficient, and paced keyframe paths. The paced tests read a
 * two-number point under "p", which has no value beneath.
 */
#include "platform/animation/animation.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/animation/drag_coefficient.h"
#include "platform/animation/keyframe_pacing.h"
#include "platform/animation/value_interpolation.h"
#include "platform/foundation/exception.h"

namespace platform {
namespace {

// Values beneath the animation, as a layer's model would give them.
class MapTarget : public AnimationTarget {
 public:
  // A key not yet written reads as a default Value, so an animation applied to an empty target
  // finds nothing beneath it.
  Value animatedValue(const std::string& keyPath) const override {
    auto it = values.find(keyPath);
    return it == values.end() ? Value() : it->second;
  }
  void setAnimatedValue(const std::string& keyPath, Value value) override {
    values[keyPath] = std::move(value);
  }
  std::map<std::string, Value> values;
};

// A fresh target per call keeps one sample from seeing another's written value.
double At(const Animation& animation, double localTime, double beneath = 100) {
  MapTarget target;
  target.values["k"] = Value(beneath);
  animation.apply(localTime, target);
  return target.values["k"].doubleValue();
}

TEST_CASE("animation basic animation fills missing ends") {
  struct Row {
    std::optional<double> from, to, by;
    double start, end;
  };
  // The value beneath the animation is 100.
  const Row rows[] = {
      {10, 20, {}, 10, 20},  {{}, 20, 5, 15, 20},   {10, {}, 5, 10, 15},
      {{}, 20, {}, 100, 20}, {10, {}, {}, 10, 100}, {{}, {}, 5, 100, 105},
  };
  // For example the row without a from value takes 20 - 5 = 15 as its start, so at 1 s of 2 it
  // reads (15 + 20) / 2 = 17.5; the row with only a by value runs from the value beneath, 100, to
  // 105.
  for (const auto& row : rows) {
    auto animation = BasicAnimation::withKeyPath("k");
    if (row.from) animation->setFromValue(Value(*row.from));
    if (row.to) animation->setToValue(Value(*row.to));
    if (row.by) animation->setByValue(Value(*row.by));
    animation->setDuration(2);
    CHECK(At(*animation, 0) == doctest::Approx(row.start));
    CHECK(At(*animation, 1) == doctest::Approx((row.start + row.end) / 2));
    CHECK(At(*animation, 2) == doctest::Approx(row.end));
    // Nine seconds is far past the 2 s duration: the end value is held.
    CHECK(At(*animation, 9) == doctest::Approx(row.end));
  }
}

// Additive from 0 to 10 over 2 s reads 5 at 1 s, plus 100 beneath gives 105; the copy keeps the
// flag, so its end reads 10 + 100 = 110.
TEST_CASE("animation additive animations add to the value beneath") {
  auto basic = BasicAnimation::withKeyPath("k");
  basic->setFromValue(Value(0.0));
  basic->setToValue(Value(10.0));
  basic->setDuration(2);
  basic->setAdditive(true);
  CHECK(basic->isAdditive());
  CHECK(At(*basic, 1) == doctest::Approx(105));
  CHECK(At(*basic->copy(), 2) == doctest::Approx(110));

  auto frames = KeyframeAnimation::withKeyPath("k");
  frames->setValues({Value(0.0), Value(-4.0)});
  frames->setDuration(1);
  // Not additive, the keyframe's -4 replaces the 100 beneath; additive, half-way gives -2 + 100 =
  // 98.
  CHECK(At(*frames, 1) == doctest::Approx(-4));
  frames->setAdditive(true);
  CHECK(At(*frames, 0.5) == doctest::Approx(98));
}

TEST_CASE("animation values interpolate by shape") {
  const Value rectA(Value::Array{Value(0), Value(0), Value(10), Value(20)});
  const Value rectB(Value::Array{Value(10), Value(10), Value(30), Value(40)});
  // Arrays interpolate element by element: half-way from (0, 0, 10, 20) to (10, 10, 30, 40) is (5,
  // 5, 20, 30).
  CHECK(InterpolateValues(rectA, rectB, 0.5) ==
        Value(Value::Array{Value(5.0), Value(5.0), Value(20.0), Value(30.0)}));
  // Strings do not blend; the nearer end wins, "a" at 0.4 and "b" at 0.6.
  CHECK(InterpolateValues(Value("a"), Value("b"), 0.4) == Value("a"));
  CHECK(InterpolateValues(Value("a"), Value("b"), 0.6) == Value("b"));
  // A number and a string do not add; the first operand comes back.
  CHECK(AddValues(Value(1), Value("x")) == Value(1));
  CHECK(SubtractValues(rectB, rectA) ==
        Value(Value::Array{Value(10.0), Value(10.0), Value(20.0), Value(20.0)}));
}

TEST_CASE("animation repeat count and autoreverse shape the timeline") {
  struct Case {
    const char* name;
    double repeatCount;
    bool autoreverses;
    double activeDuration;
    // (local time, value) along an animation from 0 to 10 over 1 s.
    std::vector<std::pair<double, double>> samples;
  };
  const double forever = std::numeric_limits<double>::infinity();
  // Sample traces: "twice restarts" at 1.25 s is 0.25 into its second run, giving 2.5;
  // "autoreverse" at 1.25 s is 0.25 into the return leg, giving 10 - 2.5 = 7.5; "autoreverse
  // twice" lasts 1 × 2 runs × 2 legs = 4 s.
  const Case cases[] = {
      {"once", 0, false, 1, {{0.5, 5}, {1, 10}, {3, 10}}},
      {"twice restarts", 2, false, 2, {{0.5, 5}, {1.25, 2.5}, {2, 10}, {9, 10}}},
      {"a fraction stops part-way", 1.5, false, 1.5, {{1.25, 2.5}, {1.5, 5}, {9, 5}}},
      {"autoreverse returns to the start", 0, true, 2, {{0.5, 5}, {1.25, 7.5}, {2, 0}, {9, 0}}},
      {"autoreverse twice", 2, true, 4, {{2.5, 5}, {3.5, 5}, {3.75, 2.5}, {4, 0}}},
      {"for ever", forever, false, forever, {{1000.25, 2.5}}},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    auto animation = BasicAnimation::withKeyPath("k");
    animation->setFromValue(Value(0));
    animation->setToValue(Value(10));
    animation->setDuration(1);
    animation->setRepeatCount(c.repeatCount);
    animation->setAutoreverses(c.autoreverses);
    // Exact comparison on purpose, including infinity against infinity for the endless case.
    CHECK(animation->activeDuration() == c.activeDuration);
    for (const auto& [time, value] : c.samples) {
      // Through a named reference: clang before 16 cannot capture a structured binding.
      const auto& at = time;
      CAPTURE(at);
      CHECK(At(*animation, time) == doctest::Approx(value));
    }
    // Copies keep the timeline.
    auto copy = animation->copy();
    CHECK(copy->repeatCount() == c.repeatCount);
    CHECK(copy->autoreverses() == c.autoreverses);
  }
  auto animation = PropertyAnimation::withKeyPath("k");
  // Negative and not-a-number counts are rejected while infinity, in the "for ever" case, is
  // accepted.
  CHECK_THROWS_AS(animation->setRepeatCount(-1), Exception);
  CHECK_THROWS_AS(animation->setRepeatCount(std::nan("")), Exception);

  // doctest reruns the whole test case for each subcase, so the loop above runs again first. The
  // child runs three 1 s runs inside a 5 s group: at 2.5 s it is half-way through its third run.
  SUBCASE("a repeating child repeats inside its group") {
    auto child = BasicAnimation::withKeyPath("k");
    child->setFromValue(Value(0));
    child->setToValue(Value(10));
    child->setDuration(1);
    child->setRepeatCount(3);
    auto group = AnimationGroup::create();
    group->setAnimations({child});
    group->setDuration(5);
    CHECK(At(*group, 2.5) == doctest::Approx(5));
    CHECK(At(*group, 4) == doctest::Approx(10));  // held at its end after three runs
  }
}

TEST_CASE("animation keyframes groups and copies") {
  SUBCASE("keyframes follow key times and per-segment pacing") {
    auto frames = KeyframeAnimation::withKeyPath("k");
    frames->setValues({Value(0), Value(10), Value(30)});
    frames->setDuration(1);
    // Three values without key times sit at 0, 0.5 and 1, so 0.25 is half-way from 0 to 10.
    CHECK(At(*frames, 0.25) == doctest::Approx(5));  // evenly spread
    CHECK(At(*frames, 0.75) == doctest::Approx(20));
    frames->setKeyTimes({0, 0.8, 1});
    // With key times 0, 0.8, 1, time 0.4 is half of the first segment and 0.9 half of the second
    // (10 to 30 gives 20).
    CHECK(At(*frames, 0.4) == doctest::Approx(5));
    CHECK(At(*frames, 0.9) == doctest::Approx(20));
    // One ease-in function paces the first segment, so at its half-way point the value still lags
    // below the linear 5.
    frames->setTimingFunctions({MediaTimingFunction::named(kMediaTimingFunctionEaseIn)});
    CHECK(At(*frames, 0.4) < 5);
    CHECK_THROWS_AS(frames->setKeyTimes({0, 0.9, 0.5}), Exception);
  }
  SUBCASE("a group runs children on its timeline and copies deeply") {
    auto child = BasicAnimation::withKeyPath("k");
    child->setFromValue(Value(0));
    child->setToValue(Value(10));
    child->setBeginTime(1);
    child->setDuration(1);
    auto group = AnimationGroup::create();
    group->setAnimations({child});
    group->setDuration(1.5);
    // The child begins 1 s into the group, so before then the value beneath, 100, is left as it
    // is.
    CHECK(At(*group, 0.5) == doctest::Approx(100));  // the child has not begun
    CHECK(At(*group, 1.25) == doctest::Approx(2.5));
    // At 5 s the group has ended at 1.5 s, and the child is held where it stood 0.5 s into its
    // run.
    CHECK(At(*group, 5) == doctest::Approx(5));  // cut off where the group ends

    group->setValue("tag", Value(3));
    auto copy = std::static_pointer_cast<AnimationGroup>(group->copy());
    // Changing the original child after copying must not reach the copy, which still reads 2.5 at
    // 1.25 s.
    child->setToValue(Value(1000));
    CHECK(copy->valueForKey("tag") == Value(3));
    CHECK(At(*copy, 1.25) == doctest::Approx(2.5));
    std::vector<std::string> keys;
    copy->collectKeyPaths(keys);
    CHECK(keys == std::vector<std::string>{"k"});
  }
  SUBCASE("durations are checked and scaled by the drag coefficient") {
    auto animation = PropertyAnimation::withKeyPath("k");
    CHECK(animation->duration() == Animation::kDefaultDuration);
    CHECK_THROWS_AS(animation->setDuration(-1), Exception);
    CHECK(AnimationDragCoefficient() == 1);
    // The drag coefficient multiplies durations: 0.25 × 10 = 2.5.
    CHECK(CalculateAnimationDuration(0.25) == 0.25);
    SetAnimationDragCoefficientForTesting(10);
    CHECK(CalculateAnimationDuration(0.25) == doctest::Approx(2.5));
    // The global coefficient is restored to 1 before the call that throws, so later tests start
    // from the default.
    SetAnimationDragCoefficientForTesting(1);
    CHECK_THROWS_AS(SetAnimationDragCoefficientForTesting(0), Exception);
  }
}

}  // namespace
}  // namespace platform

// Paced keyframes.
namespace keyframe_pacing_test {

using platform::KeyframeAnimation;
using platform::KeyframeCalculation;
using platform::Value;

// A point is a two-number array, the shape paced keyframes measure lengths on.
Value PointValue(double x, double y) { return Value(Value::Array{Value(x), Value(y)}); }

struct XY {
  double x, y;
};

// Nothing sits beneath "p", so each sample is the animation's own value.
XY At(const KeyframeAnimation& animation, double time) {
  platform::MapTarget target;
  animation.apply(time, target);
  const Value& v = target.values["p"];
  return {v.at(0).doubleValue(), v.at(1).doubleValue()};
}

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
  // The key times and timing function set here should have no effect in paced mode; the rows below
  // show even speed regardless.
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

// The loop samples 100 equal time steps and compares the distances covered; they may differ by
// under 5%.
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
  CHECK(longest / shortest < 1.05);
  // The path passes through the middle value and rounds the corner: before it, it dips below
  // the straight line, which straight pacing never does.
  CHECK(closest < 1.5);
  // A straight paced path over legs of 100 and 100 is at 50 along the first leg at 0.25, exactly
  // on y = 0.
  CHECK(lowest < -3);
  CHECK(At(*Path(KeyframeCalculation::kPaced,
                 {PointValue(0, 0), PointValue(100, 0), PointValue(100, 100)}),
           0.25)
            .y == doctest::Approx(0));
}

TEST_CASE("Paced keyframes without a length step through their values") {
  // With every value equal the path has no length, and the value holds at every time.
  SUBCASE("equal values hold") {
    auto still = Path(KeyframeCalculation::kCubicPaced,
                      {PointValue(5, 6), PointValue(5, 6), PointValue(5, 6)});
    CHECK(At(*still, 0.5).x == doctest::Approx(5));
    CHECK(At(*still, 1).y == doctest::Approx(6));
  }
  SUBCASE("values that are not numbers of one shape take even shares") {
    const std::vector<Value> values = {Value("a"), Value("b"), Value("c")};
    // Strings have no distance between them, so the length is 0 and three values share the time
    // evenly: 0.2 still shows "a", 0.5 shows "b".
    const platform::PacedKeyframePath path(values, true);
    CHECK(path.length() == 0);
    CHECK(path.valueAt(0.2) == Value("a"));
    CHECK(path.valueAt(0.5) == Value("b"));
    CHECK(path.valueAt(1) == Value("c"));
    const std::vector<Value> mixed = {PointValue(0, 0), Value(3)};
    // A point and a plain number are not one shape; near the end the last value, 3, shows.
    CHECK(platform::PacedKeyframePath(mixed, false).valueAt(0.9) == Value(3));
  }
}

}  // namespace keyframe_pacing_test
