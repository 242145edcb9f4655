/*
 * Accumulates one line's measurements while a multi-line view lays it out. Callers feed in each
 * measured view size, fixed space and flexible-spacing count, then ask how much width is left for
 * the next view and how the spare width splits over the flexible spaces. A pass begins with
 * prepareForPhase, which clears the per-pass sums but keeps the line's reservations and counts. A
 * second pass can then re-measure using the shares that needsSecondPass computed.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/graphics/geometry.h"

// The working record of one line of a multi-line view while it is measured or laid out.
class KRVx_ZOVMultiLineViewLine {
 public:
  // Only the width limit is set here; every sum and count starts at 0.
  explicit KRVx_ZOVMultiLineViewLine(double maxWidth) : maxWidth_(maxWidth) {}

  // A pass starts with no advance and no view space.
  void prepareForPhase() {
    width_ = 0;
    totalViewSpace_ = 0;
    // The minimum widths reserved for views not yet measured are restored in full; height, fixed
    // space and the flexible-spacing count are not reset here.
    remainingMinimumWidth_ = viewsMinimumWidth_;
  }
  // Shares the spare width (negative shrinks the spaces) between the flexible elements, the
  // remainder of the division apart; whether the shares change the layout.
  bool needsSecondPass() {
    if (numberOfFlexibleSpacings_ == 0) return false;
    const double spare = maxWidth_ - width_;
    const auto count = static_cast<double>(numberOfFlexibleSpacings_);
    // std::floor rounds toward minus infinity, so the remainder is not negative: spare 101 over 2
    // gives 50 and 1, spare -21 over 2 gives -11 and 1.
    widthForFlexibleSpace_ = std::floor(spare / count);
    roundingError_ = spare - count * widthForFlexibleSpace_;
    // A line that already fills maxWidth exactly has nothing to share out and needs no second
    // pass.
    return widthForFlexibleSpace_ != 0 || roundingError_ != 0;
  }
  // The width set aside in advance: minimum view widths plus minimum flexible and fixed space,
  // leaving out view sizes already measured.
  double reservedWidth() const {
    return viewsMinimumWidth_ + totalMinimumFlexibleSpace_ + totalFixedSpace_;
  }
  double remainingWidth() const {
    // Clamped at 0: with maxWidth 100, 90 of views and 30 fixed, the raw value is -20 and 0 is
    // returned.
    return std::max(0.0, maxWidth_ - totalViewSpace_ - remainingMinimumWidth_ -
                             totalMinimumFlexibleSpace_ - totalFixedSpace_);
  }
  void expandWithViewSize(const platform::Size& size) {
    // A view adds to both the running advance and the view-only total, and the line is as tall as
    // its tallest view.
    width_ += size.width;
    totalViewSpace_ += size.width;
    height_ = std::max(height_, size.height);
  }

  double maxWidth() const { return maxWidth_; }
  double minimumHeight() const { return minimumHeight_; }
  void setMinimumHeight(double value) { minimumHeight_ = value; }
  double width() const { return width_; }
  void setWidth(double value) { width_ = value; }
  double height() const { return height_; }
  void setHeight(double value) { height_ = value; }
  double totalFixedSpace() const { return totalFixedSpace_; }
  void setTotalFixedSpace(double value) { totalFixedSpace_ = value; }
  double totalMinimumFlexibleSpace() const { return totalMinimumFlexibleSpace_; }
  void setTotalMinimumFlexibleSpace(double value) { totalMinimumFlexibleSpace_ = value; }
  double viewsMinimumWidth() const { return viewsMinimumWidth_; }
  void setViewsMinimumWidth(double value) { viewsMinimumWidth_ = value; }
  double remainingMinimumWidth() const { return remainingMinimumWidth_; }
  void setRemainingMinimumWidth(double value) { remainingMinimumWidth_ = value; }
  double totalViewSpace() const { return totalViewSpace_; }
  void setTotalViewSpace(double value) { totalViewSpace_ = value; }
  int64_t numberOfFlexibleSpacings() const { return numberOfFlexibleSpacings_; }
  void setNumberOfFlexibleSpacings(int64_t value) { numberOfFlexibleSpacings_ = value; }
  double widthForFlexibleSpace() const { return widthForFlexibleSpace_; }
  void setWidthForFlexibleSpace(double value) { widthForFlexibleSpace_ = value; }
  double roundingError() const { return roundingError_; }
  void setRoundingError(double value) { roundingError_ = value; }

 private:
  double maxWidth_ = 0;
  double minimumHeight_ = 0;
  double width_ = 0;
  double height_ = 0;
  double totalFixedSpace_ = 0;
  // The view never sets these two; they stay 0.
  double totalMinimumFlexibleSpace_ = 0;
  double viewsMinimumWidth_ = 0;
  double remainingMinimumWidth_ = 0;
  double totalViewSpace_ = 0;
  // The number of flexible spaces or edges sharing the spare width; at 0, needsSecondPass returns
  // false and leaves the share and remainder untouched.
  int64_t numberOfFlexibleSpacings_ = 0;
  double widthForFlexibleSpace_ = 0;
  // What the floored shares leave of the spare width, handed out apart from them.
  double roundingError_ = 0;
};
