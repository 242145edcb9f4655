#pragma once

#include <memory>
#include <string>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"

// The look of one marker in a panorama: its icon, the point of the icon (in unit coordinates,
// (0, 0) top left, (1, 1) bottom right) that stands on the marker's ground point, and the
// snippet the view shows. Immutable; shared by reference.
//
// The icon is held strongly, and the atlas keys its picture by the image object itself; so an
// image made later can never be mistaken for this one while this one is still drawn.
class KRVKerblineMarkerDrawStyle {
 public:
  KRVKerblineMarkerDrawStyle() = delete;
  KRVKerblineMarkerDrawStyle(std::shared_ptr<const platform::Image> icon, platform::Point anchor,
                             std::string snippet);

  static std::shared_ptr<const KRVKerblineMarkerDrawStyle> styleWithIcon(
      std::shared_ptr<const platform::Image> icon, platform::Point anchor, std::string snippet);

  const std::shared_ptr<const platform::Image>& icon() const { return icon_; }
  platform::Point anchor() const { return anchor_; }
  const std::string& snippet() const { return snippet_; }

 private:
  const std::shared_ptr<const platform::Image> icon_;
  const platform::Point anchor_;
  const std::string snippet_;
};
