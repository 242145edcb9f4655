#pragma once

#include <memory>
#include <optional>

#include "model/coordinate.h"
#include "overlays/polygon.h"

// A circle of a radius in metres around a coordinate. It is not drawn itself: it owns a proxy
// polygon on a generated circle path and forwards its map, look, title and z-index to it, and
// the map reports taps on the polygon as taps on the circle.
class KRVCircle : public KRVOverlay {
 public:
  KRVCircle();
  static std::shared_ptr<KRVCircle> circleWithPosition(KRVCoordinate position, double radius);

  std::string className() const override { return "KRVCircle"; }

  KRVCoordinate position() const { return position_; }
  void setPosition(KRVCoordinate position);
  double radius() const { return radius_; }
  // A negative radius (or an invalid position) leaves the polygon without a path.
  void setRadius(double radius);

  double strokeWidth() const { return polygon_->strokeWidth(); }
  void setStrokeWidth(double width) { polygon_->setStrokeWidth(width); }
  std::optional<platform::Color> strokeColor() const { return polygon_->strokeColor(); }
  void setStrokeColor(std::optional<platform::Color> color) { polygon_->setStrokeColor(color); }
  std::optional<platform::Color> fillColor() const { return polygon_->fillColor(); }
  void setFillColor(std::optional<platform::Color> color) { polygon_->setFillColor(color); }

  const std::optional<std::string>& title() const override { return polygon_->title(); }
  void setTitle(std::optional<std::string> title) override { polygon_->setTitle(std::move(title)); }
  int32_t zIndex() const override { return polygon_->zIndex(); }
  void setZIndex(int32_t zIndex) override { polygon_->setZIndex(zIndex); }
  // Both the circle's own flag and the polygon's.
  void setTappable(bool tappable) override;

  // The polygon's map; the circle's own stays empty.
  std::shared_ptr<KRVMapView> map() const override { return polygon_->map(); }
  // Puts the polygon on the map, then registers it there as the circle's proxy.
  void setMap(const std::shared_ptr<KRVMapView>& map) override;

  const std::shared_ptr<KRVPolygon>& polygon() const { return polygon_; }

  std::shared_ptr<KRVOverlay> copy() const override;
  std::string description() const override;
  platform::Rect accessibilityFrame() const override { return polygon_->accessibilityFrame(); }
  // Told to the polygon's container, with the circle as the element.
  void accessibilityElementDidBecomeFocused() override;
  void accessibilityElementDidLoseFocus() override;

 private:
  void updatePath();

  KRVCoordinate position_ = kKRVCoordinateInvalid;
  double radius_ = 0;
  std::shared_ptr<KRVPolygon> polygon_;
};
