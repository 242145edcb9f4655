/*
 * Implements the ripple layers the ink layer places in its composite circle. Each ripple is a
 * filled circle sized from its radius; enter attaches it to the ink layer and adds enter
 * animations, and exit replaces them with exit animations. One exit animation reports through a
 * relay that holds the ripple weakly; the ripple then leaves its superlayer and forwards the stop
 * to its own delegate. The background animates only opacity, while the foreground draws a random
 * radius and animates opacity, scale and position.
 */
#include "uikit/ink_layer_ripple.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "platform/animation/transaction.h"
#include "platform/foundation/value.h"

namespace {

using platform::Point;
using platform::Value;

// The kit's constants are single-precision values used in double arithmetic.
constexpr double kEnterOpacityDuration = 0.12f;
constexpr double kEnterKeyTime = 0.08f;
constexpr double kBackgroundEnterDuration = 0.6f;
constexpr double kBackgroundExitDuration = 0.48f;
constexpr double kBackgroundRiseFactor = 0.12f;
constexpr double kBoundedOpacityExitDuration = 0.4f;
constexpr double kBoundedPositionExitDuration = 0.3f;
constexpr double kBoundedScaleExitDuration = 0.8f;
constexpr double kBoundedTravel = 0.3f;
constexpr double kExitExtra = 0.3f;
constexpr double kRadiusBase = 0.9f;
constexpr double kRadiusSpread = 0.1f;
// With the base and spread above, foreground radii span 315 to 350.
constexpr double kMaxForegroundRadius = 350;
constexpr int kRadiusDraws = 10000;

Value PointArray(const Point& p) { return Value(Value::Array{Value(p.x), Value(p.y)}); }

Point Add(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y}; }

// Runs layer changes with implicit animations off: the ripples animate only through the
// animations they add themselves.
template <typename F>
void WithoutActions(F&& change) {
  platform::TransactionScope scope;
  platform::Transaction::setDisableActions(true);
  change();
}

// Tells a ripple that one of its animations stopped, for as long as the ripple lives. The
// animation holds its delegate strongly while the ripple holds the animation, so the ripple
// itself is kept weakly.
class RippleAnimationRelay : public platform::AnimationDelegate {
 public:
  explicit RippleAnimationRelay(std::weak_ptr<KRVx_WKCInkLayerRipple> ripple)
      : ripple_(std::move(ripple)) {}
  void animationDidStop(const std::shared_ptr<platform::Animation>& animation,
                        bool finished) override {
    if (auto ripple = ripple_.lock()) ripple->animationDidStop(animation, finished);
  }

 private:
  std::weak_ptr<KRVx_WKCInkLayerRipple> ripple_;
};

// The point on a path where its segment `s` ends.
Point SegmentEnd(const platform::ShapePath::Segment& s) {
  if (!s.arc) return s.to;
  return {s.center.x + s.radius * std::cos(s.endAngle),
          s.center.y + s.radius * std::sin(s.endAngle)};
}

Point SegmentStart(const platform::ShapePath::Segment& s) {
  if (!s.arc) return s.from;
  return {s.center.x + s.radius * std::cos(s.startAngle),
          s.center.y + s.radius * std::sin(s.startAngle)};
}

}  // namespace

KRVx_WKCInkLayerRipple::~KRVx_WKCInkLayerRipple() = default;

void KRVx_WKCInkLayerRipple::setupRipple() {
  // The circle is centred at (radius, radius) in a square frame twice the radius across, so it
  // fills the frame: radius 315 gives 630 by 630.
  const double diameter = 2 * radius_;
  platform::ShapePath circle;
  circle.addArc({radius_, radius_}, radius_, 0, 2 * std::numbers::pi, true);
  WithoutActions([&] {
    setFillColor(color_);
    setStrokeColor(std::nullopt);
    setFrame(platform::Rect(0, 0, diameter, diameter));
    setPath(std::move(circle));
  });
}

void KRVx_WKCInkLayerRipple::enter() {
  rippleState_ = KRVx_WKCInkLayerRippleStateEntered;
  // The state is set even without an ink layer; adding needs the ripple owned by a shared pointer.
  if (auto ink = inkLayer()) ink->addSublayer(shared_from_this());
}

void KRVx_WKCInkLayerRipple::exit() { rippleState_ = KRVx_WKCInkLayerRippleStateExited; }

