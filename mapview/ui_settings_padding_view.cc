/*
 * Lets touches that land on the padding view's own empty area fall through, by giving no hit for
 * the view itself, and raises edge insets to a floor.
 */
#include "mapview/ui_settings_padding_view.h"

#include <algorithm>
#include <utility>

std::shared_ptr<platform::View> KRVHitTestPassingThrough(platform::View& view,
                                                         std::shared_ptr<platform::View> hit) {
  // A null hit stays null, and any subview hit is returned unchanged.
  return hit.get() == &view ? nullptr : std::move(hit);
}

std::shared_ptr<platform::View> KRVUISettingsPaddingView::hitTest(const platform::Point& point) {
  return KRVHitTestPassingThrough(*this, platform::View::hitTest(point));
}

platform::EdgeInsets KRVUIEdgeInsetsClamp(const platform::EdgeInsets& insets, double minimum) {
  // Each side is clamped on its own: {-5, 10, 0, 3} with minimum 0 gives {0, 10, 0, 3}.
  return {std::max(insets.top, minimum), std::max(insets.left, minimum),
          std::max(insets.bottom, minimum), std::max(insets.right, minimum)};
}
