/*
 * Implements a track control with a round thumb on a masked track, whose inner layer paints the
 * filled part between an anchor value and the current value. Value conversions go through a
 * geometry copy that carries the live bounds width and frame height. setValue clamps the value,
 * tells the delegate about a jump and calls updateThumbTrackAnimated. That method may play the
 * move in two legs through the anchor, then calls updateViewsAnimated to place the views, which in
 * turn calls updateColorsAnimated to pick colours by enabled state and interpolation mode. Tap and
 * pan recognizers turn touch points into values, and value-changed actions go out only when the
 * value differs from the last dispatched one. commonInit relies on shared_from_this, so the track
 * must already be owned by a shared_ptr, as initWithFrame ensures.
 */
#include "uikit/thumb_track.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/animation/media_timing_function.h"
#include "platform/animation/transaction.h"
#include "platform/ui/pan_gesture_recognizer.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "uikit/color_utils.h"

namespace {

// Begin from the current state and allow user interaction.
constexpr uint64_t kSettleOptions = platform::kViewAnimationOptionAllowUserInteraction |
                                    platform::kViewAnimationOptionBeginFromCurrentState;

platform::Color Blend(const std::optional<platform::Color>& from, const platform::Color& to,
                      double percent) {
  // A missing off colour blends from white with zero alpha, so at percent 0 the result starts
  // transparent.
  const ColorRef blended = KRVx_zov_interpolateFromColor(
      from.value_or(platform::Color::white(0, 0)), to, percent);
  // If the blended colour has no RGBA components, the same transparent colour is returned.
  return blended.rgbaComponents().value_or(platform::Color::white(0, 0));
}

}  // namespace

std::shared_ptr<KRVx_VNTThumbTrack> KRVx_VNTThumbTrack::initWithFrame(
    const platform::Rect& frame, std::shared_ptr<const KRVx_VNTColorGroup> colorGroup) {
  // The view is made as a shared_ptr before commonInit, because commonInit calls shared_from_this
  // and weakSelf.
  auto track = platform::View::make<KRVx_VNTThumbTrack>(frame);
  track->commonInit(std::move(colorGroup));
  return track;
}

// Recognizer targets and animation completions hold this weak pointer, so they do not keep the
// track alive.
std::weak_ptr<KRVx_VNTThumbTrack> KRVx_VNTThumbTrack::weakSelf() {
  return std::static_pointer_cast<KRVx_VNTThumbTrack>(shared_from_this());
}

void KRVx_VNTThumbTrack::commonInit(std::shared_ptr<const KRVx_VNTColorGroup> group) {
  setUserInteractionEnabled(true);
  // The thumb is a 2×radius square with corner radius equal to the radius, which makes it a
  // circle.
  const double radius = geometry_.thumbRadius;

  // Added first but kept above the track by its z-position.
  thumbView_ = KRVx_VNTThumbView::initWithFrame({0, 0, 2 * radius, 2 * radius});
  thumbView_->setBorderWidth(2.0);
  thumbView_->setCornerRadius(radius);
  thumbView_->layer()->setZPosition(1.0);
  addSubview(thumbView_);

  // The track takes no touches, so they go to the control and its recognizers.
  trackView_ = platform::View::create();
  trackView_->setUserInteractionEnabled(false);
  // With the even-odd rule, a gap rectangle added inside the rounded track path is cut out of the
  // mask (see updateTrackMask).
  trackMaskLayer_ = platform::ShapeLayer::create();
  trackMaskLayer_->setFillColor(platform::Color{0, 0, 0, 1});
  trackMaskLayer_->setStrokeColor(std::nullopt);
  trackMaskLayer_->setFillRule(platform::FillRule::EvenOdd);
  trackView_->layer()->setMask(trackMaskLayer_);
  // The filled-part layer lives inside the masked track view, so it gets the same rounded ends and
  // gaps.
  onLayer_ = platform::Layer::create();
  trackView_->layer()->addSublayer(onLayer_);
  addSubview(trackView_);

  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  tap->addTarget(weakSelf(), [this](platform::GestureRecognizer& r) { handleTapGesture(r); });
  platform::AddGestureRecognizer(shared_from_this(), tap);
  tapRecognizer_ = tap;

  auto pan = std::make_shared<platform::PanGestureRecognizer>();
  pan->addTarget(weakSelf(), [this](platform::GestureRecognizer& r) { handlePanGesture(r); });
  // The pan does not cancel the view's touches, so touch handling on the view goes on during a
  // drag.
  pan->setCancelsTouchesInView(false);
  panRecognizer_ = pan;
  // Attaches the pan to the whole control or only to the thumb, depending on
  // panningAllowedOnEntireControl_.
  updatePanRecognizerTarget();

  // The ink colour comes with the colour group below.
  std::weak_ptr<WKCInkTouchControllerDelegate> inkDelegate =
      std::static_pointer_cast<KRVx_VNTThumbTrack>(shared_from_this());
  // The ink controller is created with no colour. setColorGroup below sets the ink colour, which
  // is why it must run after the controller exists.
  inkTouchController_ = KRVx_WKCInkTouchController::initWithTouchableView(
      thumbView_, std::optional<platform::Color>(), inkDelegate);
  inkTouchController_->defaultInkView()->setInkStyle(KRVx_WKCInkStyleUnbounded);

  setColorGroup(std::move(group));
  // The track starts at the minimum value, placed without animation.
  setValue(geometry_.minimumValue, false);
}

