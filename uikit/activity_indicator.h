#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/animation/layer.h"
#include "platform/animation/shape_layer.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "uikit/color_group.h"

class KRVx_VNTActivityIndicator;

// Hears when an indicator's stop has finished. Either method may be left out: an object that
// answers only the older loadingAnimationFinished is told through it.
class VNTActivityIndicatorDelegate {
 public:
  virtual ~VNTActivityIndicatorDelegate() = default;
  virtual bool respondsToActivityIndicatorAnimationDidFinish() const { return true; }
  virtual void activityIndicatorAnimationDidFinish(KRVx_VNTActivityIndicator& /*indicator*/) {}
  virtual bool respondsToLoadingAnimationFinished() const { return false; }
  virtual void loadingAnimationFinished(KRVx_VNTActivityIndicator& /*indicator*/) {}
};

// The kits' circular progress view: an arc that grows, chases its tail and turns while work of
// unknown length goes on (indeterminate mode 0), and shows a fraction of the circle for work of
// known progress (determinate mode 1), with animated transitions between them. It cycles through
// four colours unless a colour group is set, can show a faint track, fades out by thinning its
// line when stopped, and pauses in the background and off screen. Each animation step runs in a
// transaction whose completion decides the next. Main thread only.
class KRVx_VNTActivityIndicator : public platform::View {
 public:
  enum CompletedState : int { kRotationCycle = 0, kToDeterminate = 1, kProgress = 2,
                              kToIndeterminate = 3 };
  static constexpr double kDefaultHeight = 24;

  static std::shared_ptr<KRVx_VNTActivityIndicator> initWithFrame(
      const platform::Rect& frame, std::weak_ptr<VNTActivityIndicatorDelegate> delegate = {});
  ~KRVx_VNTActivityIndicator() override;

  // The regular colours of the blue, red, yellow and green groups.
  static const std::vector<platform::Color>& defaultColors();

  std::shared_ptr<VNTActivityIndicatorDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<VNTActivityIndicatorDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  bool isAnimating() const { return animating_; }
  double radius() const { return radius_; }
  // Clamped to 8..72.
  void setRadius(double radius);
  double spinnerRadius() const { return spinnerRadius_; }
  void setSpinnerRadius(double radius);
  double strokeWidth() const { return strokeWidth_; }
  void setStrokeWidth(double width);
  const KRVx_VNTColorGroup::Ptr& strokeColorGroup() const { return group_; }
  void setStrokeColorGroup(KRVx_VNTColorGroup::Ptr group);
  // The arc's colour, the track's at alpha 0.3.
  void setStrokeColor(const platform::Color& color);
  int64_t cycleStart() const { return cycleStart_; }
  void setCycleStart(int64_t cycle) { cycleStart_ = cycle; }
  uint64_t polychromeColorCount() const { return colorIndex_; }
  bool isTrackEnabled() const { return trackEnabled_; }
  void setTrackEnabled(bool enabled);
  bool showTrack() const { return trackEnabled_; }
  void setShowTrack(bool show) { setTrackEnabled(show); }
  double progress() const { return progress_; }
  // Clamped to 0..1.
  void setProgress(double progress);
  int64_t indicatorMode() const { return mode_; }
  void setIndicatorMode(int64_t mode);
  int64_t cycleCount() const { return cycleCount_; }
  const std::vector<platform::Color>& cycleColors() const { return colors_; }
  const std::shared_ptr<platform::Layer>& outerRotationLayer() const { return outer_; }
  const std::shared_ptr<platform::ShapeLayer>& strokeLayer() const { return stroke_; }
  const std::shared_ptr<platform::ShapeLayer>& trackLayer() const { return track_; }
  // The fraction of the circle one stroke width covers.
  double minStrokeDifference() const { return minStrokeDifference_; }

  void startAnimating();
  // Fades out over 0.1 s, then tells the delegate.
  void stopAnimating();
  void stopAnimatingImmediately();

  void resetStrokeColor();
  void updateStrokePath();
  void updatePolychromeStrokeColor();
  // The fractional part of n × 1.6: where the arc starts after n rotation cycles.
  static double normalizedRotationForCycle(int64_t cycle);

  void layoutSubviews() override;
  void didMoveToWindow() override;

 private:
  void commonInit(std::weak_ptr<VNTActivityIndicatorDelegate> delegate);
  void actuallyStartAnimating();
  void actuallyStopAnimating();
  void removeAnimations();
  void tellDelegate();
  // Runs `add` in a transaction whose completion records the state and goes on; nothing while
  // a step is running.
  void runStep(CompletedState state, const std::function<void()>& add);
  void addStrokeRotationCycle();
  void addProgressAnimation();
  void addTransitionToDeterminateCycle();
  void addTransitionToIndeterminateCycle();
  void strokeRotationCycleFinished();
  bool progressStepRequired() const;
  void setLineWidths(double width);
  std::weak_ptr<KRVx_VNTActivityIndicator> weakSelf();

  std::weak_ptr<VNTActivityIndicatorDelegate> delegate_;
  bool animating_ = false;
  double radius_ = 12;
  double spinnerRadius_ = 0;
  double strokeWidth_ = 2;
  KRVx_VNTColorGroup::Ptr group_;
  int64_t cycleStart_ = 0;
  uint64_t colorIndex_ = 0;
  bool trackEnabled_ = false;
  double progress_ = 0;
  int64_t mode_ = 0;
  int64_t cycleCount_ = 0;
  std::vector<platform::Color> colors_;
  std::shared_ptr<platform::Layer> outer_;
  std::shared_ptr<platform::ShapeLayer> stroke_;
  std::shared_ptr<platform::ShapeLayer> track_;
  double minStrokeDifference_ = 0;

  bool animatingOut_ = false;
  bool animationsAdded_ = false;
  bool animationInProgress_ = false;
  bool backgrounded_ = false;
  double currentProgress_ = 0;
  double lastProgress_ = 0;
  CompletedState lastCompletedState_ = kRotationCycle;
  // Bumped whenever the animations are removed, so that a step's completion arriving after
  // that does not chain on.
  uint64_t generation_ = 0;
  std::vector<platform::NotificationObserverToken> observers_;
};
