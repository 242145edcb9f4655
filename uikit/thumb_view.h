#pragma once

#include <memory>

#include "platform/animation/layer.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/view.h"
#include "uikit/shadow_layer.h"

// The round thumb of a thumb track: a view with a border, a corner radius and an optional
// resting shadow, drawn by the kit's shadow layer. It takes touches in a square of at least 48 points around its centre and,
// while it moves, where it is seen rather than where it is headed. Main thread only.
class KRVx_VNTThumbView : public platform::View {
 public:
  // The side of the square a thumb takes touches in, at the least.
  static constexpr double kMinimumTouchSide = 48;

  static std::shared_ptr<KRVx_VNTThumbView> initWithFrame(const platform::Rect& frame);

  std::shared_ptr<platform::Layer> makeLayer() const override;

  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  bool hasShadow() const { return hasShadow_; }
  // Rests at the card elevation (2 points) with a shadow, at none without.
  void setHasShadow(bool hasShadow);
  // The layer, which casts the kit's shadow.
  std::shared_ptr<KRVx_WKCShadowLayer> shadowLayer() const;

  void layoutSubviews() override;
  // The bounds grown by max(0, 24 − cornerRadius) on every side; a point given in the model's
  // place is taken to the thumb that is seen while it animates.
  bool pointInside(const platform::Point& point) const override;

 private:
  double borderWidth_ = 0;
  double cornerRadius_ = 0;
  bool hasShadow_ = false;
};
