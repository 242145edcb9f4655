/*
 * Builds the immutable marker style. The factory wraps the constructor in a shared pointer to a
 * const object, so all holders share the same icon, anchor and snippet.
 */
#include "panoramas/engine/kerbline_marker_draw_style.h"

#include <utility>

KRVKerblineMarkerDrawStyle::KRVKerblineMarkerDrawStyle(std::shared_ptr<const platform::Image> icon,
                                                       platform::Point anchor, std::string snippet)
    : icon_(std::move(icon)), anchor_(anchor), snippet_(std::move(snippet)) {}

std::shared_ptr<const KRVKerblineMarkerDrawStyle> KRVKerblineMarkerDrawStyle::styleWithIcon(
    std::shared_ptr<const platform::Image> icon, platform::Point anchor, std::string snippet) {
  // The icon and snippet are moved into the style, not copied.
  return std::make_shared<const KRVKerblineMarkerDrawStyle>(std::move(icon), anchor,
                                                            std::move(snippet));
}