void KRVx_VNTThumbTrack::setColorGroup(std::shared_ptr<const KRVx_VNTColorGroup> group) {
  // A null group falls back to the default blue colour group.
  colorGroup_ = group ? std::move(group) : KRVx_VNTColorGroup::orvaneBlueColors();
  thumbOnColor_ = colorGroup_->regularColor();
  trackOnColor_ = thumbOnColor_;
  // A switch's track is the paler half of the blend.
  if (interpolateOnOffColors_) trackOnColor_.alpha = 0.5;
  // This null check matters because commonInit can reach here through an earlier path before the
  // ink controller is made.
  if (inkTouchController_) {
    inkTouchController_->defaultInkView()->setInkColor(colorGroup_->buttonInkColor());
  }
  updateColorsAnimated(false, 0);
}

void KRVx_VNTThumbTrack::setThumbOffColor(std::optional<platform::Color> color) {
  thumbOffColor_ = color;
  updateColorsAnimated(false, 0);
}

void KRVx_VNTThumbTrack::setTrackOffColor(std::optional<platform::Color> color) {
  trackOffColor_ = color;
  updateColorsAnimated(false, 0);
}

void KRVx_VNTThumbTrack::setThumbDisabledColor(std::optional<platform::Color> color) {
  thumbDisabledColor_ = color;
  updateColorsAnimated(false, 0);
}

void KRVx_VNTThumbTrack::setTrackDisabledColor(std::optional<platform::Color> color) {
  trackDisabledColor_ = color;
  updateColorsAnimated(false, 0);
}

void KRVx_VNTThumbTrack::setInterpolateOnOffColors(bool interpolate) {
  interpolateOnOffColors_ = interpolate;
  // Re-applying the group recomputes the on track colour, which is half alpha only when
  // interpolating.
  if (colorGroup_) setColorGroup(colorGroup_);
}

KRVx_VNTThumbTrackGeometry KRVx_VNTThumbTrack::geometry() const {
  // The stored geometry has no size. The live bounds width and frame height are filled in on each
  // call, so conversions follow resizes.
  KRVx_VNTThumbTrackGeometry g = geometry_;
  g.boundsWidth = bounds().size.width;
  g.frameHeight = frame().size.height;
  return g;
}

double KRVx_VNTThumbTrack::relativeValueForValue(double value) const {
  return geometry().relativeValueForValue(value);
}

double KRVx_VNTThumbTrack::closestValueToTargetValue(double target) const {
  return geometry().closestValueToTargetValue(target);
}

platform::Point KRVx_VNTThumbTrack::thumbPositionForValue(double value) const {
  return geometry().thumbPositionForValue(value);
}

double KRVx_VNTThumbTrack::valueForThumbPosition(const platform::Point& position) const {
  return geometry().valueForThumbPosition(position);
}

double KRVx_VNTThumbTrack::thumbPanRange() const { return geometry().thumbPanRange(); }

double KRVx_VNTThumbTrack::thumbPanOffset() const {
  // The thumb's left edge is taken as a fraction of the pan range.
  return thumbView_->frame().minX() / thumbPanRange();
}

