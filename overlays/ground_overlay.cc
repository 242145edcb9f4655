/*
 * Keeps a ground overlay's box, anchor, position, icon, opacity and bearing linked, and passes
 * changes to the map through updateOnMap. Setting the box or the anchor recomputes the position
 * with KRVGroundOverlayAnchorPoint. That function measures the unwrapped world rectangle in 64-bit
 * arithmetic and wraps the result back onto the 32-bit plane. Setting the position instead shifts
 * both corners of the box by the same latitude and longitude difference. groundOverlayWithPosition
 * sizes a box from the icon at a zoom level and ends in groundOverlayWithBounds, so both factories
 * go through setBounds.
 */
#include "overlays/ground_overlay.h"

#include <algorithm>
#include <cmath>

#include "model/model_constants.h"
#include "model/world_point_utils.h"

namespace {

using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;

using krvcore::model::kRadiansPerDegree;
constexpr double kEquatorMetres = 40030230.14070891;

// A longitude outside [-180, 180) brought into it.
double WrapLongitude(double x) {
  // In-range values come back untouched. Otherwise the inner fmod can be negative, so 360 is added
  // before the second fmod. For example, x = -190 gives fmod(-10, 360) = -10, then 350, and 350 -
  // 180 = 170.
  if (x >= -180 && x < 180) return x;
  return std::fmod(std::fmod(x + 180, 360) + 360, 360) - 180;
}

// Whole world units as the 32-bit plane holds them (it wraps).
int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Callers subtract the corners of this rectangle to get the box's width and height. A null box
// gives a default Rectangle2D.
Rectangle2D WorldRectangle(const KRVCoordinateBounds* bounds) {
  return bounds ? bounds->rectangle().unwrapped() : Rectangle2D();
}

// 64-bit results are cut to the 32-bit plane, where values past its edge wrap around. x is then
// brought into the world bounds before conversion to latitude and longitude.
KRVCoordinate WrappedCoordinate(int64_t x, int64_t y) {
  return Point2D{Wrapped(x), Wrapped(y)}.wrapXToWorldBounds().coordinate();
}

}  // namespace

KRVCoordinate KRVGroundOverlayAnchorPoint(const KRVCoordinateBounds* bounds,
                                          platform::Point anchor) {
  // Without a box the position is (0, 0), not kKRVCoordinateInvalid.
  if (!bounds) return {0, 0};
  const Rectangle2D rect = WorldRectangle(bounds);
  // The size is taken in 64 bits because the difference of two 32-bit corners can overflow int32.
  const int64_t width = int64_t{rect.high().x} - rect.low().x;
  const int64_t height = int64_t{rect.high().y} - rect.low().y;
  const int64_t x = rect.low().x + static_cast<int64_t>(std::trunc(width * anchor.x));
  // anchor.y counts from the north edge and high().y is the north edge, hence 1 - anchor.y. Anchor
  // (0, 0) on a 0–10° box gives high().y, latitude 10.
  const int64_t y = rect.low().y + static_cast<int64_t>(std::trunc(height * (1 - anchor.y)));
  return WrappedCoordinate(x, y);
}

std::shared_ptr<KRVGroundOverlay> KRVGroundOverlay::groundOverlayWithBounds(
    std::shared_ptr<KRVCoordinateBounds> bounds, std::shared_ptr<platform::Image> icon) {
  // setBounds runs before setIcon, so the position comes from the box and the default anchor (0.5,
  // 0.5).
  auto overlay = std::make_shared<KRVGroundOverlay>();
  overlay->setBounds(std::move(bounds));
  overlay->setIcon(std::move(icon));
  return overlay;
}

std::shared_ptr<KRVGroundOverlay> KRVGroundOverlay::groundOverlayWithPosition(
    KRVCoordinate position, std::shared_ptr<platform::Image> icon, double zoomLevel) {
  // The world is 256 * 2^zoom points wide, and the parallel is cos(latitude) * kEquatorMetres
  // long. At zoom 1 on the equator, 512 points span kEquatorMetres.
  const double pointsPerMetre = std::exp2(zoomLevel) * 256 /
                                (std::cos(position.latitude * kRadiansPerDegree) * kEquatorMetres);
  // A null icon gives a zero size, and so a zero-size box at the position.
  const platform::Size size = icon ? icon->size() : platform::Size{};
  const double widthMetres = size.width / pointsPerMetre;
  const double heightMetres = size.height / pointsPerMetre;
  const Point2D p = Point2D::MakeWithLatLong(position.latitude, position.longitude);
  const double unitsPerMetre = Point2D::worldUnitsPerMeterAtLatitude(p.latitude());
  const auto half = [&](double metres) {
    const double h = std::trunc(unitsPerMetre * metres * 0.5);
    // The cast to int64 is kept defined by clamping to ±4e9; a non-finite half-extent becomes 0.
    return std::isfinite(h) ? static_cast<int64_t>(std::clamp(h, -4e9, 4e9)) : int64_t{0};
  };
  const int64_t hx = half(widthMetres), hy = half(heightMetres);
  // Each corner is wrapped on its own, so a box past the plane's edge keeps its width across the
  // seam.
  auto bounds = std::make_shared<KRVCoordinateBounds>(WrappedCoordinate(p.x - hx, p.y - hy),
                                                      WrappedCoordinate(p.x + hx, p.y + hy));
  return groundOverlayWithBounds(std::move(bounds), std::move(icon));
}

