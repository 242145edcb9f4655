#pragma once

#include <cstdint>
#include <optional>

#include "platform/graphics/geometry.h"

// The arithmetic of a thumb track, apart from its views: where a value puts the thumb, which
// value a thumb position means, the allowed steps, how a settle splits across the anchor and
// what shape the track is cut to. The control fills one from its properties and bounds.
struct KRVx_VNTThumbTrackGeometry {
  double minimumValue = 0;
  double maximumValue = 1;
  // Below 2: any value; otherwise the number of evenly spread values from minimum to maximum.
  uint64_t numDiscreteValues = 0;
  double thumbRadius = 6;
  double boundsWidth = 0;
  double frameHeight = 0;

  // Equal within the rounding of one operation: the difference is below the smallest normal
  // double or below |a + b| × 3 × 2^−52.
  static bool valuesAreEqual(double a, double b);

  // The value's place between minimum and maximum, 0 to 1. With minimum equal to maximum it is
  // the minimum itself.
  double relativeValueForValue(double value) const;
  // The nearest allowed step (halves away from zero); the target itself when continuous.
  double closestValueToTargetValue(double target) const;
  // The nearest step, kept inside [minimum, maximum]; the minimum wins when it exceeds the
  // maximum.
  double clampedValueForTargetValue(double target) const;
  // How far the thumb centre travels from one end to the other.
  double thumbPanRange() const { return boundsWidth - 2 * thumbRadius; }
  platform::Point thumbPositionForValue(double value) const;
  // The value under a thumb centre, unsnapped. A control no wider than its thumb has no range
  // to pan over and answers the minimum.
  double valueForThumbPosition(const platform::Point& position) const;
};

// How long the first leg of a settle from `previous` to `value` lasts when the move crosses the
// anchor: the thumb first runs to the anchor, then on to the value, each leg taking the share of
// `duration` that its distance from the anchor has of the whole. None when the move does not
// cross the anchor (or the share cannot be told, both ends lying on the anchor).
std::optional<double> KRVx_VNTThumbTrackFirstLegDuration(double previous, double value,
                                                         double anchor, double duration);

// The shape the track view is cut to.
struct KRVx_VNTThumbTrackMaskShape {
  platform::Rect track;
  // The corner radius of the track rectangle; 0 for square ends.
  double cornerRadius = 0;
  // Around a disabled thumb: a rectangle the track is cut from.
  std::optional<platform::Rect> gap;
};

struct KRVx_VNTThumbTrackMaskInput {
  double boundsWidth = 0;
  double trackHeight = 2;
  double thumbCornerRadius = 6;
  bool endsAreInset = false;
  bool endsAreRounded = false;
  // The thumb's bounds in the track view's space, when the track is cut around it.
  std::optional<platform::Rect> thumbInTrack;
};

// The track rectangle (0, 0, width, trackHeight), narrowed by the thumb's corner radius at each
// end when the ends are inset, rounded by half the track height when asked and the rectangle is
// at least trackHeight wide and tall; and the thumb's rectangle widened by trackHeight at left
// and right when the track is cut around the thumb.
KRVx_VNTThumbTrackMaskShape KRVx_VNTThumbTrackMaskShapeFor(const KRVx_VNTThumbTrackMaskInput& in);

// The filled part of the track, in the track view, from the anchor's thumb position to the
// value's. An anchor at or beyond an end reaches the track's end (a thumb radius beyond the
// centre's extreme position) unless the ends are inset.
platform::Rect KRVx_VNTThumbTrackFilledFrame(const KRVx_VNTThumbTrackGeometry& geometry,
                                             double anchor, double value, double trackHeight,
                                             bool endsAreInset);
