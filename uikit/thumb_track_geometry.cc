/*
 * Pure arithmetic behind the thumb track, with no views: the geometry methods read only the
 * struct's fields, and the free functions take everything as arguments. A value maps to a 0-to-1
 * place, then to a thumb centre across the pan range, and a position maps back the same way.
 * Targets snap to steps before they are clamped. A settle that crosses the anchor is split into
 * two timed legs. The mask and filled rectangles come from sizes the caller passes in.
 */
#include "uikit/thumb_track_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool KRVx_VNTThumbTrackGeometry::valuesAreEqual(double a, double b) {
  // Example: 0.1 + 0.2 and 0.3 differ by about 5.6e-17, which is below 0.6 × 3 × 2.2e-16 ≈ 4e-16,
  // so they count as equal. When a is −b the sum is 0 and only the first test can pass; that is
  // also what lets two zeros compare equal.
  const double difference = std::fabs(a - b);
  return difference < std::numeric_limits<double>::min() ||
         difference < std::fabs(a + b) * 3 * std::numeric_limits<double>::epsilon();
}

double KRVx_VNTThumbTrackGeometry::relativeValueForValue(double value) const {
  if (valuesAreEqual(minimumValue, maximumValue)) return minimumValue;
  const double clamped = std::max(minimumValue, std::min(value, maximumValue));
  // The value is clamped first, so the result stays in 0 to 1. With minimum −1 and maximum 1, a
  // value of 0 gives 1 / 2 = 0.5.
  return (clamped - minimumValue) / std::fabs(minimumValue - maximumValue);
}

double KRVx_VNTThumbTrackGeometry::closestValueToTargetValue(double target) const {
  // This also keeps the step count below from being 0 (one value) or wrapping around (zero values,
  // which is unsigned).
  if (numDiscreteValues < 2) return target;
  if (valuesAreEqual(minimumValue, maximumValue)) return minimumValue;
  const double steps = static_cast<double>(numDiscreteValues - 1);
  // std::round sends halves away from zero. With 5 values over 0 to 1, a target of 0.375 gives 4 ×
  // 0.375 = 1.5, so step 2 and value 0.5. A target of −0.125 gives −0.5, so step −1 and value
  // −0.25; that lies outside the bounds because nothing clamps here.
  const double step = std::round(steps * (target - minimumValue) / (maximumValue - minimumValue));
  const double fraction = step / steps;
  // Blending the two ends lands exactly on the maximum at fraction 1 and exactly on the minimum at
  // fraction 0.
  return maximumValue * fraction + minimumValue * (1 - fraction);
}

double KRVx_VNTThumbTrackGeometry::clampedValueForTargetValue(double target) const {
  // Not std::clamp: the lower bound has to win when the bounds are the wrong way round.
  return std::max(minimumValue, std::min(closestValueToTargetValue(target), maximumValue));
}

platform::Point KRVx_VNTThumbTrackGeometry::thumbPositionForValue(double value) const {
  // A width of 112 and a radius of 6 give a range of 100, so 0.5 on 0 to 1 puts the centre at x =
  // 56; y is the frame's vertical middle.
  return {relativeValueForValue(value) * thumbPanRange() + thumbRadius, frameHeight / 2};
}

double KRVx_VNTThumbTrackGeometry::valueForThumbPosition(const platform::Point& position) const {
  const double range = thumbPanRange();
  // The test is written as "not greater than zero" so that a NaN range also answers the minimum,
  // rather than dividing by zero or by a negative.
  if (!(range > 0)) return minimumValue;
  const double relative = std::clamp((position.x - thumbRadius) / range, 0.0, 1.0);
  return (1 - relative) * minimumValue + relative * maximumValue;
}

std::optional<double> KRVx_VNTThumbTrackFirstLegDuration(double previous, double value,
                                                         double anchor, double duration) {
  // The comparisons are strict, so a move that starts or ends on the anchor counts as one leg.
  const bool crosses =
      (previous < anchor && anchor < value) || (value < anchor && anchor < previous);
  if (!crosses) return std::nullopt;
  // Each leg's share is its distance from the anchor, not from zero: the anchor need not be 0.
  const double before = std::fabs(previous - anchor);
  const double after = std::fabs(value - anchor);
  // Example with duration 0.25: a move from 0.1 to 0.9 with anchor 0.3 has legs of 0.2 and 0.6, so
  // the first leg takes 0.25 × 0.2 / 0.8 = 0.0625.
  const double first = duration * before / (before + after);
  // A share that is not a finite number gives none, rather than a NaN or infinite duration.
  if (!std::isfinite(first)) return std::nullopt;
  return first;
}

KRVx_VNTThumbTrackMaskShape KRVx_VNTThumbTrackMaskShapeFor(const KRVx_VNTThumbTrackMaskInput& in) {
  KRVx_VNTThumbTrackMaskShape shape;
  shape.track = platform::Rect(0, 0, in.boundsWidth, in.trackHeight);
  if (in.endsAreInset) {
    shape.track.origin.x += in.thumbCornerRadius;
    // The width never goes negative: a width of 10 inset by 6 at each end leaves −2, which is kept
    // at 0.
    shape.track.size.width = std::max(0.0, shape.track.size.width - 2 * in.thumbCornerRadius);
  }
  // The track's height is always the track height, so only the width decides. For example, 15 wide
  // inset by 6 leaves 3, which is too short for a height of 4 to round.
  if (in.endsAreRounded && shape.track.size.width >= in.trackHeight &&
      shape.track.size.height >= in.trackHeight) {
    shape.cornerRadius = in.trackHeight / 2;
  }
  if (in.thumbInTrack) {
    platform::Rect gap = *in.thumbInTrack;
    gap.origin.x -= in.trackHeight;
    // A thumb at (40, −5, 12, 12) with track height 2 becomes the gap (38, −5, 16, 12).
    gap.size.width += 2 * in.trackHeight;
    shape.gap = gap;
  }
  return shape;
}

platform::Rect KRVx_VNTThumbTrackFilledFrame(const KRVx_VNTThumbTrackGeometry& geometry,
                                             double anchor, double value, double trackHeight,
                                             bool endsAreInset) {
  double a = geometry.thumbPositionForValue(anchor).x;
  if (!endsAreInset) {
    // An anchor at or past an end, such as the lowest double, maps to the centre's extreme
    // position; shifting it by a radius reaches the track's edge. Inset ends already start at that
    // extreme, so they get no shift.
    if (anchor <= geometry.minimumValue) {
      a -= geometry.thumbRadius;
    } else if (anchor >= geometry.maximumValue) {
      a += geometry.thumbRadius;
    }
  }
  const double v = geometry.thumbPositionForValue(value).x;
  // The rectangle runs left to right on either side of the anchor. On a 112-wide track, anchor 0.5
  // and value 0.2 give (26, 0, 30, trackHeight).
  return platform::Rect(std::min(a, v), 0, std::fabs(v - a), trackHeight);
}
