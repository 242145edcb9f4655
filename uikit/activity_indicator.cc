/*
 * Drives a circular spinner as a chain of animation steps. runStep adds a step's animations in a
 * transaction, and that transaction's completion calls strokeRotationCycleFinished, which picks
 * the next step from mode_ and the state just finished. In mode 0 an outer layer and the stroke
 * turn while stroke start and end chase each other. In mode 1 stroke end moves to the progress,
 * and transitions between the modes choose rotation offsets so the arc does not jump. animating_
 * records what callers asked for and animationsAdded_ whether steps really run, while window moves
 * and background notifications start and stop the real animations. generation_ lets
 * removeAnimations silence completions already in flight.
 */
#include "uikit/activity_indicator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/animation/transaction.h"
#include "platform/foundation/application.h"
#include "platform/foundation/time_source.h"
#include "uikit/animation_curve.h"

namespace {

// The kit's constants are single-precision values used in double arithmetic.
const double kCycleDuration = static_cast<double>(4.0f / 3.0f);
// Half of kCycleDuration. In a rotation cycle the stroke end grows over the first half and the
// stroke start catches up over the second.
const double kHalfCycle = static_cast<double>(2.0f / 3.0f);
// Angle the outer layer advances per cycle, from n·step to (n+1)·step.
const double kOuterStep = M_PI * static_cast<double>(0.2f);
// Floor on transition durations, so very short moves still animate visibly.
const double kLeastDuration = static_cast<double>(1.0f / 6.0f);
// Used by normalizedRotationForCycle (cycle × divisor / 2) and to turn fractions of a turn into
// transition durations.
constexpr double kRotationDivisor = 3.2000000029802322;
constexpr const char kRotationKey[] = "transform.rotation.z";

// holdBefore maps to fillsBackwards, so an animation with a later begin time shows its from value
// until it starts.
std::shared_ptr<platform::BasicAnimation> Basic(const char* keyPath, double from, double to,
                                                double duration, bool holdBefore) {
  auto animation = platform::BasicAnimation::withKeyPath(keyPath);
  animation->setFromValue(platform::Value(from));
  animation->setToValue(platform::Value(to));
  animation->setDuration(duration);
  // Kept after the end so consecutive steps join; stroke steps also show their start early.
  animation->setRemovedOnCompletion(false);
  animation->setFillsBackwards(holdBefore);
  return animation;
}

void Add(platform::Layer& layer, const std::shared_ptr<platform::BasicAnimation>& animation) {
  layer.addAnimation(animation, animation->keyPath());
}

std::shared_ptr<const platform::MediaTimingFunction> Curve(uint64_t curve) {
  return KRVx_VNTAnimationCurve::animationTimingFunctionForCurve(curve);
}

}  // namespace

// Built on first use and kept for the process lifetime, in blue, red, yellow, green order.
const std::vector<platform::Color>& KRVx_VNTActivityIndicator::defaultColors() {
  static const auto* colors = [] {
    auto* list = new std::vector<platform::Color>();
    for (const auto& group :
         {KRVx_VNTColorGroup::orvaneBlueColors(), KRVx_VNTColorGroup::orvaneRedColors(),
          KRVx_VNTColorGroup::orvaneYellowColors(), KRVx_VNTColorGroup::orvaneGreenColors()}) {
      list->push_back(group->regularColor());
    }
    return list;
  }();
  return *colors;
}

std::shared_ptr<KRVx_VNTActivityIndicator> KRVx_VNTActivityIndicator::initWithFrame(
    const platform::Rect& frame, std::weak_ptr<VNTActivityIndicatorDelegate> delegate) {
  // commonInit calls weakSelf, which needs shared_from_this, so it must run after make has placed
  // the object under a shared_ptr, not in the constructor.
  auto indicator = make<KRVx_VNTActivityIndicator>(frame);
  indicator->commonInit(std::move(delegate));
  return indicator;
}