bool KRVx_VNTThumbTrack::isThumbAtStart() const {
  // A thumb centre within 2 points of the minimum position counts as being at the start. This
  // picks the disabled border colour.
  return std::fabs(thumbView_->center().x - thumbPositionForValue(geometry_.minimumValue).x) < 2.0;
}

void KRVx_VNTThumbTrack::setValue(double value, bool animated, bool userGenerated,
                                  std::function<void(bool finished)> completion) {
  const double previous = value_;
  // The value is clamped through the geometry before anything is compared or stored.
  const double target = geometry().clampedValueForTargetValue(value);
  // The delegate hears about a jump only when the clamped value really differs from the current
  // one.
  if (!KRVx_VNTThumbTrackGeometry::valuesAreEqual(target, previous)) {
    if (auto d = delegate()) d->thumbTrackWillJumpToValue(*this, target);
  }
  value_ = target;
  // Programmatic values count as already dispatched, so they never trigger a value-changed action
  // later. User moves leave lastDispatchedValue_ alone so that sendDiscreteChangeAction fires.
  if (!userGenerated) lastDispatchedValue_ = target;
  updateThumbTrackAnimated(animated, previous, std::move(completion));
}

void KRVx_VNTThumbTrack::setMinimumValue(double minimum) {
  geometry_.minimumValue = minimum;
  // Only the stored value is raised to the new minimum. setValue is bypassed, so no delegate call
  // and no snapping happen here.
  if (value_ < minimum) value_ = minimum;
  updateViewsAnimated(false, 0);
}

void KRVx_VNTThumbTrack::setMaximumValue(double maximum) {
  geometry_.maximumValue = maximum;
  if (value_ > maximum) value_ = maximum;
  updateViewsAnimated(false, 0);
}

void KRVx_VNTThumbTrack::setNumDiscreteValues(uint64_t count) {
  geometry_.numDiscreteValues = count;
  // The current value is re-run through setValue so that it is clamped again under the new count.
  setValue(value_);
}

void KRVx_VNTThumbTrack::setFilledTrackAnchorValue(double anchor) {
  // The anchor is clamped to the range as it stands now: with a range of 0…10, an anchor of 15
  // becomes 10. Changing the range later does not re-clamp it.
  filledTrackAnchorValue_ =
      std::max(geometry_.minimumValue, std::min(anchor, geometry_.maximumValue));
  updateViewsAnimated(false, 0);
}

void KRVx_VNTThumbTrack::setThumbRadius(double radius) {
  geometry_.thumbRadius = radius;
  thumbView_->setCornerRadius(radius);
  const platform::Point center = thumbView_->center();
  // The thumb is resized around its current centre so that it does not shift when the radius
  // changes.
  thumbView_->setFrame({center.x - radius, center.y - radius, 2 * radius, 2 * radius});
  setNeedsLayout();
}

double KRVx_VNTThumbTrack::thumbMaxRippleRadius() const {
  return inkTouchController_->defaultInkView()->maxRippleRadius();
}

void KRVx_VNTThumbTrack::setThumbMaxRippleRadius(double radius) {
  inkTouchController_->defaultInkView()->setMaxRippleRadius(radius);
}

bool KRVx_VNTThumbTrack::inkTouchControllerShouldProcessInkTouchesAtTouchLocation(
    KRVx_WKCInkTouchController& /*controller*/, const platform::Point& /*location*/) {
  // Ink shows on the thumb only while shouldDisplayInk_ is set.
  return shouldDisplayInk_;
}

void KRVx_VNTThumbTrack::setPanningAllowedOnEntireControl(bool allowed) {
  // Returns early when nothing changed, so the recognizer is not detached and re-attached for
  // nothing.
  if (allowed == panningAllowedOnEntireControl_) return;
  panningAllowedOnEntireControl_ = allowed;
  updatePanRecognizerTarget();
}

void KRVx_VNTThumbTrack::updatePanRecognizerTarget() {
  // The pan is detached from its current view first, so it is never attached to both the control
  // and the thumb.
  if (auto view = panRecognizer_->view()) platform::RemoveGestureRecognizer(view, panRecognizer_);
  if (panningAllowedOnEntireControl_) {
    platform::AddGestureRecognizer(shared_from_this(), panRecognizer_);
  } else {
    platform::AddGestureRecognizer(thumbView_, panRecognizer_);
  }
}

