#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/animation/animation.h"
#include "platform/animation/layer.h"
#include "platform/animation/media_timing_function.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/view.h"

// The kits' animation curves: the platform's four view curves, then three cubic Béziers.
enum KRVx_VNTAnimationCurveType : uint64_t {
  KRVx_VNTAnimationCurveEaseInOut = 0,
  KRVx_VNTAnimationCurveEaseIn = 1,
  KRVx_VNTAnimationCurveEaseOut = 2,
  KRVx_VNTAnimationCurveLinear = 3,
  KRVx_VNTAnimationCurveVintrelEaseInOut = 4,
  KRVx_VNTAnimationCurveVintrelEaseOut = 5,
  KRVx_VNTAnimationCurveVintrelEaseIn = 6,
};

// The two inner control points of a cubic curve between two points.
struct KRVx_VNTArcControlPoints {
  platform::Point first;   // next to the start
  platform::Point second;  // next to the end
};

// A path that moves to `start` and runs one cubic curve to `end`.
struct KRVx_VNTCurvedPath {
  platform::Point start;
  platform::Point control1;
  platform::Point control2;
  platform::Point end;
};

class KRVx_VNTAnimationCurve {
 public:
  using Timing = std::shared_ptr<const platform::MediaTimingFunction>;
  // The curve's timing function; null for a number outside 0..6.
  static Timing animationTimingFunctionForCurve(uint64_t curve);
  static Timing vintrelEaseInOut();
  static Timing vintrelEaseOut();
  static Timing vintrelEaseIn();
  static Timing linear();

  // Control points that bow the chord from start to end into an arc whose angle lies between
  // the two angles (degrees); equal points give the point twice. A horizontal chord bows
  // towards larger y, a vertical one stays straight.
  static KRVx_VNTArcControlPoints vintrelArcFromPoint(const platform::Point& start,
                                                      const platform::Point& end,
                                                      double minArcAngle, double maxArcAngle);
  // The arc between 10 and 90 degrees.
  static KRVx_VNTCurvedPath curvedPathFromPoint(const platform::Point& start,
                                                const platform::Point& end);
};

class KRVx_VNTAnimation {
 public:
  // Runs the block in a transaction with actions disabled.
  static void applyPropertiesWithoutAnimation(const std::function<void()>& block);
  // Writes the animation's end values into the layer's model without animating: a basic
  // animation's to-value, a keyframe animation's last value, a group's animations in order;
  // additive and other animations change nothing.
  static void commitAnimation(const std::shared_ptr<platform::Animation>& animation,
                              platform::Layer& layer);
};

// View animations under a kit curve: each runs inside a transaction carrying the curve's timing
// function, with the options' curve bits set to linear so that the transaction's curve wins.
void KRVx_vnt_animateWithDuration(double duration, uint64_t curve,
                                  const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion = nullptr);
void KRVx_vnt_animateWithDuration(double duration, double delay, uint64_t curve, uint64_t options,
                                  const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion = nullptr);
// The spring, transition, system and keyframe calls under a kit curve, likewise.
void KRVx_vnt_animateWithSpring(double duration, double delay, uint64_t curve,
                                double dampingRatio, double initialVelocity, uint64_t options,
                                const std::function<void()>& animations,
                                std::function<void(bool finished)> completion = nullptr);
void KRVx_vnt_transitionWithView(const std::shared_ptr<platform::View>& view, double duration,
                                 uint64_t curve, uint64_t options,
                                 const std::function<void()>& animations,
                                 std::function<void(bool finished)> completion = nullptr);
void KRVx_vnt_transitionFromView(const std::shared_ptr<platform::View>& from,
                                 const std::shared_ptr<platform::View>& to, double duration,
                                 uint64_t curve, uint64_t options,
                                 std::function<void(bool finished)> completion = nullptr);
void KRVx_vnt_performSystemAnimation(platform::SystemAnimation animation,
                                     const std::vector<std::shared_ptr<platform::View>>& views,
                                     uint64_t curve, uint64_t options,
                                     const std::function<void()>& animations,
                                     std::function<void(bool finished)> completion = nullptr);
// A keyframe (inside platform::View::animateKeyframes) whose changes are paced by the curve.
void KRVx_vnt_addKeyframe(double relativeStartTime, double relativeDuration, uint64_t curve,
                          const std::function<void()>& animations);

// Geometry helpers.
double KRVx_VNTDistanceFromPointToPoint(const platform::Point& a, const platform::Point& b);
platform::Point KRVx_VNTCenterPointInRect(const platform::Rect& rect);
// The farthest corner's distance from the origin, rounded up to a whole number.
double KRVx_VNTRadiusToCoverRectFromOrigin(const platform::Rect& rect,
                                           const platform::Point& origin);
double KRVx_VNTHypotenuseFromRect(const platform::Rect& rect);
// A view animation curve as option bits.
uint64_t KRVx_ZOVAnimationOptionsFromAnimationCurve(uint64_t curve);