void KRVx_WKCInkLayerRipple::exitWithoutAnimation() {
  // Drops the retained enter animations too, then hides the layer at zero opacity; nothing here
  // removes it from its superlayer.
  removeAllAnimations();
  WithoutActions([&] { setOpacity(0); });
}

std::shared_ptr<platform::KeyframeAnimation> KRVx_WKCInkLayerRipple::opacityAnimWithValues(
    std::vector<double> values, std::vector<double> times) {
  auto animation = platform::KeyframeAnimation::withKeyPath(platform::kLayerOpacityKey);
  std::vector<Value> keyframes(values.begin(), values.end());
  animation->setValues(std::move(keyframes));
  animation->setKeyTimes(std::move(times));
  // Kept after completion, so the layer holds the last keyframe value once the animation ends.
  animation->setRemovedOnCompletion(false);
  animation->setTimingFunction(
      platform::MediaTimingFunction::named(platform::kMediaTimingFunctionLinear));
  return animation;
}

std::shared_ptr<platform::KeyframeAnimation> KRVx_WKCInkLayerRipple::scaleAnimWithValues(
    std::vector<double> values, std::vector<double> times) {
  auto animation = opacityAnimWithValues(std::move(values), std::move(times));
  animation->setKeyPath("transform.scale");
  return animation;
}

std::shared_ptr<platform::KeyframeAnimation> KRVx_WKCInkLayerRipple::positionAnimWithPath(
    const platform::ShapePath& path, double duration, Timing timingFunction) {
  auto animation = platform::KeyframeAnimation::withKeyPath(platform::kLayerPositionKey);
  std::vector<Value> keyframes;
  // The first segment contributes its start and end, each later one only its end, so a single line
  // from A to B yields keyframes A and B.
  for (const auto& segment : path.segments()) {
    if (keyframes.empty()) keyframes.push_back(PointArray(SegmentStart(segment)));
    keyframes.push_back(PointArray(SegmentEnd(segment)));
  }
  animation->setValues(std::move(keyframes));
  animation->setDuration(duration);
  animation->setTimingFunction(std::move(timingFunction));
  animation->setRemovedOnCompletion(false);
  return animation;
}

KRVx_WKCInkLayerRipple::Timing KRVx_WKCInkLayerRipple::logDecelerateEasing() {
  return platform::MediaTimingFunction::withControlPoints(0.157f, 0.72f, 0.386f, 0.987f);
}

void KRVx_WKCInkLayerRipple::animationDidStop(const std::shared_ptr<platform::Animation>& animation,
                                              bool finished) {
  auto self = shared_from_this();  // the superlayer may hold the last reference
  // Every stop of a reporting animation, finished or not, removes the ripple before its delegate
  // hears of it.
  removeFromSuperlayer();
  auto delegate = animationDelegate();
  if (delegate && delegate->respondsToAnimationDidStop()) {
    delegate->animationDidStop(animation, finished);
  }
}

// Converts ink layer coordinates into the composite's: with the target at (0, 0) and the composite
// frame at (-100, -50), the offset is (100, 50).
Point KRVx_WKCInkLayerRipple::inkLayerOffset() const {
  auto ink = inkLayer();
  if (!ink) return {};
  const platform::Rect frame = ink->frame();
  return {targetFrame_.origin.x - frame.origin.x, targetFrame_.origin.y - frame.origin.y};
}

std::shared_ptr<platform::AnimationDelegate> KRVx_WKCInkLayerRipple::makeAnimationDelegate() {
  return std::make_shared<RippleAnimationRelay>(
      std::static_pointer_cast<KRVx_WKCInkLayerRipple>(shared_from_this()));
}

double KRVx_WKCInkLayerRipple::presentedValue(const char* key) const {
  auto presented = presentationLayer();
  // Reads the on-screen value of an animated property so an exit starts where the running
  // animation is; 0 without a presentation layer.
  return presented ? presented->valueForKey(key).doubleValue(0) : 0;
}

// Background ripple.

void KRVx_WKCInkLayerBackgroundRipple::enter() {
  KRVx_WKCInkLayerRipple::enter();
  // Fades in from 0 to 1 over 0.6 and holds there.
  backgroundOpacityAnim_ = opacityAnimWithValues({0, 1}, {0, 1});
  backgroundOpacityAnim_->setDuration(kBackgroundEnterDuration);
  addAnimation(backgroundOpacityAnim_, "backgroundOpacityAnim");
}