void KRVx_VNTThumbTrack::updateThumbTrackAnimated(bool animated, double previousValue,
                                                  std::function<void(bool finished)> completion) {
  // Each call bumps the generation. A two-leg completion compares against it to tell whether a
  // newer move has started since.
  const uint64_t generation = ++settleGeneration_;
  const double value = value_;
  const double duration = animated ? kSettleDuration : 0;
  // Without animation there are no legs to show: the thumb and the filled part go straight to
  // the value, and the value never reads as the anchor meanwhile.
  const auto firstLeg =
      animated ? KRVx_VNTThumbTrackFirstLegDuration(previousValue, value, filledTrackAnchorValue_,
                                                    duration)
               : std::nullopt;
  // When a first-leg duration comes back, the move plays in two legs: first to the anchor, then
  // the rest of the duration to the target.
  if (firstLeg) {
    const double first = *firstLeg;
    const double second = duration - first;
    auto weak = weakSelf();
    // value_ briefly holds the anchor so that the first leg's updateViewsAnimated places the thumb
    // and filled part there.
    value_ = filledTrackAnchorValue_;
    platform::View::animateWithOptions(
        first, 0, kSettleOptions, [this, animated, first] { updateViewsAnimated(animated, first); },
        [weak, generation, value, animated, second, completion](bool /*finished*/) {
          auto self = weak.lock();
          if (!self) return;
          if (generation != self->settleGeneration_) {
            // A newer move (a touch, another value) took over: leave its value alone.
            if (completion) completion(false);
            return;
          }
          // The real target is restored before the second leg, so its layout animates from the
          // anchor to the value.
          self->value_ = value;
          platform::View::animateWithOptions(
              second, 0, kSettleOptions,
              [self, animated, second] { self->updateViewsAnimated(animated, second); },
              [completion](bool done) {
                if (completion) completion(done);
              });
        });
    return;
  }
  if (animated) {
    platform::View::animateWithOptions(
        duration, 0, kSettleOptions,
        [this, animated, duration] { updateViewsAnimated(animated, duration); },
        [completion](bool finished) {
          if (completion) completion(finished);
        });
    return;
  }
  // Without animation the views jump at once and the completion is reported as finished.
  updateViewsAnimated(false, 0);
  if (completion) completion(true);
}

void KRVx_VNTThumbTrack::updateViewsAnimated(bool animated, double duration) {
  // The thumb centre follows the value, and the track spans the full width, vertically centred at
  // trackHeight_.
  thumbView_->setCenter(thumbPositionForValue(value_));
  const platform::Rect b = bounds();
  trackView_->setFrame(
      {0, frame().size.height / 2 - trackHeight_ / 2, b.size.width, trackHeight_});
  updateColorsAnimated(animated, duration);
}

void KRVx_VNTThumbTrack::updateColorsAnimated(bool /*animated*/, double duration) {
  // Does nothing until the thumb view exists. commonInit reaches this method through
  // setColorGroup.
  if (!thumbView_) return;
  // While disabled, the thumb shows a border only at the start, and the filled layer is cleared so
  // that no filled part shows.
  if (!isEnabled()) {
    thumbView_->setBackgroundColor(thumbDisabledColor_);
    thumbView_->layer()->setBorderColor(isThumbAtStart() ? thumbDisabledColor_
                                                : std::optional<platform::Color>(clearColor_));
    trackView_->setBackgroundColor(trackDisabledColor_);
    onLayer_->setBackgroundColor(clearColor_);
    return;
  }
  // While interpolating, thumb and track blend from the off colour to the on colour by the
  // relative value. The filled layer stays clear, so the whole track shows the blend.
  if (interpolateOnOffColors_) {
    const double r = relativeValueForValue(value_);
    const platform::Color thumb = Blend(thumbOffColor_, thumbOnColor_, r);
    thumbView_->setBackgroundColor(thumb);
    thumbView_->layer()->setBorderColor(thumb);
    trackView_->setBackgroundColor(Blend(trackOffColor_, trackOnColor_, r));
    onLayer_->setBackgroundColor(clearColor_);
    return;
  }
  // Otherwise the colours are solid: the track shows the off colour and the filled layer the on
  // colour.
  thumbView_->setBackgroundColor(thumbOnColor_);
  thumbView_->layer()->setBorderColor(thumbOnColor_);
  trackView_->setBackgroundColor(trackOffColor_);
  onLayer_->setBackgroundColor(trackOnColor_);
  // The filled layer's frame change eases in and out over the given duration.
  platform::TransactionScope transaction;
  platform::Transaction::setAnimationTimingFunction(
      platform::MediaTimingFunction::named(platform::kMediaTimingFunctionEaseInEaseOut));
  platform::Transaction::setAnimationDuration(duration);
  // A zero duration (or NaN) turns off implicit actions, so the frame jumps.
  if (!(duration > 0)) platform::Transaction::setDisableActions(true);
  onLayer_->setFrame(KRVx_VNTThumbTrackFilledFrame(geometry(), filledTrackAnchorValue_, value_,
                                                   trackHeight_, trackEndsAreInset_));
}

