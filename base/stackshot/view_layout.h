#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/view.h"

// Moves views along one axis of a container: orientation 0 is horizontal (x and widths), 1 is
// vertical (y and heights); any other orientation leaves frames unchanged. A container that is
// not the views' superview is taken as their sibling, its own origin then added. Null views and
// containers change nothing.
class KRVx_TVCSViewLayout {
 public:
  static void setOriginValue(double value, platform::View* forView, int32_t orientation);

  // Centres the view on one axis of the container, on whole points.
  static void centerView(platform::View* view, const platform::View* withinView,
                         int32_t orientation);
  static void centerViewHorizontallyWithinView(platform::View* view,
                                               const platform::View* horizontallyWithinView);
  static void centerViewVerticallyWithinView(platform::View* view,
                                             const platform::View* verticallyWithinView);
  // Horizontally, then vertically.
  static void centerView(platform::View* view, const platform::View* withinView);

  // Lines the views up along one axis of the container, in array order. With an offset the end
  // views sit that far from the container's ends; a separation of 0 spreads the views evenly
  // (gaps only between them with an offset, also before and after them without).
  static void centerAlignViews(const std::vector<std::shared_ptr<platform::View>>& views,
                               const platform::View* withinView, double separated, double offset,
                               int32_t orientation);
  static void centerAlignViewsAlongView(const std::vector<std::shared_ptr<platform::View>>& views,
                                        const platform::View* alongView, double separated,
                                        double offset);
  static void centerAlignViewsDownView(const std::vector<std::shared_ptr<platform::View>>& views,
                                       const platform::View* downView, double separated,
                                       double offset);
  static void centerAlignViewsAlongView(const std::vector<std::shared_ptr<platform::View>>& views,
                                        const platform::View* alongView, double offset);
  static void centerAlignViewsDownView(const std::vector<std::shared_ptr<platform::View>>& views,
                                       const platform::View* downView, double offset);
  static void centerAlignViewsAlongView(const std::vector<std::shared_ptr<platform::View>>& views,
                                        const platform::View* alongView);
  static void centerAlignViewsDownView(const std::vector<std::shared_ptr<platform::View>>& views,
                                       const platform::View* downView);
};
