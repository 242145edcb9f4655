/*
 * Maps kit curve numbers to timing functions, bows a straight chord into a Bézier arc, writes an
 * animation's end values into a layer model, and wraps the platform's view animation calls so they
 * run under a kit curve. Every wrapper follows one path: WrapWithTimingFunctionForCurve opens a
 * transaction that carries the curve's timing function, and the platform call is made inside it
 * with the linear curve option ORed into the caller's options. commitAnimation recurses through
 * groups and writes each child's final value with actions and view animation both disabled.
 * Distance, centre and covering-radius helpers close the file.
 */
#include "uikit/animation_curve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/animation/transaction.h"

namespace {

using platform::Point;

// Lengths below this count as zero in Unit, and so do tangents below it in the minimum-arc floor.
constexpr double kEpsilon = 1.1920928955078125e-7;  // 2^-23
// Degrees per radian, 180/π, used for conversions in both directions.
constexpr double kDegreesPerRadian = 57.29577951308232;
// Arm length of a cubic Bézier quarter circle, 4(√2 − 1)/3, per unit radius.
constexpr double kQuarterCircleArm = 0.5522847771644592;

// A direction or offset, kept apart from Point so that positions and vectors don't mix.
struct Vec {
  double x, y;
};
Vec Sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
double Length(Vec v) { return std::hypot(v.x, v.y); }
Vec Unit(Vec v) {
  const double length = Length(v);
  // A near-zero vector gives no direction, so Along returns its point unchanged instead of
  // dividing by zero.
  if (length < kEpsilon) return {0, 0};
  return {v.x / length, v.y / length};
}
Point Along(Point p, double distance, Vec direction) {
  return {p.x + distance * direction.x, p.y + distance * direction.y};
}
double Radians(double degrees) { return degrees / kDegreesPerRadian; }

}  // namespace

// Any number outside the seven enumerators falls to the default and yields nullptr.
KRVx_VNTAnimationCurve::Timing KRVx_VNTAnimationCurve::animationTimingFunctionForCurve(
    uint64_t curve) {
  using platform::MediaTimingFunction;
  switch (curve) {
    case KRVx_VNTAnimationCurveEaseInOut:
      return MediaTimingFunction::named(platform::kMediaTimingFunctionEaseInEaseOut);
    case KRVx_VNTAnimationCurveEaseIn:
      return MediaTimingFunction::named(platform::kMediaTimingFunctionEaseIn);
    case KRVx_VNTAnimationCurveEaseOut:
      return MediaTimingFunction::named(platform::kMediaTimingFunctionEaseOut);
    case KRVx_VNTAnimationCurveLinear:
      return linear();
    case KRVx_VNTAnimationCurveVintrelEaseInOut:
      return vintrelEaseInOut();
    case KRVx_VNTAnimationCurveVintrelEaseOut:
      return vintrelEaseOut();
    case KRVx_VNTAnimationCurveVintrelEaseIn:
      return vintrelEaseIn();
    default:
      return nullptr;
  }
}

// Control points (x1, y1, x2, y2) of a cubic from (0,0) to (1,1). The same four numbers appear in
// the test's reference cases.
KRVx_VNTAnimationCurve::Timing KRVx_VNTAnimationCurve::vintrelEaseInOut() {
  return platform::MediaTimingFunction::withControlPoints(0.4f, 0.0f, 0.2f, 1.0f);
}
KRVx_VNTAnimationCurve::Timing KRVx_VNTAnimationCurve::vintrelEaseOut() {
  return platform::MediaTimingFunction::withControlPoints(0.0f, 0.0f, 0.2f, 1.0f);
}
KRVx_VNTAnimationCurve::Timing KRVx_VNTAnimationCurve::vintrelEaseIn() {
  return platform::MediaTimingFunction::withControlPoints(0.4f, 0.0f, 1.0f, 1.0f);
}
KRVx_VNTAnimationCurve::Timing KRVx_VNTAnimationCurve::linear() {
  return platform::MediaTimingFunction::named(platform::kMediaTimingFunctionLinear);
}

