#pragma once

#include <memory>

#include "platform/animation/gradient_layer.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/view.h"

// The view over the map's padded area that holds the controls; touches that miss every
// control fall through to the map.
class KRVUISettingsPaddingView : public platform::View {
 public:
  std::shared_ptr<platform::View> hitTest(const platform::Point& point) override;
};

// A view whose layer is a gradient layer.
class KRVGradientView : public platform::View {
 public:
  std::shared_ptr<platform::Layer> makeLayer() const override {
    return platform::GradientLayer::create();
  }
  platform::GradientLayer& gradientLayer() const {
    return static_cast<platform::GradientLayer&>(*layer());
  }
};

// Each of the four insets raised to at least the minimum.
platform::EdgeInsets KRVUIEdgeInsetsClamp(const platform::EdgeInsets& insets, double minimum);

// The hit view of the base class, except that the view itself answers none.
std::shared_ptr<platform::View> KRVHitTestPassingThrough(platform::View& view,
                                                         std::shared_ptr<platform::View> hit);
