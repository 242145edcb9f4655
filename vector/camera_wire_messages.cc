/*
 * Converts between the map camera and the geometry camera message, in both directions. Building a
 * message reads the camera's target latitude and longitude, its altitude, and its bearing and
 * viewing angle in degrees. It also reads the render size in points and the field of view in
 * degrees, with each part made by its own helper. Applying a message reverses this: it sizes the
 * render target from points times the camera's render scale, derives a zoom from the altitude, and
 * sets the target, tilt, heading and field of view back in radians. Missing message parts count as
 * zero.
 */
#include "vector/camera_wire_messages.h"

#include "model/int32_round.h"
#include "model/model_constants.h"
#include "proto/messages/geom.pb.h"

namespace krvcore {
namespace utils {

namespace {

// The single-precision factors the messages were defined with.
constexpr float kDegreesPerRadianF = 57.29578f;
constexpr float kRadiansPerDegreeF = 0.017453292f;

}  // namespace

std::shared_ptr<KRVx_TVGEOMCamera> TVGEOMCameraFromCamera(const vector::Camera& camera) {
  auto message = std::make_shared<KRVx_TVGEOMCamera>();
  message->setLocation(TVGEOMLocationFromCamera(camera));
  message->setRotation(TVGEOMRotationFromCamera(camera));
  message->setScreenSize(TVGEOMScreenSizeFromCamera(camera));
  // Radians go to degrees with the single-precision factor, and UpdateCameraWithTVGEOMCamera
  // reverses this with the matching float factor.
  message->setFieldOfViewY(camera.field_of_view() * kDegreesPerRadianF);
  return message;
}

std::shared_ptr<KRVx_TVGEOMLocation> TVGEOMLocationFromCamera(const vector::Camera& camera) {
  const model::Point2D& target = camera.GetCameraPosition().target();
  return TVGEOMLocationFromParts(target.latitude(), target.longitude(), camera.AltitudeMeters());
}

std::shared_ptr<KRVx_TVGEOMRotation> TVGEOMRotationFromCamera(const vector::Camera& camera) {
  const vector::CameraPosition& position = camera.GetCameraPosition();
  // A negative viewing angle is clamped to 0, so a camera tilted to -0.2 rad sends a tilt of 0.
  // Other angles go to degrees in double precision before narrowing to float.
  const double tilt = position.viewing_angle_radians() < 0
                          ? 0.0
                          : position.viewing_angle_radians() * model::kDegreesPerRadian;
  return TVGEOMRotationFromParts(
      static_cast<float>(position.bearing_radians() * model::kDegreesPerRadian),
      static_cast<float>(tilt), 0.0f);
}

std::shared_ptr<KRVx_TVGEOMSize> TVGEOMScreenSizeFromCamera(const vector::Camera& camera) {
  auto size = std::make_shared<KRVx_TVGEOMSize>();
  // Truncates toward zero; the round-trip test expects 1023 px at scale 3 to give a width of 341
  // points.
  size->setWidth(math::TruncateToInt32(camera.render_width_pt()));
  size->setHeight(math::TruncateToInt32(camera.render_height_pt()));
  return size;
}

std::shared_ptr<KRVx_TVGEOMLocation> TVGEOMLocationFromParts(double latitude, double longitude,
                                                             double altitude) {
  auto location = std::make_shared<KRVx_TVGEOMLocation>();
  location->setLatitude(latitude);
  location->setLongitude(longitude);
  location->setAltitude(altitude);
  return location;
}

std::shared_ptr<KRVx_TVGEOMRotation> TVGEOMRotationFromParts(float heading, float tilt,
                                                             float roll) {
  auto rotation = std::make_shared<KRVx_TVGEOMRotation>();
  rotation->setHeading(heading);
  rotation->setTilt(tilt);
  rotation->setRoll(roll);
  return rotation;
}

float KRVCameraZoomLevelFromTVGEOMCamera(const KRVx_TVGEOMCamera& message) {
  const auto location = message.location();
  const auto size = message.screenSize();
  // An absent location gives altitude and latitude 0, and an absent size gives a height of 0.
  // Latitude goes to radians in double precision, the field of view in float.
  const double altitude = location ? location->altitude() : 0.0;
  const double latitude = location ? location->latitude() * model::kRadiansPerDegree : 0.0;
  const float fovy = message.fieldOfViewY() * kRadiansPerDegreeF;
  const int height = size ? size->height() : 0;
  return static_cast<float>(
      vector::Camera::PXHCameraZoomLevelFromAltitudeMeters(altitude, latitude, fovy, height));
}

void UpdateCameraWithTVGEOMCamera(const KRVx_TVGEOMCamera& message, vector::Camera& camera) {
  const float scale = camera.render_scale();
  const auto size = message.screenSize();
  // Points times the receiving camera's render scale give pixels, so 320 by 568 points at scale 2
  // set 640 by 1136 px.
  const double width_pt = size ? size->width() : 0;
  const double height_pt = size ? size->height() : 0;
  camera.SetRenderDimensions(math::TruncateToInt32(width_pt * scale),
                             math::TruncateToInt32(height_pt * scale));
  const auto location = message.location();
  // Without a location, the target is a default-constructed point.
  const model::Point2D target =
      location ? model::Point2D::MakeWithLatLong(location->latitude(), location->longitude())
               : model::Point2D{};
  const float zoom = KRVCameraZoomLevelFromTVGEOMCamera(message);
  const auto rotation = message.rotation();
  const float tilt = (rotation ? rotation->tilt() : 0.0f) * kRadiansPerDegreeF;
  const float heading = (rotation ? rotation->heading() : 0.0f) * kRadiansPerDegreeF;
  // The message carries no look-ahead, so the camera's current one is passed through unchanged.
  camera.SetCameraPosition(
      vector::CameraPosition(target, zoom, tilt, heading, camera.GetCameraPosition().look_ahead()));
  camera.SetFieldOfView(message.fieldOfViewY() * kRadiansPerDegreeF);
}

}  // namespace utils
}  // namespace krvcore
