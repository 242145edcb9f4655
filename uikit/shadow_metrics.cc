/*
 * Builds shadow metrics from an elevation using linear formulas with float coefficients widened to
 * double. Elevations above zero get new metrics. Anything else, including NaN since NaN > 0 is
 * false, gets one shared empty set of metrics.
 */
#include "uikit/shadow_metrics.h"

namespace {

// The kits' coefficients are single-precision values used in double arithmetic.
constexpr double kAmbientBlurSlope = 0.889544f;
constexpr double kAmbientBlurIntercept = 0.003701f;
constexpr double kKeyBlurSlope = 0.66692f;
constexpr double kKeyBlurIntercept = 0.001648f;
constexpr double kKeyOffsetSlope = 1.23118f;
constexpr double kKeyOffsetIntercept = 0.03933f;
// The opacities are the same at every positive elevation. Only radius and offset change with
// height.
constexpr float kAmbientOpacity = 0.08f;
constexpr float kKeyOpacity = 0.26f;

}  // namespace

std::shared_ptr<const KRVx_WKCShadowMetrics> KRVx_WKCShadowMetrics::metricsWithElevation(
    double elevation) {
  // Each call makes a new object, so callers that compare by pointer see equal elevations as
  // different metrics.
  if (elevation > 0) return std::make_shared<const KRVx_WKCShadowMetrics>(elevation);
  // A function-local static is made once, safely across threads.
  static const std::shared_ptr<const KRVx_WKCShadowMetrics> empty(new KRVx_WKCShadowMetrics());
  return empty;
}

// The top shadow has no offset, and the bottom one moves straight down. There is no clamping: for
// example, elevation 1 gives a top radius of about 0.8858.
KRVx_WKCShadowMetrics::KRVx_WKCShadowMetrics(double elevation)
    : topShadowRadius_(ambientShadowBlur(elevation)),
      topShadowOffset_{0, 0},
      topShadowOpacity_(kAmbientOpacity),
      bottomShadowRadius_(keyShadowBlur(elevation)),
      bottomShadowOffset_{0, keyShadowYOff(elevation)},
      bottomShadowOpacity_(kKeyOpacity) {}

double KRVx_WKCShadowMetrics::ambientShadowBlur(double elevation) {
  return kAmbientBlurSlope * elevation - kAmbientBlurIntercept;
}

double KRVx_WKCShadowMetrics::keyShadowBlur(double elevation) {
  return kKeyBlurSlope * elevation - kKeyBlurIntercept;
}

double KRVx_WKCShadowMetrics::keyShadowYOff(double elevation) {
  // Elevation 8 gives 1.23118*8 - 0.03933, which is about 9.8101 points downward.
  return kKeyOffsetSlope * elevation - kKeyOffsetIntercept;
}
