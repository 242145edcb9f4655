#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "platform/animation/animation.h"
#include "platform/animation/media_timing_function.h"
#include "platform/animation/shape_layer.h"
#include "platform/graphics/geometry.h"

// Hears when a ripple's last exit animation stops. The one method is optional: a delegate that
// does not answer respondsToAnimationDidStop is not told.
class WKCInkLayerRippleDelegate {
 public:
  virtual ~WKCInkLayerRippleDelegate() = default;
  virtual bool respondsToAnimationDidStop() const { return false; }
  virtual void animationDidStop(const std::shared_ptr<platform::Animation>& /*animation*/,
                                bool /*finished*/) {}
};

// The ripple states.
enum KRVx_WKCInkLayerRippleState : int64_t {
  KRVx_WKCInkLayerRippleStateInitial = 0,
  KRVx_WKCInkLayerRippleStateEntered = 1,
  KRVx_WKCInkLayerRippleStateExited = 2,
};

// One disc of ink: a shape layer filled with the ink colour that enters when a press begins and
// exits when it ends. The ink layer makes a background and a foreground ripple for each press and
// adds them to its composite circle. Held by std::shared_ptr (made with create), main thread only.
class KRVx_WKCInkLayerRipple : public platform::ShapeLayer {
 public:
  using Timing = std::shared_ptr<const platform::MediaTimingFunction>;

  KRVx_WKCInkLayerRipple() = default;
  ~KRVx_WKCInkLayerRipple() override;

  // The layer the ripple enters into (the ink layer's composite circle). Kept weakly: the
  // ripple is that layer's sublayer, and an unanimated exit leaves it there.
  std::shared_ptr<platform::Layer> inkLayer() const { return inkLayer_.lock(); }
  void setInkLayer(const std::shared_ptr<platform::Layer>& layer) { inkLayer_ = layer; }
  std::shared_ptr<WKCInkLayerRippleDelegate> animationDelegate() const {
    return animationDelegate_.lock();
  }
  void setAnimationDelegate(std::weak_ptr<WKCInkLayerRippleDelegate> delegate) {
    animationDelegate_ = std::move(delegate);
  }
  bool isBounded() const { return bounded_; }
  void setBounded(bool bounded) { bounded_ = bounded; }
  double radius() const { return radius_; }
  void setRadius(double radius) { radius_ = radius; }
  // The touch point, in the ink layer's coordinates.
  const platform::Point& point() const { return point_; }
  void setPoint(const platform::Point& point) { point_ = point; }
  // The ink layer's bounds at the spread.
  const platform::Rect& targetFrame() const { return targetFrame_; }
  void setTargetFrame(const platform::Rect& frame) { targetFrame_ = frame; }
  const std::optional<platform::Color>& color() const { return color_; }
  void setColor(std::optional<platform::Color> color) { color_ = std::move(color); }
  int64_t rippleState() const { return rippleState_; }

  // Fill colour, a square frame of twice the radius at the origin and the circle inscribed in
  // it, set without implicit animations.
  virtual void setupRipple();
  // Marks the ripple entered and adds it to its ink layer.
  virtual void enter();
  // Marks the ripple exited; the subclasses add the exit animations.
  void exit();
  virtual void exit(bool animated) = 0;

  // Keyframe animations that fill forwards (they are never removed on completion).
  static std::shared_ptr<platform::KeyframeAnimation> opacityAnimWithValues(
      std::vector<double> values, std::vector<double> times);
  static std::shared_ptr<platform::KeyframeAnimation> scaleAnimWithValues(
      std::vector<double> values, std::vector<double> times);
  // Along a path of straight lines (the points where its lines meet are the keyframes).
  static std::shared_ptr<platform::KeyframeAnimation> positionAnimWithPath(
      const platform::ShapePath& path, double duration, Timing timingFunction);
  // The ink's deceleration: a cubic curve through (0.157, 0.72) and (0.386, 0.987).
  static Timing logDecelerateEasing();

  // The ripple as the delegate of its own animations: leaves its superlayer and tells its
  // animation delegate.
  void animationDidStop(const std::shared_ptr<platform::Animation>& animation, bool finished);

