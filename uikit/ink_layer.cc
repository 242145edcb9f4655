/*
 * Builds and drives the ink layer. create runs commonInit, which clips the layer to its bounds and
 * adds the composite circle, and layoutSublayers re-centres and re-masks that circle whenever the
 * bounds or the maximum radius change. spreadFromPoint configures a fresh background and
 * foreground ripple and makes both enter. The evaporate methods store a block and reset, handing
 * both ripples their exit; only the foreground reports back, through animationDidStop.
 */
#include "uikit/ink_layer.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "platform/animation/transaction.h"

namespace {

// A shape layer over `frame` filled opaque along a path, for masks (only its alpha counts).
std::shared_ptr<platform::ShapeLayer> MaskLayer(const platform::Rect& frame,
                                                platform::ShapePath path) {
  auto mask = platform::ShapeLayer::create();
  mask->setFrame(frame);
  mask->setFillColor(platform::Color::white(1));
  mask->setStrokeColor(std::nullopt);
  mask->setPath(std::move(path));
  return mask;
}

}  // namespace

std::shared_ptr<KRVx_WKCInkLayer> KRVx_WKCInkLayer::create() {
  auto layer = std::make_shared<KRVx_WKCInkLayer>();
  layer->commonInit();
  return layer;
}

void KRVx_WKCInkLayer::commonInit() {
  platform::TransactionScope scope;
  platform::Transaction::setDisableActions(true);
  setMasksToBounds(true);
  bounded_ = true;
  compositeRipple_ = platform::ShapeLayer::create();
  compositeRipple_->setStrokeColor(std::nullopt);
  addSublayer(compositeRipple_);
}

void KRVx_WKCInkLayer::setMaxRippleRadius(double radius) {
  maxRippleRadius_ = radius;
  layoutSublayers();
}

double KRVx_WKCInkLayer::rippleRadius() const {
  // For bounds of 300 by 400 with no maximum, the diagonal is 500 and the radius 250.
  if (maxRippleRadius_ > 0) return maxRippleRadius_;
  const platform::Size size = bounds().size;
  return std::hypot(size.width, size.height) / 2;
}

void KRVx_WKCInkLayer::setValue(const std::string& key, platform::Value value) {
  platform::Layer::setValue(key, std::move(value));
  // Presentation copies never relayout; keys that merely begin with the bounds key count too;
  // before commonInit there is no composite.
  if (!isPresentationCopy() && compositeRipple_ && key.starts_with(platform::kLayerBoundsKey)) {
    layoutSublayers();
  }
}

void KRVx_WKCInkLayer::layoutSublayers() {
  if (!compositeRipple_) return;
  const platform::Size size = bounds().size;
  const double diameter = 2 * rippleRadius();
  platform::ShapePath circle;
  circle.addArc({diameter / 2, diameter / 2}, diameter / 2, 0, 2 * std::numbers::pi, true);
  platform::TransactionScope scope;
  platform::Transaction::setDisableActions(true);
  // Centres the square on the bounds: bounds 300 by 400 with diameter 500 give the frame (-100,
  // -50, 500, 500), overhanging the layer, which clips it.
  compositeRipple_->setFrame(platform::Rect((size.width - diameter) / 2,
                                            (size.height - diameter) / 2, diameter, diameter));
  compositeRipple_->setMask(MaskLayer(platform::Rect(0, 0, diameter, diameter), std::move(circle)));
}

std::optional<platform::ShapePath> KRVx_WKCInkLayer::superlayerShadowPath() const {
  return std::nullopt;
}

void KRVx_WKCInkLayer::spreadFromPoint(const platform::Point& point, Completion completion) {
  {
    platform::TransactionScope scope;
    platform::Transaction::setDisableActions(true);
    std::optional<platform::ShapePath> outline;
    // The outline is asked for only when the layer clips and has a superlayer; by default there is
    // none, so the mask is cleared.
    if (masksToBounds() && superlayer()) outline = superlayerShadowPath();
    setMask(outline ? MaskLayer(bounds(), std::move(*outline)) : nullptr);
  }
  const double radius = rippleRadius();
  const platform::Rect target = bounds();

  auto background = KRVx_WKCInkLayerBackgroundRipple::create();
  auto foreground = KRVx_WKCInkLayerForegroundRipple::create();
  for (KRVx_WKCInkLayerRipple* ripple : {static_cast<KRVx_WKCInkLayerRipple*>(background.get()),
                                         static_cast<KRVx_WKCInkLayerRipple*>(foreground.get())}) {
    // Both ripples share these settings, but the foreground's setupRipple then replaces the radius
    // with its own random draw, so the ink radius sizes only the background.
    ripple->setInkLayer(compositeRipple_);
    ripple->setTargetFrame(target);
    ripple->setPoint(point);
    ripple->setColor(inkColor_);
    ripple->setRadius(radius);
    ripple->setBounded(bounded_);
  }
  background->setupRipple();
  // Only the foreground gets a delegate, so only its exit reaches animationDidStop;
  // shared_from_this needs the shared ownership create provides.
  foreground->setAnimationDelegate(std::static_pointer_cast<KRVx_WKCInkLayer>(shared_from_this()));
  foreground->setUseCustomInkCenter(useCustomInkCenter_);
  foreground->setCustomInkCenter(customInkCenter_);
  foreground->setupRipple();

  // Ripples of a press that was never evaporated stay where their enter animations left them.
  backgroundRipple_ = std::move(background);
  foregroundRipple_ = std::move(foreground);
  // Each enter adds its ripple to the composite, the background first so the foreground is drawn
  // above it.
  backgroundRipple_->enter();
  foregroundRipple_->enter();
  spreadCompletion_ = std::move(completion);
}

void KRVx_WKCInkLayer::evaporateWithCompletion(Completion completion) {
  evaporateCompletion_ = std::move(completion);
  reset(true);
}

void KRVx_WKCInkLayer::evaporateToPoint(const platform::Point& point, Completion completion) {
  evaporateToPointCompletion_ = std::move(completion);
  if (foregroundRipple_) foregroundRipple_->setPoint(point);
  reset(true);
}

void KRVx_WKCInkLayer::reset(bool animated) {
  // The members are cleared before the exits run, so the accessors already show no press; the
  // locals keep both ripples alive meanwhile.
  auto foreground = std::move(foregroundRipple_);
  auto background = std::move(backgroundRipple_);
  foregroundRipple_.reset();
  backgroundRipple_.reset();
  if (foreground) foreground->exit(animated);
  if (background) background->exit(animated);
}

void KRVx_WKCInkLayer::animationDidStop(const std::shared_ptr<platform::Animation>& /*animation*/,
                                        bool finished) {
  if (!finished) return;
  // Copies: a block may start the next press and store new blocks while these run.
  const Completion spread = spreadCompletion_;
  const Completion evaporate = evaporateCompletion_;
  const Completion evaporateToPoint = evaporateToPointCompletion_;
  // The blocks stay stored after running, so a later finished exit runs them again unless they are
  // replaced.
  if (spread) spread();
  if (evaporate) evaporate();
  if (evaporateToPoint) evaporateToPoint();
}
