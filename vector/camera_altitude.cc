// Conversions between the map camera's zoom and the altitude of its eye in metres, shared by
// the public camera messages and the usage events.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/coordinate_functions.h"
#include "model/model_constants.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;

// The ray from the eye through the screen's top edge, at fovy/2 from the view axis, must reach
// half the screen height away on the ground. The eye's altitude is that ground distance over
// tan(fovy/2).
double AltitudeFor(double zoom, double latitude, double fovy, int screen_height_pt) {
  // Angle of longitude that one point covers at this zoom: a full turn spread over the world's
  // width in points. Each zoom step doubles that width, so one zoom level up halves this value and
  // with it the altitude.
  const double ground_per_point = kFullTurn / (KRVx_kModel_TileEdgeLengthDp * std::exp2(zoom));
  // Scaling by cos(latitude) and the earth radius turns radians into metres along the parallel. At
  // 60° latitude cos is 0.5, so the same zoom gives half the equatorial altitude.
  return std::cos(latitude) * kKRVCoordinateEarthMeanRadiusMeters * screen_height_pt * 0.5 *
         ground_per_point / std::tan(fovy / 2);
}

}  // namespace

double Camera::AltitudeMeters() const {
  // Zooms above kMaxZoomLevel give the altitude of the maximum zoom; the render height in points
  // is truncated to whole points.
  const double zoom = std::min(position_.zoom(), CameraPosition::kMaxZoomLevel);
  const double latitude = position_.target().latitude() * model::kRadiansPerDegree;
  const int height_pt = static_cast<int>(render_height_pt());
  return AltitudeFor(zoom, latitude, fovy_, height_pt);
}

double Camera::ComputeFOVRelativeAltitude(double altitude, double fovy) const {
  // Gives the altitude at which the camera's own field of view spans the same ground as the given
  // altitude does under fovy. With fovy equal to fovy_, the altitude comes back unchanged.
  return altitude * std::tan(fovy / 2) / std::tan(fovy_ / 2);
}

float Camera::GetZoomToFitModelSize(float model_size, float screen_size) {
  // Each doubling of model_size relative to screen_size lowers the zoom by exactly one level.
  return static_cast<float>(KRVx_kModel_MaxZoom) -
         std::log2(model_size / screen_size * KRVx_kModel_TileEdgeLengthDp);
}

double Camera::AltitudeMetersFromCameraZoomLevel(double zoom, double latitude, double fovy,
                                                 int screen_height_pt) {
  return AltitudeFor(zoom, latitude, fovy, screen_height_pt);
}

double Camera::AltitudeMetersFromPXHCameraZoomLevel(double zoom, double latitude, double fovy,
                                                    int screen_height_pt) {
  // This differs from the plain conversion only in first capping the zoom at kMaxZoomLevel.
  return AltitudeFor(std::min<double>(zoom, CameraPosition::kMaxZoomLevel), latitude, fovy,
                     screen_height_pt);
}

double Camera::CameraZoomLevelFromAltitudeMeters(double altitude, double latitude, double fovy,
                                                 int screen_height_pt) {
  // The altitude in units of the radius of the latitude's parallel, which undoes the cos(latitude)
  // and earth-radius factor of AltitudeFor.
  const double ground_scale = altitude / (std::cos(latitude) * kKRVCoordinateEarthMeanRadiusMeters);
  const float zoom = static_cast<float>(
      std::log2(screen_height_pt * 0.5 / std::tan(fovy / 2) * kFullTurn / (256 * ground_scale)));
  // Written so that a NaN zoom also gives the floor.
  return zoom > 0 ? zoom : 0.0;
}

double Camera::PXHCameraZoomLevelFromAltitudeMeters(double altitude, double latitude, double fovy,
                                                    int screen_height_pt) {
  const double zoom = CameraZoomLevelFromAltitudeMeters(altitude, latitude, fovy, screen_height_pt);
  // On top of the floor of 0 applied by the plain conversion, the result is raised to at least
  // kMinZoomLevel.
  return std::max<double>(CameraPosition::kMinZoomLevel, zoom);
}

}  // namespace vector
}  // namespace krvcore
