#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/animation/layer.h"
#include "platform/animation/shape_layer.h"
#include "platform/graphics/geometry.h"
#include "uikit/ink_layer_ripple.h"

// The touch feedback of the kit's controls: a circle centred on the layer (the composite ripple)
// that holds a background and a foreground ripple for each press. A press starts with a spread
// and ends with an evaporate; the completion blocks run, spread first, when the foreground
// ripple's exit finishes. Made with create (the composite circle needs the layer owned), main
// thread only.
class KRVx_WKCInkLayer : public platform::Layer, public WKCInkLayerRippleDelegate {
 public:
  using Completion = std::function<void()>;

  static std::shared_ptr<KRVx_WKCInkLayer> create();
  KRVx_WKCInkLayer() = default;

  bool isBounded() const { return bounded_; }
  void setBounded(bool bounded) { bounded_ = bounded; }
  // The ink circle's radius; 0 or less means half the bounds' diagonal.
  double maxRippleRadius() const { return maxRippleRadius_; }
  void setMaxRippleRadius(double radius);
  const std::optional<platform::Color>& inkColor() const { return inkColor_; }
  void setInkColor(std::optional<platform::Color> color) { inkColor_ = std::move(color); }
  // The foreground ripple travels to the custom centre (layer coordinates) instead of the
  // centre of the bounds.
  bool useCustomInkCenter() const { return useCustomInkCenter_; }
  void setUseCustomInkCenter(bool use) { useCustomInkCenter_ = use; }
  const platform::Point& customInkCenter() const { return customInkCenter_; }
  void setCustomInkCenter(const platform::Point& center) { customInkCenter_ = center; }

  const std::shared_ptr<platform::ShapeLayer>& compositeRipple() const { return compositeRipple_; }
  // The ripples of the current press; null between presses.
  const std::shared_ptr<KRVx_WKCInkLayerForegroundRipple>& foregroundRipple() const {
    return foregroundRipple_;
  }
  const std::shared_ptr<KRVx_WKCInkLayerBackgroundRipple>& backgroundRipple() const {
    return backgroundRipple_;
  }
  const Completion& spreadCompletionBlock() const { return spreadCompletion_; }
  void setSpreadCompletionBlock(Completion block) { spreadCompletion_ = std::move(block); }
  const Completion& evaporateCompletionBlock() const { return evaporateCompletion_; }
  void setEvaporateCompletionBlock(Completion block) { evaporateCompletion_ = std::move(block); }
  const Completion& evaporateToPointCompletionBlock() const { return evaporateToPointCompletion_; }
  void setEvaporateToPointCompletionBlock(Completion block) {
    evaporateToPointCompletion_ = std::move(block);
  }

  // The radius of the ink circle for the current bounds.
  double rippleRadius() const;

  // Starts a press at a point in layer coordinates; the block replaces the spread completion.
  void spreadFromPoint(const platform::Point& point, Completion completion);
  // Stores the block as the evaporate completion and resets with animation.
  void evaporateWithCompletion(Completion completion);
  // The same, with the foreground ripple's exit starting from the point.
  void evaporateToPoint(const platform::Point& point, Completion completion);
  // Exits the foreground, then the background ripple, and forgets both.
  void reset(bool animated);

  // Centres the composite circle on the bounds and masks it round. Runs on every change of the
  // bounds and of the maximum radius.
  void layoutSublayers();

  // The outline the ink is clipped to when the layer masks to bounds: the superlayer's shadow
  // path (a button's layer carries its outline there). None by default; a host whose layer
  // carries such a path answers it.
  virtual std::optional<platform::ShapePath> superlayerShadowPath() const;

  // Relays out after a change of the bounds.
  void setValue(const std::string& key, platform::Value value) override;

  // WKCInkLayerRippleDelegate: the foreground ripple's exit has stopped.
  bool respondsToAnimationDidStop() const override { return true; }
  void animationDidStop(const std::shared_ptr<platform::Animation>& animation,
                        bool finished) override;

 private:
  void commonInit();

  bool bounded_ = true;
  double maxRippleRadius_ = 0;
  std::optional<platform::Color> inkColor_;
  bool useCustomInkCenter_ = false;
  platform::Point customInkCenter_;
  std::shared_ptr<platform::ShapeLayer> compositeRipple_;
  std::shared_ptr<KRVx_WKCInkLayerForegroundRipple> foregroundRipple_;
  std::shared_ptr<KRVx_WKCInkLayerBackgroundRipple> backgroundRipple_;
  Completion spreadCompletion_;
  Completion evaporateCompletion_;
  Completion evaporateToPointCompletion_;
};