KRVx_WKCInkLayerBackgroundRipple::Exit KRVx_WKCInkLayerBackgroundRipple::exitForOpacity(
    double opacity, bool bounded) {
  // Unbounded, it fades from the current opacity to zero; bounded, it first rises to full, longer
  // the fainter it was. At opacity 0.5: rise 0.06, duration 0.54, key times 0, about 0.11 and 1.
  if (!bounded) return {{opacity, 0}, {0, 1}, kBackgroundExitDuration};
  const double rise = (1 - opacity) * kBackgroundRiseFactor;
  const double duration = kBackgroundExitDuration + rise;
  return {{opacity, 1, 0}, {0, rise / duration, 1}, duration};
}

void KRVx_WKCInkLayerBackgroundRipple::exit(bool animated) {
  KRVx_WKCInkLayerRipple::exit();
  if (!animated) {
    exitWithoutAnimation();
    return;
  }
  const Exit exit = exitForOpacity(presentedValue(platform::kLayerOpacityKey), isBounded());
  backgroundOpacityAnim_ = opacityAnimWithValues(exit.values, exit.keyTimes);
  backgroundOpacityAnim_->setDuration(exit.duration);
  // The relay makes the end of this fade remove the background from the composite; the ink layer
  // gives the background no delegate, so nothing further is told.
  backgroundOpacityAnim_->setDelegate(makeAnimationDelegate());
  addAnimation(backgroundOpacityAnim_, "backgroundOpacityAnim");
}

// Foreground ripple.

double KRVx_WKCInkLayerForegroundRipple::radiusForDraw(int k) {
  // Maps draws linearly: k = 0 gives 315, k = 5000 gives 332.5 and k = 10000 gives 350.
  const double u = static_cast<double>(k) / kRadiusDraws;
  return (kRadiusBase + kRadiusSpread * u) * kMaxForegroundRadius;
}

std::mt19937& KRVx_WKCInkLayerForegroundRipple::radiusGenerator() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

double KRVx_WKCInkLayerForegroundRipple::enterDuration(double radius) {
  // Radius 315 gives about 0.55 and radius 350 about 0.58.
  return std::sqrt(radius / 1024);
}

KRVx_WKCInkLayerForegroundRipple::UnboundedExit KRVx_WKCInkLayerForegroundRipple::unboundedExit(
    double radius, double opacity, double scale) {
  UnboundedExit exit;
  // At radius 315, opacity 1 and scale 0.5: opacity takes 1/3 + 0.3 ≈ 0.63, scale sqrt(157.5 /
  // 4424) + 0.3 ≈ 0.49, so opacity is the longer.
  exit.opacityDuration = opacity / 3 + kExitExtra;
  exit.scaleDuration = std::sqrt(radius * (1 - scale) / 4424) + kExitExtra;
  exit.scaleReports = exit.scaleDuration > exit.opacityDuration;
  return exit;
}

void KRVx_WKCInkLayerForegroundRipple::setupRipple() {
  // Both ends are included, giving 10001 outcomes; the draw replaces the radius the ink layer set
  // before the circle is built.
  std::uniform_int_distribution<int> draw(0, kRadiusDraws);
  setRadius(radiusForDraw(draw(radiusGenerator())));
  KRVx_WKCInkLayerRipple::setupRipple();
}

Point KRVx_WKCInkLayerForegroundRipple::inkCenter() const {
  if (useCustomInkCenter_) return customInkCenter_;
  const platform::Rect& target = targetFrame();
  return {target.origin.x + target.size.width / 2, target.origin.y + target.size.height / 2};
}