void KRVx_VNTThumbTrack::updateTrackMask() {
  KRVx_VNTThumbTrackMaskInput in;
  in.boundsWidth = bounds().size.width;
  in.trackHeight = trackHeight_;
  in.thumbCornerRadius = thumbView_->cornerRadius();
  in.endsAreInset = trackEndsAreInset_;
  in.endsAreRounded = trackEndsAreRounded_;
  // The thumb gap is cut only while disabled with thumb gaps on. The thumb rect is converted into
  // track coordinates first.
  if (!isEnabled() && disabledTrackHasThumbGaps_) {
    in.thumbInTrack = thumbView_->convertRectToView(thumbView_->bounds(), trackView_.get());
  }
  trackMaskShape_ = KRVx_VNTThumbTrackMaskShapeFor(in);
  // The track is a rounded rect, with the gap added as a second rect that the even-odd rule turns
  // into a hole.
  platform::ShapePath path =
      platform::ShapePath::roundedRect(trackMaskShape_.track, trackMaskShape_.cornerRadius);
  if (trackMaskShape_.gap) path.addRect(*trackMaskShape_.gap);
  platform::TransactionScope transaction;
  // The mask updates without implicit animation.
  platform::Transaction::setDisableActions(true);
  trackMaskLayer_->setFrame(trackView_->bounds());
  trackMaskLayer_->setPath(std::move(path));
}

void KRVx_VNTThumbTrack::interruptAnimation() {
  auto thumbLayer = thumbView_->layer();
  {
    platform::TransactionScope transaction;
    platform::Transaction::setDisableActions(true);
    // The thumb's model position is set to where it is shown on screen before its animations are
    // removed, so it stops in place instead of jumping to the animation's end.
    thumbLayer->setPosition(thumbLayer->presentationLayer()->position());
  }
  thumbLayer->removeAllAnimations();
  trackView_->layer()->removeAllAnimations();
  onLayer_->removeAllAnimations();
}

void KRVx_VNTThumbTrack::sendContinuousChangeAction() {
  // Continuous changes dispatch only while continuousUpdateEvents_ is on.
  if (!continuousUpdateEvents_) return;
  sendDiscreteChangeAction();
}

void KRVx_VNTThumbTrack::sendDiscreteChangeAction() {
  // No action goes out if the value equals the last dispatched one. Otherwise the new value is
  // recorded first.
  if (KRVx_VNTThumbTrackGeometry::valuesAreEqual(value_, lastDispatchedValue_)) return;
  lastDispatchedValue_ = value_;
  sendActionsForControlEvents(platform::kControlEventValueChanged);
}

void KRVx_VNTThumbTrack::setEnabled(bool enabled) {
  platform::Control::setEnabled(enabled);
  // Re-enabling re-applies the colour group. Both enabling and disabling refresh the colours at
  // once.
  if (enabled && colorGroup_) setColorGroup(colorGroup_);
  updateColorsAnimated(false, 0);
  // The track is cut around a disabled thumb at the next layout.
  setNeedsLayout();
}

void KRVx_VNTThumbTrack::layoutSubviews() {
  platform::Control::layoutSubviews();
  // The mask is rebuilt before the views are placed, using the current bounds and thumb radius.
  updateTrackMask();
  updateViewsAnimated(false, 0);
}

bool KRVx_VNTThumbTrack::pointInside(const platform::Point& point) const {
  const platform::Rect b = bounds();
  // A bounds height h below kMinimumTouchHeight m grows the hit area by (m − h) / 2 on every side,
  // horizontally as well.
  const double grow = std::max(0.0, (kMinimumTouchHeight - b.size.height) / 2);
  return point.x >= b.minX() - grow && point.x < b.maxX() + grow && point.y >= b.minY() - grow &&
         point.y < b.maxY() + grow;
}

