#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/graphics/geometry.h"
#include "platform/ui/view.h"
#include "uikit/color_group.h"
#include "uikit/ink_layer.h"

// Whether the ink stays inside the view (bounded) or spreads past its edges.
enum KRVx_WKCInkStyle : int64_t {
  KRVx_WKCInkStyleBounded = 0,
  KRVx_WKCInkStyleUnbounded = 1,
};

// A transparent view that takes no touches, backed by an ink layer. A control that follows its
// own touches calls the touch-began and touch-ended animations itself; the ink touch controller
// drives it from a gesture recogniser. Made with initWithFrame (or create), main thread only.
class KRVx_WKCInkView : public platform::View {
 public:
  using Completion = KRVx_WKCInkLayer::Completion;

  // The view with its common set-up: interaction off, clear background, flexible width and
  // height, the default ink colour.
  static std::shared_ptr<KRVx_WKCInkView> initWithFrame(const platform::Rect& frame);
  static std::shared_ptr<KRVx_WKCInkView> create(const platform::Rect& frame = {}) {
    return initWithFrame(frame);
  }
  KRVx_WKCInkView() = default;

  std::shared_ptr<platform::Layer> makeLayer() const override { return KRVx_WKCInkLayer::create(); }
  std::shared_ptr<KRVx_WKCInkLayer> inkLayer() const;

  KRVx_WKCInkStyle inkStyle() const { return inkStyle_; }
  // Bounded masks the layer to its bounds and makes bounded ripples; unbounded neither. Any
  // other value is only stored.
  void setInkStyle(KRVx_WKCInkStyle style);
  std::optional<platform::Color> inkColor() const;
  // None keeps the colour there is.
  void setInkColor(std::optional<platform::Color> color);
  double maxRippleRadius() const;
  void setMaxRippleRadius(double radius);
  bool usesCustomInkCenter() const;
  void setUsesCustomInkCenter(bool uses);
  platform::Point customInkCenter() const;
  void setCustomInkCenter(const platform::Point& center);
  // White 0 at alpha 0.06.
  static platform::Color defaultInkColor();

  // A press at a point in the view's coordinates.
  void startTouchBeganAnimationAtPoint(const platform::Point& point, Completion completion);
  // Evaporates the press; the point is not used.
  void startTouchEndedAnimationAtPoint(const platform::Point& point, Completion completion);
  void cancelAllAnimationsAnimated(bool animated);

  // The kit additions.
  static std::shared_ptr<KRVx_WKCInkView> initWithFrame(const platform::Rect& frame,
                                                        std::optional<platform::Color> inkColor);
  // Applies the group's button ink colour.
  static std::shared_ptr<KRVx_WKCInkView> initWithFrame(
      const platform::Rect& frame, const std::shared_ptr<const KRVx_VNTColorGroup>& group);
  // The group's button ink colour; no group leaves the colour alone.
  void setBackgroundColorGroup(const std::shared_ptr<const KRVx_VNTColorGroup>& group);
  bool fillsBackgroundOnSpread() const { return false; }
  // Not used: only logs so.
  void setFillsBackgroundOnSpread(bool fills);
  bool clipsRippleToBounds() const { return inkStyle_ == KRVx_WKCInkStyleBounded; }
  void setClipsRippleToBounds(bool clips);
  void reset();
  void spreadFromPoint(const platform::Point& point, Completion completion);
  // Evaporates towards the view's centre.
  void evaporateWithCompletion(Completion completion);
  void evaporateToPoint(const platform::Point& point, Completion completion);

 private:
  void commonWKCInkViewInit();

  KRVx_WKCInkStyle inkStyle_ = KRVx_WKCInkStyleBounded;
};
