#pragma once

#include <memory>
#include <vector>

#include "platform/animation/animated_shape_layer.h"
#include "platform/animation/gradient_layer.h"
#include "platform/graphics/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

// What the container asks of the list it holds.
class KRVFloorPickerList {
 public:
  virtual ~KRVFloorPickerList() = default;
  virtual size_t numRows() const = 0;
  // After a layout: how many whole rows fit the container.
  virtual void containerDidLayout(long rowsThatFit) = 0;
};

// The floor picker's view: the background card image, and over it a mask view holding the list
// and the two edge shadows, clipped by a rounded rectangle inset 2.5 points with corners of
// radius 2. When the size changes the outline animates to the new one; the list keeps its rows
// filled to the end while the picker grows.
class KRVFloorPickerContainerView : public platform::ImageView {
 public:
  static constexpr double kInset = 2.5;
  static constexpr double kCornerRadius = 2.0;
  static constexpr int kFewestRowsWithShadows = 4;

  static std::shared_ptr<KRVFloorPickerContainerView> create(
      std::shared_ptr<const platform::Image> backgroundImage,
      std::shared_ptr<platform::View> maskView,
      std::shared_ptr<platform::GradientLayer> topShadowLayer,
      std::shared_ptr<platform::GradientLayer> bottomShadowLayer,
      std::shared_ptr<platform::View> tableView, double rowHeight, double transitionDuration,
      std::weak_ptr<KRVFloorPickerList> list);

  // The outline of the bounds inset by 2.5 points, corners of radius 2.
  static std::vector<platform::Point> copyRoundedRectFromBounds(const platform::Rect& bounds);

  // The duration of a pending rotation (0 when none), used by the next layout's animation.
  double willRotateDuration() const { return willRotateDuration_; }
  void setWillRotateDuration(double duration) { willRotateDuration_ = duration; }

  const std::shared_ptr<platform::View>& maskView() const { return maskView_; }
  const std::shared_ptr<platform::GradientLayer>& topShadowLayer() const { return topShadowLayer_; }
  const std::shared_ptr<platform::GradientLayer>& bottomShadowLayer() const {
    return bottomShadowLayer_;
  }
  // The mask's shape layer in force.
  std::shared_ptr<platform::AnimatedShapeLayer> maskLayer() const;

  void layoutSubviews() override;
  // The mask's outline animation ended.
  void animationDidStop(bool finished);

 private:
  void installMask(const platform::Rect& bounds);
  platform::Rect tableFrame(const platform::Rect& bounds) const;

  std::shared_ptr<platform::View> maskView_;
  std::shared_ptr<platform::GradientLayer> topShadowLayer_;
  std::shared_ptr<platform::GradientLayer> bottomShadowLayer_;
  std::shared_ptr<platform::View> tableView_;
  double rowHeight_ = 0;
  std::optional<platform::Rect> lastBounds_;
  double transitionDuration_ = 0;
  double willRotateDuration_ = 0;
  std::weak_ptr<KRVFloorPickerList> list_;
};
