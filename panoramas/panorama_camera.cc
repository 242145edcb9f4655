/*
 * Keeps a panorama camera as one radian CameraPosition and converts to and from the degrees
 * callers use. KRVPanoramaCamera wraps the position, its factories return shared cameras, and
 * cameraWithUpdate builds a new camera from a KRVPanoramaCameraUpdate, whose action maps one
 * position to the next and leaves the source camera untouched. Construction converts degrees in
 * single precision, while updates convert in double precision and then narrow to float. The
 * accessors convert back with the single-precision factor.
 */
#include "panoramas/panorama_camera.h"

#include <cmath>

using krvcore::kerbline::CameraPosition;

namespace {

float ToRadians(double degrees) { return static_cast<float>(degrees) * KRVPanoramaCamera::kRadiansPerDegree; }

// Camera updates convert in double precision first.
float UpdateRadians(double degrees) { return static_cast<float>(degrees * M_PI / 180.0); }

// The update's new yaw, pitch and zoom, with both fields of view kept.
CameraPosition Updated(const CameraPosition& c, float yaw, float pitch, float zoom) {
  // Passing both fields of view through is what keeps a vertical field of view set on the source
  // position across every update below.
  return CameraPosition(c.max_fov(), c.vertical_fov(), yaw, pitch, zoom);
}

}  // namespace

KRVPanoramaCamera::KRVPanoramaCamera() : KRVPanoramaCamera(KRVOrientation{0, 0}, 1.0f, 90) {}

// The heading goes in as the yaw, and no vertical field of view is passed here.
KRVPanoramaCamera::KRVPanoramaCamera(KRVOrientation orientation, float zoom, double FOV)
    : camera_(ToRadians(FOV), ToRadians(orientation.heading), ToRadians(orientation.pitch), zoom) {}

std::shared_ptr<KRVPanoramaCamera> KRVPanoramaCamera::cameraWithOrientation(
    KRVOrientation orientation, float zoom, double FOV) {
  return std::make_shared<KRVPanoramaCamera>(orientation, zoom, FOV);
}

std::shared_ptr<KRVPanoramaCamera> KRVPanoramaCamera::cameraWithHeading(double heading,
                                                                        double pitch, float zoom,
                                                                        double FOV) {
  return std::make_shared<KRVPanoramaCamera>(KRVOrientation{heading, pitch}, zoom, FOV);
}

std::shared_ptr<KRVPanoramaCamera> KRVPanoramaCamera::cameraWithUpdate(
    const std::shared_ptr<const KRVPanoramaCameraUpdate>& update) const {
  // A null update yields CameraPosition::Zero(), not a copy of this camera.
  if (!update) return std::make_shared<KRVPanoramaCamera>(CameraPosition::Zero());
  return std::make_shared<KRVPanoramaCamera>(update->applyToCamera(camera_));
}

double KRVPanoramaCamera::FOV() const {
  // Both values are widened before multiplying, so the result still carries the float rounding of
  // each, and the tests compare within 1e-5.
  return static_cast<double>(camera_.max_fov()) * static_cast<double>(kDegreesPerRadian);
}

KRVOrientation KRVPanoramaCamera::orientation() const {
  return {static_cast<double>(camera_.yaw()) * static_cast<double>(kDegreesPerRadian),
          static_cast<double>(camera_.pitch()) * static_cast<double>(kDegreesPerRadian)};
}

std::shared_ptr<KRVPanoramaCameraUpdate> KRVPanoramaCameraUpdate::rotateBy(double deltaHeading) {
  // Converted once, when the update is made; the lambda adds it to whatever yaw it meets, so 350 +
  // 30 gives 380 degrees, unwrapped.
  const float delta = UpdateRadians(deltaHeading);
  return updateWithAction([delta](const CameraPosition& c) {
    return Updated(c, c.yaw() + delta, c.pitch(), c.zoom_factor());
  });
}

std::shared_ptr<KRVPanoramaCameraUpdate> KRVPanoramaCameraUpdate::setHeading(double heading) {
  const float yaw = UpdateRadians(heading);
  return updateWithAction(
      [yaw](const CameraPosition& c) { return Updated(c, yaw, c.pitch(), c.zoom_factor()); });
}

std::shared_ptr<KRVPanoramaCameraUpdate> KRVPanoramaCameraUpdate::setPitch(double pitch) {
  const float radians = UpdateRadians(pitch);
  return updateWithAction(
      [radians](const CameraPosition& c) { return Updated(c, c.yaw(), radians, c.zoom_factor()); });
}

std::shared_ptr<KRVPanoramaCameraUpdate> KRVPanoramaCameraUpdate::setZoom(float zoom) {
  return updateWithAction(
      [zoom](const CameraPosition& c) { return Updated(c, c.yaw(), c.pitch(), zoom); });
}

std::shared_ptr<KRVPanoramaCameraUpdate> KRVPanoramaCameraUpdate::updateWithAction(Action action) {
  return std::make_shared<KRVPanoramaCameraUpdate>(std::move(action));
}

CameraPosition KRVPanoramaCameraUpdate::applyToCamera(const CameraPosition& camera) const {
  // An empty action, as from a null function, returns the position as given.
  return action_ ? action_(camera) : camera;
}
