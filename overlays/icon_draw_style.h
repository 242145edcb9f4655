#pragma once

#include <memory>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"

// The immutable drawing state of a ground overlay: the picture, the point of it placed at the
// anchor position ((0, 0) top left, (1, 1) bottom right), the rotation in radians and the alpha.
class KRVIconDrawStyle {
 public:
  using Ptr = std::shared_ptr<const KRVIconDrawStyle>;
  KRVIconDrawStyle(std::shared_ptr<platform::Image> icon, platform::Point anchor, double bearing,
                   float opacity)
      : icon_(std::move(icon)), anchor_(anchor), bearing_(bearing), opacity_(opacity) {}
  KRVIconDrawStyle(const KRVIconDrawStyle&) = delete;
  KRVIconDrawStyle& operator=(const KRVIconDrawStyle&) = delete;
  static Ptr styleWithIcon(std::shared_ptr<platform::Image> icon, platform::Point anchor,
                           double bearing, float opacity) {
    return std::make_shared<const KRVIconDrawStyle>(std::move(icon), anchor, bearing, opacity);
  }
  static Ptr copy(const Ptr& self) { return self; }

  const std::shared_ptr<platform::Image>& icon() const { return icon_; }
  platform::Point anchor() const { return anchor_; }
  double bearing() const { return bearing_; }
  float opacity() const { return opacity_; }

 private:
  const std::shared_ptr<platform::Image> icon_;
  const platform::Point anchor_;
  const double bearing_;
  const float opacity_;
};