KRVx_VNTActivityIndicator::~KRVx_VNTActivityIndicator() {
  // Removes both observers registered in commonInit. Their closures hold only weak pointers, so a
  // notification arriving during teardown does nothing.
  for (auto token : observers_) platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

std::weak_ptr<KRVx_VNTActivityIndicator> KRVx_VNTActivityIndicator::weakSelf() {
  return std::static_pointer_cast<KRVx_VNTActivityIndicator>(shared_from_this());
}

void KRVx_VNTActivityIndicator::commonInit(std::weak_ptr<VNTActivityIndicatorDelegate> delegate) {
  delegate_ = std::move(delegate);
  auto application = platform::Application::shared();
  // Read now so a startAnimating before any notification already knows whether to defer.
  backgrounded_ = application->isInBackground();
  auto center = platform::NotificationCenter::defaultCenter();
  auto weak = weakSelf();
  // Entering the background stops the real animations but keeps animating_, so the foreground
  // observer can resume.
  observers_.push_back(center->addObserver(
      std::string(platform::kApplicationDidEnterBackgroundNotification), application.get(),
      nullptr, [weak](const platform::Notification&) {
        auto self = weak.lock();
        if (!self) return;
        self->backgrounded_ = true;
        if (self->animating_) self->actuallyStopAnimating();
      }));
  observers_.push_back(center->addObserver(
      std::string(platform::kApplicationWillEnterForegroundNotification), application.get(),
      nullptr, [weak](const platform::Notification&) {
        auto self = weak.lock();
        if (!self) return;
        self->backgrounded_ = false;
        // Off a window nothing restarts here; didMoveToWindow restarts once the view is on one.
        if (self->animating_ && self->window()) self->actuallyStartAnimating();
      }));
  // The spinner turns clockwise in every layout direction.
  setSemanticContentAttribute(platform::SemanticContentAttribute::kForceLeftToRight);
  colors_ = defaultColors();
  // The track is added before outer_, so it draws beneath the arc. The stroke sits inside outer_,
  // so the two rotations add up. Start and end both 0 keep the arc invisible until animation
  // begins.
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation([&] {
    track_ = platform::ShapeLayer::create();
    track_->setLineWidth(2);
    track_->setFillColor(std::nullopt);
    track_->setHidden(true);
    layer()->addSublayer(track_);
    outer_ = platform::Layer::create();
    layer()->addSublayer(outer_);
    stroke_ = platform::ShapeLayer::create();
    stroke_->setLineWidth(2);
    stroke_->setFillColor(std::nullopt);
    stroke_->setStrokeStart(0);
    stroke_->setStrokeEnd(0);
    outer_->addSublayer(stroke_);
  });
  resetStrokeColor();
  updateStrokePath();
}

void KRVx_VNTActivityIndicator::layoutSubviews() {
  View::layoutSubviews();
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation([&] {
    const platform::Rect bounds = this->bounds();
    const platform::Rect frame = this->frame();
    // Every layer gets the view's bounds and is centred in it, so the rotations turn about the
    // spinner's centre.
    const platform::Point middle{frame.size.width / 2, frame.size.height / 2};
    for (platform::Layer* layer : {outer_.get(), static_cast<platform::Layer*>(stroke_.get()),
                                   static_cast<platform::Layer*>(track_.get())}) {
      layer->setBounds(bounds);
      layer->setPosition(middle);
    }
  });
  // updateStrokePath reads the stroke layer's position, which has just changed.
  updateStrokePath();
}

void KRVx_VNTActivityIndicator::updateStrokePath() {
  const double lineWidth = stroke_->lineWidth();
  const platform::Point center = stroke_->position();
  platform::ShapePath path;
  // A full circle from the top (−π/2 to 3π/2), so stroke fractions count from twelve o'clock. The
  // radius is inset by half the line width so the line stays within radius_.
  path.addArc(center, radius_ - lineWidth / 2, -M_PI / 2, 3 * M_PI / 2, true);
  stroke_->setPath(path);
  track_->setPath(path);
  stroke_->setNeedsDisplay();
  // The fraction of the circumference one line width covers. For example, width 2 and radius 12
  // give 2 / (24π) ≈ 0.0265.
  minStrokeDifference_ = lineWidth / (2 * M_PI * radius_);
}

void KRVx_VNTActivityIndicator::setRadius(double radius) {
  radius_ = std::clamp(radius, 8.0, 72.0);
  updateStrokePath();
}

void KRVx_VNTActivityIndicator::setSpinnerRadius(double radius) {
  setRadius(radius);
  // Stores the clamped value, so 100 is kept as 72.
  spinnerRadius_ = radius_;
}

// Opens no transaction of its own: stopAnimating calls it inside an animated transaction, the
// other callers inside applyPropertiesWithoutAnimation.
void KRVx_VNTActivityIndicator::setLineWidths(double width) {
  stroke_->setLineWidth(width);
  track_->setLineWidth(width);
}

void KRVx_VNTActivityIndicator::setStrokeWidth(double width) {
  strokeWidth_ = width;
  // strokeWidth_ is also what actuallyStartAnimating restores after a fade-out has set the widths
  // to 0.
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation([&] { setLineWidths(width); });
  updateStrokePath();
}

void KRVx_VNTActivityIndicator::setStrokeColorGroup(KRVx_VNTColorGroup::Ptr group) {
  group_ = std::move(group);
  resetStrokeColor();
}

void KRVx_VNTActivityIndicator::setStrokeColor(const platform::Color& color) {
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation([&] {
    stroke_->setStrokeColor(color);
    platform::Color faint = color;
    faint.alpha = 0.3;
    track_->setStrokeColor(faint);
  });
}

void KRVx_VNTActivityIndicator::resetStrokeColor() {
  // With a group the colour is fixed. Without one, colour cycling restarts at the first colour.
  colorIndex_ = 0;
  if (group_) {
    setStrokeColor(group_->regularColor());
  } else {
    updatePolychromeStrokeColor();
  }
}

void KRVx_VNTActivityIndicator::updatePolychromeStrokeColor() {
  // An empty list leaves the colour unchanged, and the modulo keeps any index in range.
  if (colors_.empty()) return;
  setStrokeColor(colors_[colorIndex_ % colors_.size()]);
}

void KRVx_VNTActivityIndicator::setTrackEnabled(bool enabled) {
  trackEnabled_ = enabled;
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation([&] { track_->setHidden(!enabled); });
}

double KRVx_VNTActivityIndicator::normalizedRotationForCycle(int64_t cycle) {
  // Cycles 0 to 4 give about 0, 0.6, 0.2, 0.8 and 0.4, so the five cycles start the arc at five
  // evenly spaced offsets. Cycle 5 (8.0) comes back to 0, matching the wrap of cycleCount_ at 5.
  const double turns = static_cast<double>(cycle) * kRotationDivisor / 2;
  return turns - std::floor(turns);
}

void KRVx_VNTActivityIndicator::setProgress(double progress) {
  progress_ = std::clamp(progress, 0.0, 1.0);
  // When a step is still running, the new value is taken up when it finishes, through
  // progressStepRequired.
  if (progress_ != currentProgress_ && animating_ && mode_ == 1 && animationsAdded_ &&
      !animationInProgress_) {
    addProgressAnimation();
  }
}

void KRVx_VNTActivityIndicator::setIndicatorMode(int64_t mode) {
  if (mode == mode_) return;
  mode_ = mode;
  // A change made while a step runs is acted on by strokeRotationCycleFinished when that step
  // completes, since it reads mode_. Mode values other than 0 and 1 are stored but start nothing.
  if (!animating_ || !animationsAdded_ || animationInProgress_) return;
  if (mode == 0) addTransitionToIndeterminateCycle();
  if (mode == 1) addTransitionToDeterminateCycle();
}

void KRVx_VNTActivityIndicator::runStep(CompletedState state, const std::function<void()>& add) {
  // One step at a time. Every caller relies on this early return, and anything set inside `add`
  // happens only when the step really starts.
  if (animationInProgress_) return;
  platform::Transaction::begin();
  auto weak = weakSelf();
  // removeAnimations bumps generation_, so a completion captured before that finds a different
  // value and stops.
  const uint64_t generation = generation_;
  platform::Transaction::setCompletionBlock([weak, generation, state] {
    auto self = weak.lock();
    // A step whose animations were taken away has nothing to chain on to.
    if (!self || self->generation_ != generation) return;
    self->lastCompletedState_ = state;
    self->strokeRotationCycleFinished();
  });
  add();
  platform::Transaction::commit();
  // Cleared again at the start of strokeRotationCycleFinished.
  animationInProgress_ = true;
}

void KRVx_VNTActivityIndicator::addStrokeRotationCycle() {
  const double n = static_cast<double>(cycleCount_);
  const double minimum = minStrokeDifference_;
  runStep(kRotationCycle, [&] {
    // The stroke turns 3π/2 per cycle. The stroke end grows by 0.75 in the first half-cycle, and
    // the stroke start begins kHalfCycle later, holding 0 until then. The arc therefore grows to
    // three quarters of a turn, then shrinks back to one line width.
    Add(*outer_, Basic(kRotationKey, n * kOuterStep, (n + 1) * kOuterStep, kCycleDuration, false));
    Add(*stroke_, Basic(kRotationKey, n * M_PI, n * M_PI + 3 * M_PI / 2, kCycleDuration, false));
    auto start = Basic(platform::kShapeLayerStrokeStartKey, 0, 0.75, kHalfCycle, true);
    start->setBeginTime(platform::TimeSource::mediaTimeSeconds() + kHalfCycle);
    start->setTimingFunction(Curve(KRVx_VNTAnimationCurveVintrelEaseInOut));
    Add(*stroke_, start);
    auto end = Basic(platform::kShapeLayerStrokeEndKey, minimum, minimum + 0.75, kHalfCycle, true);
    end->setTimingFunction(Curve(KRVx_VNTAnimationCurveVintrelEaseInOut));
    Add(*stroke_, end);
  });
}

void KRVx_VNTActivityIndicator::addProgressAnimation() {
  runStep(kProgress, [&] {
    // The floor keeps a progress of 0 visible as a dot one line width long. Duration scales with
    // the distance: 0.2 to 0.7 takes 0.5 × 4/3 ≈ 0.667 s.
    currentProgress_ = std::max(minStrokeDifference_, progress_);
    auto end = Basic(platform::kShapeLayerStrokeEndKey, lastProgress_, currentProgress_,
                     std::abs(lastProgress_ - currentProgress_) * kCycleDuration, true);
    end->setTimingFunction(Curve(KRVx_VNTAnimationCurveEaseInOut));
    Add(*stroke_, end);
    lastProgress_ = currentProgress_;
  });
}

void KRVx_VNTActivityIndicator::addTransitionToDeterminateCycle() {
  if (animationInProgress_) return;
  // At cycle 0 the rotation offset is 0, so no turn is needed.
  if (cycleCount_ == 0) {
    // The arc already starts at the top: straight to the progress.
    stroke_->removeAllAnimations();
    outer_->removeAllAnimations();
    currentProgress_ = lastProgress_ = 0;
    lastCompletedState_ = kToDeterminate;
    // Finishing directly as kToDeterminate lets the progress step follow at once if one is needed.
    strokeRotationCycleFinished();
    return;
  }
  const double n = static_cast<double>(cycleCount_);
  currentProgress_ = std::max(minStrokeDifference_, progress_);
  // The fraction of a turn left to bring the arc back to the top. For example, cycle 2 has r ≈
  // 0.2, so rest ≈ 0.8.
  const double rest = 1 - normalizedRotationForCycle(cycleCount_);
  const double duration =
      std::max(kLeastDuration, 2 * (currentProgress_ + rest) / kRotationDivisor * kCycleDuration);
  runStep(kToDeterminate, [&] {
    // The outer layer's from and to are equal, holding its angle while only the stroke turns the
    // rest of the way.
    Add(*outer_, Basic(kRotationKey, n * kOuterStep, n * kOuterStep, duration, false));
    Add(*stroke_, Basic(kRotationKey, n * M_PI, n * M_PI + 2 * M_PI * rest, duration, false));
    auto start = Basic(platform::kShapeLayerStrokeStartKey, 0, 0, duration, true);
    start->setTimingFunction(Curve(KRVx_VNTAnimationCurveVintrelEaseInOut));
    Add(*stroke_, start);
    auto end = Basic(platform::kShapeLayerStrokeEndKey, minStrokeDifference_, currentProgress_,
                     duration, true);
    end->setTimingFunction(Curve(KRVx_VNTAnimationCurveVintrelEaseInOut));
    Add(*stroke_, end);
  });
  lastProgress_ = currentProgress_;
}

void KRVx_VNTActivityIndicator::addTransitionToIndeterminateCycle() {
  if (animationInProgress_) return;
  // Picks the first-reached rotation offset at or past s; on a tie the later cycle wins through
  // <=. For example, lastProgress 0.5 gives s ≈ 0.4735; of the offsets 0, 0.6, 0.2, 0.8 and 0.4,
  // only 0.6 and 0.8 qualify, and cycle 1 (0.6) is closest. If s exceeds 0.8, chosen stays 0.
  const double s = std::max(0.0, lastProgress_ - minStrokeDifference_);
  int64_t chosen = 0;
  double best = -1;
  for (int64_t cycle = 0; cycle < 5; ++cycle) {
    const double r = normalizedRotationForCycle(cycle);
    if (r < s) continue;
    if (best < 0 || r - s <= best) {
      best = r - s;
      chosen = cycle;
    }
  }
  // An arc already at its minimum length goes straight into rotation cycles from cycle 0.
  if (chosen == 0 && lastProgress_ <= minStrokeDifference_) {
    cycleCount_ = 0;
    lastCompletedState_ = kToIndeterminate;
    strokeRotationCycleFinished();
    return;
  }
  cycleCount_ = chosen;
  const double r = normalizedRotationForCycle(chosen);
  // An offset of about 0 means the arc goes a full turn.
  const double t = r > 0.001 ? r : 1.0;
  const double c = currentProgress_;
  const double total = 2 * (t + c) / kRotationDivisor * kCycleDuration;
  const double a = t, b = (t - c) + minStrokeDifference_;
  // The total time is split between start and end in the ratio a : b. For example, t = 0.6, c =
  // 0.5 and min ≈ 0.0265 give total ≈ 0.917 s, a start duration ≈ 0.757 s and an end duration ≈
  // 0.160 s.
  const double startDuration = std::max(kLeastDuration, a * total / (a + b));
  const double endDuration = std::max(kLeastDuration, b * total / (a + b));
  runStep(kToIndeterminate, [&] {
    auto start = Basic(platform::kShapeLayerStrokeStartKey, 0, t, startDuration, true);
    // The start waits until the end's move is over, then sweeps up to t, leaving an arc one line
    // width long.
    start->setBeginTime(platform::TimeSource::mediaTimeSeconds() + endDuration);
    start->setTimingFunction(Curve(KRVx_VNTAnimationCurveVintrelEaseInOut));
    Add(*stroke_, start);
    auto end = Basic(platform::kShapeLayerStrokeEndKey, c, t + minStrokeDifference_, endDuration,
                     true);
    end->setTimingFunction(Curve(KRVx_VNTAnimationCurveVintrelEaseInOut));
    Add(*stroke_, end);
  });
}

bool KRVx_VNTActivityIndicator::progressStepRequired() const {
  // Applies the same floor as addProgressAnimation, so a progress below one line width counts as
  // already shown.
  return mode_ == 1 && std::max(minStrokeDifference_, progress_) != currentProgress_;
}

void KRVx_VNTActivityIndicator::strokeRotationCycleFinished() {
  // Cleared first so the steps started below are not refused by runStep.
  animationInProgress_ = false;
  if (!animationsAdded_) return;
  const CompletedState state = lastCompletedState_;
  if (state == kRotationCycle) {
    if (!group_ && !colors_.empty()) {
      // The colour advances only after a full rotation cycle, and only without a group.
      colorIndex_ = (colorIndex_ + 1) % colors_.size();
      updatePolychromeStrokeColor();
    }
    cycleCount_ = (cycleCount_ + 1) % 5;
  }
  // Mode 0 chains another rotation cycle after a cycle or after arriving in mode 0, and otherwise
  // moves to mode 0. Mode 1 moves to determinate after either of those, and otherwise runs a
  // progress step only if progress has moved. If it has not, the chain waits for setProgress.
  if (mode_ == 0) {
    if (state == kRotationCycle || state == kToIndeterminate) {
      addStrokeRotationCycle();
    } else {
      addTransitionToIndeterminateCycle();
    }
  } else if (mode_ == 1) {
    if (state == kRotationCycle || state == kToIndeterminate) {
      addTransitionToDeterminateCycle();
    } else if (progressStepRequired()) {
      addProgressAnimation();
    }
  }
}

void KRVx_VNTActivityIndicator::startAnimating() {
  // A fade-out still pending is cancelled: clearing animatingOut_ makes its completion return
  // without telling the delegate.
  if (animatingOut_) removeAnimations();
  if (animating_) return;
  animating_ = true;
  if (window() && !backgrounded_) actuallyStartAnimating();
}

void KRVx_VNTActivityIndicator::actuallyStartAnimating() {
  if (animationsAdded_) return;
  animationsAdded_ = true;
  // cycleStart_ picks the starting rotation offset.
  cycleCount_ = cycleStart_;
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation([&] {
    stroke_->setStrokeStart(0);
    stroke_->setStrokeEnd(0.001);
    // Undoes the zero width a fade-out may have left.
    setLineWidths(strokeWidth_);
  });
  resetStrokeColor();
  updateStrokePath();
  if (mode_ == 1) {
    addProgressAnimation();
  } else {
    addStrokeRotationCycle();
  }
}

void KRVx_VNTActivityIndicator::stopAnimating() {
  if (!animating_) return;
  animating_ = false;
  animatingOut_ = true;
  auto weak = weakSelf();
  platform::Transaction::begin();
  // Actions are enabled with a 0.1 s duration, so setLineWidths(0) below animates the thinning.
  platform::Transaction::setDisableActions(false);
  platform::Transaction::setAnimationDuration(0.1);
  platform::Transaction::setCompletionBlock([weak] {
    auto self = weak.lock();
    // animatingOut_ is false when a start or a removal came in since, so the fade no longer owns
    // the layers.
    if (!self || !self->animatingOut_) return;
    self->removeAnimations();
    self->tellDelegate();
  });
  setLineWidths(0);
  platform::Transaction::commit();
}

void KRVx_VNTActivityIndicator::stopAnimatingImmediately() {
  if (!animating_) return;
  animating_ = false;
  actuallyStopAnimating();
  tellDelegate();
}

void KRVx_VNTActivityIndicator::actuallyStopAnimating() {
  // Nothing to undo if the animations never really started.
  if (!animationsAdded_) return;
  removeAnimations();
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation([&] {
    stroke_->setStrokeStart(0);
    stroke_->setStrokeEnd(0);
  });
}

void KRVx_VNTActivityIndicator::removeAnimations() {
  animationsAdded_ = false;
  animatingOut_ = false;
  animationInProgress_ = false;
  ++generation_;
  stroke_->removeAllAnimations();
  outer_->removeAllAnimations();
  // Resets the rotation offset, so the next real start begins from cycleStart_.
  cycleCount_ = 0;
}

void KRVx_VNTActivityIndicator::tellDelegate() {
  auto delegate = delegate_.lock();
  if (!delegate) return;
  // The newer callback is preferred. By default only it answers true, so a delegate overriding
  // just the older method must also override its respondsTo.
  if (delegate->respondsToActivityIndicatorAnimationDidFinish()) {
    delegate->activityIndicatorAnimationDidFinish(*this);
  } else if (delegate->respondsToLoadingAnimationFinished()) {
    delegate->loadingAnimationFinished(*this);
  }
}

void KRVx_VNTActivityIndicator::didMoveToWindow() {
  View::didMoveToWindow();
  // Leaving the window stops the real animations but keeps animating_, so returning to a window
  // restarts them.
  if (!window()) {
    actuallyStopAnimating();
  } else if (animating_ && !backgrounded_) {
    actuallyStartAnimating();
  }
}
