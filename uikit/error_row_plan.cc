/*
 * Computes an error row's part frames and its total height in one top-down pass. A running y moves
 * past each part that is present, adding that part's fixed gap, so the one plan serves both sizing
 * and layout.
 */
#include "uikit/error_row_plan.h"

#include <cmath>

KRVx_ZOVErrorRowPlan KRVx_ZOVPlanErrorRow(double width, double textX, double textWidth,
                                          std::optional<platform::Size> imageSize,
                                          std::optional<double> titleHeight,
                                          std::optional<double> detailHeight, bool button) {
  using Plan = KRVx_ZOVErrorRowPlan;
  Plan plan;
  double y = Plan::kTopMargin;
  if (imageSize && imageSize->width > 0 && imageSize->height > 0) {
    // The image is centred by flooring its left edge: a row 101 wide with an image 24 wide gives
    // floor(38.5) = 38.
    plan.image = platform::Rect(std::floor((width - imageSize->width) / 2), y, imageSize->width,
                                imageSize->height);
    y += imageSize->height + Plan::kImageGap;
  }
  if (titleHeight) {
    const double h = std::ceil(*titleHeight);
    plan.title = platform::Rect(textX, y, textWidth, h);
    // The last text carries the bottom margin, so the title takes the 5-point text gap only when a
    // detail follows it.
    y += h + (detailHeight ? Plan::kTextGap : Plan::kBottomMargin);
  }
  if (detailHeight) {
    const double h = std::ceil(*detailHeight);
    plan.detail = platform::Rect(textX, y, textWidth, h);
    y += h + Plan::kBottomMargin;
  }
  const bool anyAbove = plan.image || plan.title || plan.detail;
  // Drops the top margin, so a row with no parts is 0 high and a button alone starts at the top.
  if (!anyAbove) y = 0;
  if (button) {
    if (anyAbove) {
      plan.divider = platform::Rect(Plan::kDividerInset, y, width - 2 * Plan::kDividerInset, 1);
      y += 1;
    }
    plan.button = platform::Rect(0, y, width, Plan::kButtonHeight);
    y += Plan::kButtonHeight;
  }
  plan.height = y;
  return plan;
}
