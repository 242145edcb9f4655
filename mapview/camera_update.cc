#include "mapview/camera_update.h"

#include <cmath>
#include <optional>

#include "mapview/map_view.h"
#include "mapview/projection.h"

namespace {

// The padding fitBounds leaves when none is given, in points.
constexpr double kDefaultFitBoundsPadding = 32;

// A relative update needs a camera to work from; without one it answers none.
std::shared_ptr<KRVCameraUpdate> Relative(
    std::function<std::shared_ptr<KRVCameraPosition>(const KRVCameraPosition&, KRVMapView&)>
        change) {
  return KRVCameraUpdate::updateWithAction(
      [change = std::move(change)](const std::shared_ptr<KRVCameraPosition>& camera,
                                   KRVMapView& map) -> std::shared_ptr<KRVCameraPosition> {
        if (!camera) return nullptr;
        return change(*camera, map);
      });
}

std::shared_ptr<KRVCameraPosition> WithTargetAndZoom(const KRVCameraPosition& c,
                                                     platform::LocationCoordinate2D target,
                                                     float zoom) {
  return KRVCameraPosition::cameraWithTarget(target, zoom, c.bearing(), c.viewingAngle());
}

// The ground under a point of the projection, or none where the point shows sky or is no point at
// all (a distance that is not finite). Taken as a target, the projection's invalid coordinate
// would be clamped into the south pole at the antimeridian: a jump across the world.
std::optional<platform::LocationCoordinate2D> GroundUnder(const KRVProjection& projection,
                                                          platform::Point point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
  const platform::LocationCoordinate2D ground = projection.coordinateForPoint(point);
  if (!platform::LocationCoordinate2DIsValid(ground)) return std::nullopt;
  return ground;
}

}  // namespace

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::updateWithAction(Action action) {
  return std::make_shared<KRVCameraUpdate>(std::move(action));
}

std::shared_ptr<KRVCameraPosition> KRVCameraUpdate::applyToCamera(
    const std::shared_ptr<KRVCameraPosition>& camera, KRVMapView& map) const {
  return action_ ? action_(camera, map) : nullptr;
}

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::zoomIn() { return zoomBy(1); }

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::zoomOut() { return zoomBy(-1); }

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::zoomTo(float zoom) {
  return Relative([zoom](const KRVCameraPosition& c, KRVMapView&) {
    return WithTargetAndZoom(c, c.target(), zoom);
  });
}

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::zoomBy(float delta) {
  return Relative([delta](const KRVCameraPosition& c, KRVMapView&) {
    return WithTargetAndZoom(c, c.target(), c.zoom() + delta);
  });
}

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::setTarget(Coordinate target) {
  return Relative([target](const KRVCameraPosition& c, KRVMapView&) {
    return WithTargetAndZoom(c, target, c.zoom());
  });
}

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::setTarget(Coordinate target, float zoom) {
  return Relative([target, zoom](const KRVCameraPosition& c, KRVMapView&) {
    return WithTargetAndZoom(c, target, zoom);
  });
}

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::setCamera(
    std::shared_ptr<KRVCameraPosition> camera) {
  return updateWithAction(
      [camera = std::move(camera)](const std::shared_ptr<KRVCameraPosition>&, KRVMapView&) {
        return camera;
      });
}

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::scrollByX(double dx, double dy) {
  return Relative([dx, dy](const KRVCameraPosition& c, KRVMapView& map) {
    KRVProjection projection = map.projection();
    const platform::Point s = projection.pointForCoordinate(c.target());
    // A scroll off the ground has no place to land; the camera stays where it is.
    const std::optional<Coordinate> target = GroundUnder(projection, {s.x + dx, s.y + dy});
    return WithTargetAndZoom(c, target.value_or(c.target()), c.zoom());
  });
}

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::zoomBy(float delta, platform::Point point) {
  return Relative([delta, point](const KRVCameraPosition& c, KRVMapView& map) {
    const float zoom = c.zoom() + delta;
    const std::optional<Coordinate> ground = GroundUnder(map.projection(), point);
    // Sky under the point leaves nothing to keep there: the zoom is about the target.
    if (!ground) return WithTargetAndZoom(c, c.target(), zoom);
    const Coordinate a = *ground;
    auto atA = WithTargetAndZoom(c, a, zoom);
    Coordinate b = a;
    if (auto projection = map.projectionForCamera(atA)) {
      b = GroundUnder(*projection, point).value_or(a);
    }
    // Reflecting b about a puts a back under the point; the camera wraps the longitude.
    const Coordinate target{2 * a.latitude - b.latitude, 2 * a.longitude - b.longitude};
    return WithTargetAndZoom(c, target, zoom);
  });
}

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::fitBounds(
    std::shared_ptr<KRVCoordinateBounds> bounds) {
  return fitBounds(std::move(bounds), kDefaultFitBoundsPadding);
}

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::fitBounds(
    std::shared_ptr<KRVCoordinateBounds> bounds, double padding) {
  return fitBounds(std::move(bounds), platform::EdgeInsets{padding, padding, padding, padding});
}

std::shared_ptr<KRVCameraUpdate> KRVCameraUpdate::fitBounds(
    std::shared_ptr<KRVCoordinateBounds> bounds, platform::EdgeInsets insets) {
  return updateWithAction(
      [bounds = std::move(bounds), insets](const std::shared_ptr<KRVCameraPosition>& camera,
                                           KRVMapView& map) -> std::shared_ptr<KRVCameraPosition> {
        auto fitted = bounds ? map.cameraForBounds(*bounds, insets) : nullptr;
        return fitted ? fitted : camera;
      });
}
