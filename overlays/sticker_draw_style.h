#pragma once

#include <cstdint>
#include <memory>

#include "base/reffed_ptr.h"
#include "model/point_3d.h"
#include "model/vector2f.h"
#include "model/point_2d.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/ui/view.h"
#include "vector/camera.h"

// How one marker is drawn: its image or view, where the image sits relative to the marker's
// coordinate (the anchor) and where the info window attaches (the bubble anchor), both as
// fractions of the icon's inset size from its top-left corner; whether it lies flat on the map,
// its rotation (radians clockwise), drawing order and opacity; and whether the view and the info
// window are captured again every frame. Never edited: every change is a new style, so the render
// side may hold one without locking. A copy is the style itself.
class KRVStickerDrawStyle {
 public:
  using Ptr = std::shared_ptr<const KRVStickerDrawStyle>;

  // An image style; every value stored as given.
  KRVStickerDrawStyle(std::shared_ptr<platform::Image> icon, platform::Point anchor,
                      platform::Point bubbleAnchor, bool animated, bool flat, bool bubbleUpdating,
                      double rotation, int32_t zIndex, float opacity);
  // A view style; every value stored as given.
  KRVStickerDrawStyle(std::shared_ptr<platform::View> view, platform::Point anchor,
                      platform::Point bubbleAnchor, bool animated, bool flat, bool viewUpdating,
                      bool bubbleUpdating, double rotation, int32_t zIndex, float opacity);
  KRVStickerDrawStyle(const KRVStickerDrawStyle&) = delete;
  KRVStickerDrawStyle& operator=(const KRVStickerDrawStyle&) = delete;

  static Ptr styleWithIcon(std::shared_ptr<platform::Image> icon, platform::Point anchor,
                           platform::Point bubbleAnchor, bool animated, bool flat,
                           bool bubbleUpdating, double rotation, int32_t zIndex, float opacity);
  static Ptr styleWithView(std::shared_ptr<platform::View> view, platform::Point anchor,
                           platform::Point bubbleAnchor, bool animated, bool flat,
                           bool viewUpdating, bool bubbleUpdating, double rotation, int32_t zIndex,
                           float opacity);
  // The defaults: anchored at the bottom centre, the info window at the top centre, popping in,
  // upright, unturned, z-index 0, opaque, the info window captured once.
  static Ptr styleWithIcon(std::shared_ptr<platform::Image> icon);
  // As above; the view is captured every frame.
  static Ptr styleWithView(std::shared_ptr<platform::View> view);
  static Ptr copy(const Ptr& self) { return self; }

  const std::shared_ptr<platform::Image>& icon() const { return icon_; }
  const std::shared_ptr<platform::View>& iconView() const { return iconView_; }
  platform::Point anchor() const { return anchor_; }
  platform::Point bubbleAnchor() const { return bubbleAnchor_; }
  bool animated() const { return animated_; }
  bool flat() const { return flat_; }
  bool viewUpdating() const { return viewUpdating_; }
  bool bubbleUpdating() const { return bubbleUpdating_; }
  double rotation() const { return rotation_; }
  int32_t zIndex() const { return zIndex_; }
  float opacity() const { return opacity_; }

  // The icon's size in points less its alignment insets; not clamped, so insets larger than the
  // icon give negative sizes. A view is measured by its (presentation) layer's bounds.
  platform::Size insetSize() const;
  // The screen position in pixels, each coordinate rounded, of the point of the icon given in
  // anchor units, for a marker at the world position seen by the camera.
  krvcore::math::Vector2f projectAnchor(platform::Point anchor,
                                        const krvcore::model::Point2D& position,
                                        const krvcore::base::reffed_ptr<krvcore::vector::Camera>&
                                            camera) const;

 private:
  std::shared_ptr<platform::Image> icon_;
  std::shared_ptr<platform::View> iconView_;
  platform::Point anchor_;
  platform::Point bubbleAnchor_;
  bool animated_;
  bool flat_;
  bool viewUpdating_;
  bool bubbleUpdating_;
  double rotation_;
  int32_t zIndex_;
  float opacity_;
};
