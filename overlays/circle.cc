/*
 * Keeps a proxy polygon's path in step with the circle's centre and radius, and forwards look, map
 * and accessibility calls to that polygon. Each change of position or radius builds the whole
 * circle path again.
 */
#include "overlays/circle.h"

#include <cstdio>

#include "mapview/map_view.h"

// A new circle draws a black outline with no fill until told otherwise.
KRVCircle::KRVCircle() : polygon_(std::make_shared<KRVPolygon>()) {
  polygon_->setStrokeColor(platform::Color{0, 0, 0, 1});
  polygon_->setFillColor(std::nullopt);
}

std::shared_ptr<KRVCircle> KRVCircle::circleWithPosition(KRVCoordinate position, double radius) {
  // The path is built twice here: first with the default radius of 0, then with the given radius.
  auto circle = std::make_shared<KRVCircle>();
  circle->setPosition(position);
  circle->setRadius(radius);
  return circle;
}

void KRVCircle::setPosition(KRVCoordinate position) {
  position_ = position;
  updatePath();
}

void KRVCircle::setRadius(double radius) {
  radius_ = radius;
  updatePath();
}

void KRVCircle::updatePath() { polygon_->setPath(KRVPath::circlePathWithCenter(position_, radius_)); }

void KRVCircle::setTappable(bool tappable) {
  KRVOverlay::setTappable(tappable);
  polygon_->setTappable(tappable);
}

void KRVCircle::setMap(const std::shared_ptr<KRVMapView>& map) {
  polygon_->setMap(map);
  // Registered only once the polygon is on the map. Taking the circle off a map (null) registers
  // nothing.
  if (map) map->registerProxy(polygon_, self());
}

// The copy gets its own new polygon. Stroke and fill live on the polygon, so they are copied
// through the accessors.
std::shared_ptr<KRVOverlay> KRVCircle::copy() const {
  auto copy = std::make_shared<KRVCircle>();
  copyOverlayPropertiesTo(*copy);
  copy->setPosition(position_);
  copy->setRadius(radius_);
  copy->setStrokeWidth(strokeWidth());
  copy->setStrokeColor(strokeColor());
  copy->setFillColor(fillColor());
  return copy;
}

std::string KRVCircle::description() const {
  char text[128];
  // snprintf cuts off text past 127 characters.
  std::snprintf(text, sizeof text, " position (%f, %f) radius %f ", position_.latitude,
                position_.longitude, radius_);
  return KRVOverlay::description() + text + polygon_->description();
}

void KRVCircle::accessibilityElementDidBecomeFocused() {
  // When the polygon has no container, focus changes go unreported.
  if (auto container = polygon_->mapAccessibilityContainer()) {
    container->accessibilityElementDidBecomeFocused(*this);
  }
}

void KRVCircle::accessibilityElementDidLoseFocus() {
  if (auto container = polygon_->mapAccessibilityContainer()) {
    container->accessibilityElementDidLoseFocus(*this);
  }
}