 protected:
  // The offset from ink-layer into composite-circle coordinates: the target frame's origin less
  // the ink layer's frame origin (zero without an ink layer).
  platform::Point inkLayerOffset() const;
  // A delegate for an animation that reports to this ripple while it lives.
  std::shared_ptr<platform::AnimationDelegate> makeAnimationDelegate();
  // The presented value of a key, 0 when there is none.
  double presentedValue(const char* key) const;
  // Stops every animation and hides the ripple where it is (it stays in the ink layer).
  void exitWithoutAnimation();

 private:
  std::weak_ptr<platform::Layer> inkLayer_;
  std::weak_ptr<WKCInkLayerRippleDelegate> animationDelegate_;
  bool bounded_ = false;
  double radius_ = 0;
  platform::Point point_;
  platform::Rect targetFrame_;
  std::optional<platform::Color> color_;
  int64_t rippleState_ = KRVx_WKCInkLayerRippleStateInitial;
};

// Covers the whole composite circle and only fades.
class KRVx_WKCInkLayerBackgroundRipple : public KRVx_WKCInkLayerRipple {
 public:
  static std::shared_ptr<KRVx_WKCInkLayerBackgroundRipple> create() {
    return std::make_shared<KRVx_WKCInkLayerBackgroundRipple>();
  }

  void enter() override;
  void exit(bool animated) override;
  using KRVx_WKCInkLayerRipple::exit;

  const std::shared_ptr<platform::KeyframeAnimation>& backgroundOpacityAnim() const {
    return backgroundOpacityAnim_;
  }

  // The bounded exit from a presented opacity: rises to full, then fades over 0.48 s plus the
  // time the rise takes.
  struct Exit {
    std::vector<double> values;
    std::vector<double> keyTimes;
    double duration = 0;
  };
  static Exit exitForOpacity(double opacity, bool bounded);

 private:
  std::shared_ptr<platform::KeyframeAnimation> backgroundOpacityAnim_;
};

// A disc of 315 to 350 points that grows from the touch point and travels to the centre (or the
// custom centre) of the ink layer.
class KRVx_WKCInkLayerForegroundRipple : public KRVx_WKCInkLayerRipple {
 public:
  static std::shared_ptr<KRVx_WKCInkLayerForegroundRipple> create() {
    return std::make_shared<KRVx_WKCInkLayerForegroundRipple>();
  }

  bool useCustomInkCenter() const { return useCustomInkCenter_; }
  void setUseCustomInkCenter(bool use) { useCustomInkCenter_ = use; }
  const platform::Point& customInkCenter() const { return customInkCenter_; }
  void setCustomInkCenter(const platform::Point& center) { customInkCenter_ = center; }

  // Draws the radius, then sets up as every ripple does.
  void setupRipple() override;
  void enter() override;
  void exit(bool animated) override;
  using KRVx_WKCInkLayerRipple::exit;

  const std::shared_ptr<platform::KeyframeAnimation>& foregroundOpacityAnim() const {
    return foregroundOpacityAnim_;
  }
  const std::shared_ptr<platform::KeyframeAnimation>& foregroundPositionAnim() const {
    return foregroundPositionAnim_;
  }
  const std::shared_ptr<platform::KeyframeAnimation>& foregroundScaleAnim() const {
    return foregroundScaleAnim_;
  }

  // The radius for a draw k of 0..10000: (0.9 + 0.1 k / 10000) × 350.
  static double radiusForDraw(int k);
  // The generator the radius is drawn from (uniform over 0..10000 inclusive); tests seed it.
  static std::mt19937& radiusGenerator();

  // The durations of an animated unbounded exit from the presented opacity and scale of a disc
  // of radius R; the longer of scale and opacity reports completion.
  struct UnboundedExit {
    double opacityDuration = 0;
    double scaleDuration = 0;  // the position's too
    bool scaleReports = false;
  };
  static UnboundedExit unboundedExit(double radius, double opacity, double scale);
  // The enter growth's length for a disc of radius R: √(R / 1024) seconds.
  static double enterDuration(double radius);

 private:
  // The centre the disc travels to, in ink-layer coordinates.
  platform::Point inkCenter() const;

  bool useCustomInkCenter_ = false;
  platform::Point customInkCenter_;
  std::shared_ptr<platform::KeyframeAnimation> foregroundOpacityAnim_;
  std::shared_ptr<platform::KeyframeAnimation> foregroundPositionAnim_;
  std::shared_ptr<platform::KeyframeAnimation> foregroundScaleAnim_;
};