KRVx_VNTArcControlPoints KRVx_VNTAnimationCurve::vintrelArcFromPoint(const Point& p1,
                                                                     const Point& p2,
                                                                     double minArcAngle,
                                                                     double maxArcAngle) {
  // Equal points would give a zero distance and divide by it below.
  if (p1 == p2) return {p1, p1};
  const double dx = p2.x - p1.x;
  const double dy = p2.y - p1.y;
  const double distance = std::hypot(dx, dy);
  const double h = distance / 2;
  const Point mid{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
  // The corner that shares x with p2 and y with p1: the right angle of the triangle whose
  // hypotenuse is the chord.
  const Point corner{p2.x, p1.y};
  // The longer leg of that triangle.
  const double m = std::fabs(dy) < std::fabs(dx) ? std::fabs(dx) : std::fabs(dy);

  // The chord's angle to the nearer axis: m / D is the cosine of that angle (√2/2 to 1).
  const double a = std::acos(std::min(1.0, m / distance));
  const double angle = a * kDegreesPerRadian;
  const double b = std::cos(a);

  // The apex of the isosceles triangle over the chord with its base angles at `a`: where the
  // axis through one end meets the perpendicular bisector.
  Point apex = mid;
  if (p1.y != p2.y) {
    // Walking h/cos a along a leg from an end reaches the perpendicular bisector. For a vertical
    // chord a = 0, so reach = h and the apex is the midpoint.
    const double reach = h / b;
    // The walk starts from the end whose leg runs along the longer axis, heading towards the
    // corner.
    apex = std::fabs(dx) > std::fabs(dy) ? Along(p1, reach, Unit(Sub(corner, p1)))
                                         : Along(p2, reach, Unit(Sub(corner, p2)));
  }

  // Twice the chord's angle, clamped to the range. A horizontal chord has angle 0 and takes the
  // minimum, 10° in curvedPathFromPoint.
  const double arc = std::min(maxArcAngle, std::max(2 * angle, minArcAngle));
  const double t = std::tan(Radians(arc) / 2);
  // The distance from the midpoint to the apex caps how far the arc may bulge.
  const Vec v = Sub(apex, mid);
  const double l = Length(v);

  // The floor is h(1/sin α − cot α) = h·tan(α/2), the rise of an α-degree arc over half-chord h.
  // For α = 10° and h = 50, that is about 4.37.
  double least = 0;
  if (minArcAngle > 0) {
    const double q = std::tan(Radians(minArcAngle));
    if (std::fabs(q) < kEpsilon) {
      least = DBL_MAX;
    } else {
      const double k = h / q;
      least = std::sqrt(k * k + h * h) - k;
    }
  }
  // Steeper chords drop the floor, so they never bulge past their apex; a vertical chord gets 0.
  if (std::fabs(dy) > std::fabs(dx)) least = std::max(std::min(l, t * h), 0.0);
  // Horizontal chord (0,0)–(100,0): l = 0, so the bulge is the floor, about 4.37.
  const double bulge = std::max(std::min(l, t * h), least);

  // A horizontal chord has a zero apex vector, so it bows towards larger y explicitly.
  const Point top = p1.y == p2.y ? Point{mid.x, mid.y + bulge} : Along(mid, bulge, Unit(v));
  // The angle at each end between the chord and the line to the top point.
  const double theta = std::atan(Length(Sub(top, mid)) / h) * kDegreesPerRadian;
  // A 30° chord of length 120: the bulge is h·tan 30°, so θ = 30 and the arm is 60/cos 60° · k ·
  // 60/90 ≈ 44.2. When θ = 0 the formula would divide by cos 90°, so the arm is 0 and the control
  // points sit on the ends.
  const double arm =
      theta == 0 ? 0 : h / std::cos(Radians(90 - theta)) * kQuarterCircleArm * (2 * theta / 90);
  return {Along(p1, arm, Unit(Sub(top, p1))), Along(p2, arm, Unit(Sub(top, p2)))};
}

KRVx_VNTCurvedPath KRVx_VNTAnimationCurve::curvedPathFromPoint(const Point& start,
                                                               const Point& end) {
  // The arc is kept between 10 and 90 degrees.
  const auto controls = vintrelArcFromPoint(start, end, 10, 90);
  return {start, controls.first, controls.second, end};
}

void KRVx_VNTAnimation::applyPropertiesWithoutAnimation(const std::function<void()>& block) {
  platform::TransactionScope transaction;
  platform::Transaction::setDisableActions(true);
  // A null block is allowed and only opens and closes the transaction.
  if (block) block();
}

void KRVx_VNTAnimation::commitAnimation(const std::shared_ptr<platform::Animation>& animation,
                                        platform::Layer& layer) {
  // With both view animation and layer actions off, writing the model values starts no implicit
  // animation; the test checks that no keys appear.
  platform::View::performWithoutAnimation([&] {
    applyPropertiesWithoutAnimation([&] {
      if (auto group = std::dynamic_pointer_cast<platform::AnimationGroup>(animation)) {
        for (const auto& child : group->animations()) {
          // Each non-null child is committed in order, so a later child on the same key path wins.
          if (child) commitAnimation(child, layer);
        }
        return;
      }
      auto property = std::dynamic_pointer_cast<platform::PropertyAnimation>(animation);
      // Additive animations are left out and the model keeps its value: in the test, position
      // stays {10,10}.
      if (!property || property->isAdditive()) return;
      if (auto basic = std::dynamic_pointer_cast<platform::BasicAnimation>(property)) {
        // A basic animation with no to-value writes nothing.
        if (basic->toValue()) layer.setValue(basic->keyPath(), *basic->toValue());
      } else if (auto keyframe =
                     std::dynamic_pointer_cast<platform::KeyframeAnimation>(property)) {
        if (!keyframe->values().empty()) {
          // The last keyframe value becomes the model value; an empty list writes nothing.
          layer.setValue(keyframe->keyPath(), keyframe->values().back());
        }
      }
    });
  });
}

namespace {

// Runs the block in a transaction whose timing function is the curve's (none for an unknown
// curve number).
void WrapWithTimingFunctionForCurve(uint64_t curve, const std::function<void()>& block) {
  platform::TransactionScope transaction;
  platform::Transaction::setAnimationTimingFunction(
      KRVx_VNTAnimationCurve::animationTimingFunctionForCurve(curve));
  // The platform call runs while this transaction is open, so it picks up the timing function set
  // here.
  block();
}

}  // namespace

void KRVx_vnt_animateWithDuration(double duration, uint64_t curve,
                                  const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion) {
  // No delay and no extra options.
  KRVx_vnt_animateWithDuration(duration, 0, curve, 0, animations, std::move(completion));
}

void KRVx_vnt_animateWithDuration(double duration, double delay, uint64_t curve, uint64_t options,
                                  const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion) {
  // The lambda runs before Wrap returns, so the references it captures, and the completion moved
  // inside it, are still live.
  WrapWithTimingFunctionForCurve(curve, [&] {
    platform::View::animateWithOptions(duration, delay,
                                       options | platform::kViewAnimationOptionCurveLinear,
                                       animations, std::move(completion));
  });
}

void KRVx_vnt_animateWithSpring(double duration, double delay, uint64_t curve,
                                double dampingRatio, double initialVelocity, uint64_t options,
                                const std::function<void()>& animations,
                                std::function<void(bool finished)> completion) {
  WrapWithTimingFunctionForCurve(curve, [&] {
    platform::View::animateWithSpring(duration, delay, dampingRatio, initialVelocity,
                                      options | platform::kViewAnimationOptionCurveLinear,
                                      animations, std::move(completion));
  });
}

void KRVx_vnt_transitionWithView(const std::shared_ptr<platform::View>& view, double duration,
                                 uint64_t curve, uint64_t options,
                                 const std::function<void()>& animations,
                                 std::function<void(bool finished)> completion) {
  WrapWithTimingFunctionForCurve(curve, [&] {
    platform::View::transitionWithView(view, duration,
                                       options | platform::kViewAnimationOptionCurveLinear,
                                       animations, std::move(completion));
  });
}

void KRVx_vnt_transitionFromView(const std::shared_ptr<platform::View>& from,
                                 const std::shared_ptr<platform::View>& to, double duration,
                                 uint64_t curve, uint64_t options,
                                 std::function<void(bool finished)> completion) {
  WrapWithTimingFunctionForCurve(curve, [&] {
    platform::View::transitionFromView(from, to, duration,
                                       options | platform::kViewAnimationOptionCurveLinear,
                                       std::move(completion));
  });
}

void KRVx_vnt_performSystemAnimation(platform::SystemAnimation animation,
                                     const std::vector<std::shared_ptr<platform::View>>& views,
                                     uint64_t curve, uint64_t options,
                                     const std::function<void()>& animations,
                                     std::function<void(bool finished)> completion) {
  WrapWithTimingFunctionForCurve(curve, [&] {
    platform::View::performSystemAnimation(animation, views,
                                           options | platform::kViewAnimationOptionCurveLinear,
                                           animations, std::move(completion));
  });
}

void KRVx_vnt_addKeyframe(double relativeStartTime, double relativeDuration, uint64_t curve,
                          const std::function<void()>& animations) {
  // The transaction is opened inside the keyframe block, so the curve paces only this keyframe's
  // changes. This is the only wrapper that skips a null block.
  platform::View::addKeyframe(relativeStartTime, relativeDuration, [&] {
    WrapWithTimingFunctionForCurve(curve, [&] {
      if (animations) animations();
    });
  });
}

double KRVx_VNTDistanceFromPointToPoint(const Point& a, const Point& b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

Point KRVx_VNTCenterPointInRect(const platform::Rect& rect) {
  return {rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
}

// Origin (1,1) in a 3×4 rectangle has corner distances √2, √5, √10 and √13; ⌈√13⌉ = 4. An origin
// outside the rectangle works the same way.
double KRVx_VNTRadiusToCoverRectFromOrigin(const platform::Rect& rect, const Point& origin) {
  const double x0 = rect.origin.x, y0 = rect.origin.y;
  const double x1 = x0 + rect.size.width, y1 = y0 + rect.size.height;
  double farthest = 0;
  for (const Point corner : {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}}) {
    farthest = std::max(farthest, KRVx_VNTDistanceFromPointToPoint(origin, corner));
  }
  return std::ceil(farthest);
}

double KRVx_VNTHypotenuseFromRect(const platform::Rect& rect) {
  return std::hypot(rect.size.width, rect.size.height);
}

// Moves the curve number into bits 16 and up, e.g. 3 becomes 0x30000.
uint64_t KRVx_ZOVAnimationOptionsFromAnimationCurve(uint64_t curve) { return curve << 16; }
