#pragma once

#include <memory>

#include "platform/graphics/geometry.h"

// The two shadows of a kit surface at an elevation (points): a soft ambient shadow straight
// under the shape (the top shadow) and a sharper key shadow shifted down (the bottom shadow),
// each a blur radius, an offset and an opacity given by linear formulas of the elevation.
// Immutable; the shared empty metrics may be used from any thread.
class KRVx_WKCShadowMetrics {
 public:
  // New metrics for an elevation above 0; for 0 or less the one shared empty metrics (all
  // values 0), made once.
  static std::shared_ptr<const KRVx_WKCShadowMetrics> metricsWithElevation(double elevation);
  // The metrics of the elevation by the formulas, whatever its sign.
  explicit KRVx_WKCShadowMetrics(double elevation);

  // The formulas: the top shadow's radius, the bottom shadow's radius and its downward offset.
  static double ambientShadowBlur(double elevation);
  static double keyShadowBlur(double elevation);
  static double keyShadowYOff(double elevation);

  double topShadowRadius() const { return topShadowRadius_; }
  platform::Size topShadowOffset() const { return topShadowOffset_; }
  float topShadowOpacity() const { return topShadowOpacity_; }
  double bottomShadowRadius() const { return bottomShadowRadius_; }
  platform::Size bottomShadowOffset() const { return bottomShadowOffset_; }
  float bottomShadowOpacity() const { return bottomShadowOpacity_; }

 private:
  KRVx_WKCShadowMetrics() = default;

  double topShadowRadius_ = 0;
  platform::Size topShadowOffset_;
  float topShadowOpacity_ = 0;
  double bottomShadowRadius_ = 0;
  platform::Size bottomShadowOffset_;
  float bottomShadowOpacity_ = 0;
};