void KRVx_VNTThumbTrack::handleTapGesture(platform::GestureRecognizer& recognizer) {
  if (!isEnabled()) return;
  // Only a finished tap acts. Disabled controls ignore taps.
  if (recognizer.state() != platform::GestureRecognizerState::kEnded) return;
  // Running animations are stopped so that the tap works from the thumb's shown position.
  interruptAnimation();
  const platform::Point p = recognizer.locationInView(this);
  // A delegate that implements the check can veto the jump to the tapped value.
  if (auto d = delegate(); d && d->respondsToShouldJumpToValue()) {
    if (!d->thumbTrackShouldJumpToValue(*this, valueForThumbPosition(p))) return;
  }
  // When taps on the thumb are not allowed, a tap within the thumb's radius of its centre is
  // ignored.
  if (!tapsAllowedOnThumb_) {
    const platform::Point c = thumbPosition();
    if (std::hypot(p.x - c.x, p.y - c.y) < thumbView_->cornerRadius()) return;
  }
  setValueFromThumbPosition(p, true);
}

void KRVx_VNTThumbTrack::setValueFromThumbPosition(const platform::Point& position, bool isTap) {
  const double minimum = geometry_.minimumValue, maximum = geometry_.maximumValue;
  double target;
  // With two discrete values a tap toggles: on 0…1, a value of 0 is below 0.5, so it goes to 1,
  // and 1 goes to 0.
  if (isTap && geometry_.numDiscreteValues == 2) {
    target = value_ < (minimum + maximum) / 2 ? maximum : minimum;
  } else {
    // Any other position snaps to the closest allowed value.
    target = closestValueToTargetValue(valueForThumbPosition(position));
  }
  if (auto d = delegate()) d->thumbTrackWillAnimateToValue(*this, target);
  auto weak = weakSelf();
  // The move animates and counts as user-generated. Its completion sends the value-changed action
  // and tells the delegate, whether or not the animation finished.
  setValue(target, true, true, [weak, target](bool /*finished*/) {
    auto self = weak.lock();
    if (!self) return;
    self->sendDiscreteChangeAction();
    if (auto d = self->delegate()) d->thumbTrackDidAnimateToValue(*self, target);
  });
}

void KRVx_VNTThumbTrack::handlePanGesture(platform::GestureRecognizer& recognizer) {
  if (!isEnabled()) return;
  interruptAnimation();
  const auto state = recognizer.state();
  const platform::Point location = recognizer.locationInView(this);
  if (state == platform::GestureRecognizerState::kBegan) {
    // The finger's offset from the thumb centre is kept so that the thumb does not jump under the
    // finger.
    panGrabOffset_ = location.x - thumbPosition().x;
    tracking_ = true;
    sendActionsForControlEvents(platform::kControlEventTouchDown);
  }
  if (state == platform::GestureRecognizerState::kBegan ||
      state == platform::GestureRecognizerState::kChanged) {
    // Only x matters for the value: the grab offset is subtracted and y is passed as 0. The value
    // is set without animation so it follows the finger.
    setValue(valueForThumbPosition({location.x - panGrabOffset_, 0}), false, true, nullptr);
  }
  // Continuous actions go out on drag changes only, not on the first touch.
  if (state == platform::GestureRecognizerState::kChanged) sendContinuousChangeAction();
  if (state == platform::GestureRecognizerState::kEnded) {
    // On release, the thumb snaps with animation from where it is. Touch-up-inside uses the
    // enlarged hit area from pointInside.
    setValueFromThumbPosition(thumbPosition(), false);
    tracking_ = false;
    sendActionsForControlEvents(pointInside(location) ? platform::kControlEventTouchUpInside
                                                      : platform::kControlEventTouchUpOutside);
  }
  // A cancelled drag also snaps to the nearest allowed value but sends touch-cancel instead of a
  // touch-up.
  if (state == platform::GestureRecognizerState::kCancelled) {
    setValueFromThumbPosition(thumbPosition(), false);
    tracking_ = false;
    sendActionsForControlEvents(platform::kControlEventTouchCancel);
  }
}
