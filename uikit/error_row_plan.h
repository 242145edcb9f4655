#pragma once

#include <optional>

#include "platform/graphics/geometry.h"

// Where the parts of an error row go, from the top: the image centred 25 points down and 15
// above the title, the title, the detail 5 points below the title (the last text keeps 25
// points below it), then, when the row has a retry button, a one-point divider inset by 10 on
// both sides over a full-width 60-point button. A row with no image and no text starts the
// divider and button at the top. The row's height and its layout both come from here, so a row
// never places a part that its height did not count.
struct KRVx_ZOVErrorRowPlan {
  static constexpr double kTopMargin = 25;
  static constexpr double kImageGap = 15;
  static constexpr double kTextGap = 5;
  static constexpr double kBottomMargin = 25;
  static constexpr double kDividerInset = 10;
  static constexpr double kButtonHeight = 60;

  // The parts shown have frames; the others none.
  std::optional<platform::Rect> image;
  std::optional<platform::Rect> title;
  std::optional<platform::Rect> detail;
  std::optional<platform::Rect> divider;
  std::optional<platform::Rect> button;
  double height = 0;
};

// `width` is the row's, `textX` and `textWidth` the texts' column; the heights are those of the
// texts as measured (none for an empty text), rounded up here.
KRVx_ZOVErrorRowPlan KRVx_ZOVPlanErrorRow(double width, double textX, double textWidth,
                                          std::optional<platform::Size> imageSize,
                                          std::optional<double> titleHeight,
                                          std::optional<double> detailHeight, bool button);