void KRVGroundOverlay::setBounds(std::shared_ptr<KRVCoordinateBounds> bounds) {
  bounds_ = std::move(bounds);
  // The position always follows the new box and the current anchor, so any earlier setPosition
  // value is replaced.
  position_ = KRVGroundOverlayAnchorPoint(bounds_.get(), anchor_);
  updateOnMap();
}

void KRVGroundOverlay::setPosition(KRVCoordinate position) {
  if (position.latitude == position_.latitude && position.longitude == position_.longitude) return;
  if (bounds_) {
    // Both corners move by the same degrees; only longitudes are wrapped, and latitudes are not
    // clamped. From 179.5 to -179.5, dLng = -359, and 178.5 - 359 = -180.5 wraps to 179.5, the
    // same as moving east by 1.
    const double dLat = position.latitude - position_.latitude;
    const double dLng = position.longitude - position_.longitude;
    const KRVCoordinate sw = bounds_->southWest(), ne = bounds_->northEast();
    bounds_ = std::make_shared<KRVCoordinateBounds>(
        KRVCoordinate{sw.latitude + dLat, WrapLongitude(sw.longitude + dLng)},
        KRVCoordinate{ne.latitude + dLat, WrapLongitude(ne.longitude + dLng)});
  }
  // The position is stored as given, not wrapped.
  position_ = position;
  updateOnMap();
}

void KRVGroundOverlay::setAnchor(platform::Point anchor) {
  if (anchor == anchor_) return;
  anchor_ = anchor;
  // The box stays put; only the position moves to the new anchor point.
  position_ = KRVGroundOverlayAnchorPoint(bounds_.get(), anchor_);
  updateOnMap();
}

void KRVGroundOverlay::setIcon(std::shared_ptr<platform::Image> icon) {
  icon_ = std::move(icon);
  updateOnMap();
}

void KRVGroundOverlay::setOpacity(float opacity) {
  opacity_ = opacity;
  updateOnMap();
}

void KRVGroundOverlay::setBearing(double bearing) {
  if (!std::isfinite(bearing)) {
    bearing = 0;
  } else {
    // fmod keeps the sign, so -30 gives -30 and then 330; 725 gives 5.
    bearing = std::fmod(bearing, 360);
    if (bearing < 0) bearing += 360;
    // A tiny negative value plus a whole turn rounds to 360 itself.
    if (bearing >= 360) bearing = 0;
  }
  bearing_ = bearing;
  updateOnMap();
}

KRVIconDrawStyle::Ptr KRVGroundOverlay::style() const {
  // A new style object is made on every call, with the bearing in radians.
  return KRVIconDrawStyle::styleWithIcon(icon_, anchor_, bearing_ * kRadiansPerDegree, opacity_);
}

std::shared_ptr<KRVOverlay> KRVGroundOverlay::copy() const {
  auto copy = std::make_shared<KRVGroundOverlay>();
  copyOverlayPropertiesTo(*copy);
  // The copy has no box yet, so this only sets the position, and setAnchor then resets it to (0,
  // 0). setBounds runs last and recomputes the position from the copied box and anchor.
  copy->setPosition(position_);
  copy->setAnchor(anchor_);
  copy->setIcon(icon_);
  copy->setOpacity(opacity_);
  copy->setBearing(bearing_);
  copy->setBounds(bounds_);
  return copy;
}

platform::Rect KRVGroundOverlay::accessibilityFrame() const {
  auto container = mapAccessibilityContainer();
  // Without an accessibility container the frame is an empty Rect.
  if (!container) return {};
  const Rectangle2D rect = WorldRectangle(bounds_.get());
  const int64_t width = int64_t{rect.high().x} - rect.low().x;
  const int64_t height = int64_t{rect.high().y} - rect.low().y;
  // The pivot is the anchor point, computed the same way as in KRVGroundOverlayAnchorPoint but
  // left on the 32-bit plane. The box's corners are turned about it by the negated bearing, in
  // radians.
  const Point2D pivot{
      Wrapped(rect.low().x + static_cast<int64_t>(std::trunc(width * anchor_.x))),
      Wrapped(rect.low().y + static_cast<int64_t>(std::trunc((1 - anchor_.y) * height)))};
  return container->accessibilityFrameForPoints(
      krvcore::utils::krvutils::Rectangle2DRotate(rect, pivot, -bearing_ * kRadiansPerDegree));
}
