#pragma once

#include <memory>

#include "mapview/coordinate_bounds.h"
#include "model/coordinate.h"
#include "overlays/icon_draw_style.h"
#include "overlays/overlay.h"
#include "platform/graphics/image.h"

// An image laid flat on the map over a latitude-longitude box, turned by a bearing and blended
// with an opacity. The box, the position (the coordinate of the image's anchor point inside the
// box) and the anchor stay linked: moving the position moves the box, changing the anchor moves
// the position, setting the box recomputes the position.
class KRVGroundOverlay : public KRVOverlay {
 public:
  KRVGroundOverlay() = default;
  static std::shared_ptr<KRVGroundOverlay> groundOverlayWithBounds(
      std::shared_ptr<KRVCoordinateBounds> bounds, std::shared_ptr<platform::Image> icon);
  // The image covers, at that zoom, as many map points as it has image points.
  static std::shared_ptr<KRVGroundOverlay> groundOverlayWithPosition(
      KRVCoordinate position, std::shared_ptr<platform::Image> icon, double zoomLevel);

  uint32_t type() const override { return kKRVOverlayTypeGroundOverlay; }
  std::string className() const override { return "KRVGroundOverlay"; }

  const std::shared_ptr<KRVCoordinateBounds>& bounds() const { return bounds_; }
  void setBounds(std::shared_ptr<KRVCoordinateBounds> bounds);
  KRVCoordinate position() const { return position_; }
  // Nothing happens for the current position.
  void setPosition(KRVCoordinate position);
  // x from the west edge, y from the north edge, as fractions of the box.
  platform::Point anchor() const { return anchor_; }
  void setAnchor(platform::Point anchor);
  const std::shared_ptr<platform::Image>& icon() const { return icon_; }
  void setIcon(std::shared_ptr<platform::Image> icon);
  // Stored as given, not clamped.
  float opacity() const { return opacity_; }
  void setOpacity(float opacity);
  // Degrees clockwise, kept in [0, 360); a value that is not a finite number is stored as 0.
  double bearing() const { return bearing_; }
  void setBearing(double bearing);

  KRVIconDrawStyle::Ptr style() const;

  std::shared_ptr<KRVOverlay> copy() const override;
  platform::Rect accessibilityFrame() const override;
  uint64_t accessibilityTraits() const override { return platform::kAccessibilityTraitButton; }
  void setAccessibilityTraits(uint64_t) = delete;

 private:
  std::shared_ptr<KRVCoordinateBounds> bounds_;
  KRVCoordinate position_ = kKRVCoordinateInvalid;
  platform::Point anchor_{0.5, 0.5};
  std::shared_ptr<platform::Image> icon_;
  float opacity_ = 1.0f;
  double bearing_ = 0;
};

// The coordinate of the anchor point of the box (x from the west edge, y from the north edge);
// (0, 0) without a box.
KRVCoordinate KRVGroundOverlayAnchorPoint(const KRVCoordinateBounds* bounds,
                                          platform::Point anchor);