void KRVx_WKCInkLayerForegroundRipple::enter() {
  KRVx_WKCInkLayerRipple::enter();
  if (isBounded()) {
    // The disc stays invisible while the finger is down; the background shows the press.
    foregroundOpacityAnim_ = opacityAnimWithValues({0}, {0});
    foregroundScaleAnim_ = scaleAnimWithValues({0}, {0});
    addAnimation(foregroundOpacityAnim_, "foregroundOpacityAnim");
    addAnimation(foregroundScaleAnim_, "foregroundScaleAnim");
    return;
  }
  // Unbounded, the disc fades in over 0.12 while scale and position share the radius-based
  // duration.
  foregroundOpacityAnim_ = opacityAnimWithValues({0, 1}, {0, 1});
  foregroundOpacityAnim_->setDuration(kEnterOpacityDuration);
  const double duration = enterDuration(radius());
  // Key times start at 0.08, so scale and position hold at zero and at the touch point for the
  // first 8 percent.
  foregroundScaleAnim_ = scaleAnimWithValues({0, 1}, {kEnterKeyTime, 1});
  foregroundScaleAnim_->setDuration(duration);
  const Point offset = inkLayerOffset();
  platform::ShapePath path;
  // The offset moves the touch point and centre from ink layer coordinates into the composite's,
  // where the ripple sits.
  path.moveTo(Add(point(), offset));
  path.lineTo(Add(inkCenter(), offset));
  foregroundPositionAnim_ = positionAnimWithPath(
      path, duration, platform::MediaTimingFunction::named(platform::kMediaTimingFunctionLinear));
  foregroundPositionAnim_->setKeyTimes({kEnterKeyTime, 1});
  addAnimation(foregroundPositionAnim_, "foregroundPositionAnim");
  addAnimation(foregroundOpacityAnim_, "foregroundOpacityAnim");
  addAnimation(foregroundScaleAnim_, "foregroundScaleAnim");
}

void KRVx_WKCInkLayerForegroundRipple::exit(bool animated) {
  KRVx_WKCInkLayerRipple::exit();
  if (!animated) {
    exitWithoutAnimation();
    return;
  }
  // A ripple that never entered has no animations to run out.
  if (!foregroundOpacityAnim_ || !foregroundScaleAnim_) return;
  if (isBounded()) {
    // Bounded exit: fade from full to zero over 0.4, drift 30 percent from the touch toward the
    // centre over 0.3, grow from zero to full over 0.8. Start (0, 0) and centre (100, 50) end at
    // (30, 15).
    foregroundOpacityAnim_->setValues({Value(1.0), Value(0.0)});
    foregroundOpacityAnim_->setDuration(kBoundedOpacityExitDuration);
    const Point offset = inkLayerOffset();
    const Point start = Add(point(), offset);
    const Point center = Add(inkCenter(), offset);
    platform::ShapePath path;
    path.moveTo(start);
    path.lineTo({start.x + kBoundedTravel * (center.x - start.x),
                 start.y + kBoundedTravel * (center.y - start.y)});
    foregroundPositionAnim_ =
        positionAnimWithPath(path, kBoundedPositionExitDuration, logDecelerateEasing());
    foregroundScaleAnim_->setValues({Value(0.0), Value(1.0)});
    foregroundScaleAnim_->setKeyTimes({0, 1});
    foregroundScaleAnim_->setDuration(kBoundedScaleExitDuration);
  } else {
    // Continues from the on-screen opacity and scale, so an exit during the enter does not jump.
    const double opacity = presentedValue(platform::kLayerOpacityKey);
    const double scale = presentedValue("transform.scale");
    const UnboundedExit exit = unboundedExit(radius(), opacity, scale);
    foregroundOpacityAnim_->setValues({Value(opacity), Value(0.0)});
    foregroundOpacityAnim_->setDuration(exit.opacityDuration);
    if (foregroundPositionAnim_) foregroundPositionAnim_->setDuration(exit.scaleDuration);
    foregroundScaleAnim_->setValues({Value(scale), Value(1.0)});
    foregroundScaleAnim_->setDuration(exit.scaleDuration);
  }
  foregroundOpacityAnim_->setKeyTimes({0, 1});
  // The longer animation reports the end of the exit (opacity when they are equal).
  const bool scaleReports = foregroundScaleAnim_->duration() > foregroundOpacityAnim_->duration();
  auto relay = makeAnimationDelegate();
  // Exactly one animation carries the relay, so each exit's end removes the ripple and tells the
  // ink layer once; the other's delegate is cleared.
  foregroundScaleAnim_->setDelegate(scaleReports ? relay : nullptr);
  foregroundOpacityAnim_->setDelegate(scaleReports ? nullptr : relay);
  foregroundOpacityAnim_->setTimingFunction(
      platform::MediaTimingFunction::named(platform::kMediaTimingFunctionLinear));
  if (foregroundPositionAnim_) foregroundPositionAnim_->setTimingFunction(logDecelerateEasing());
  foregroundScaleAnim_->setTimingFunction(logDecelerateEasing());
  addAnimation(foregroundOpacityAnim_, "foregroundOpacityAnim");
  if (foregroundPositionAnim_) addAnimation(foregroundPositionAnim_, "foregroundPositionAnim");
  addAnimation(foregroundScaleAnim_, "foregroundScaleAnim");
}
