/*
 * Converts between screen points and ground coordinates through a camera, and derives scale,
 * containment and the visible corners from it. The free functions do the bare conversions;
 * KRVProjection holds a camera and padding, records a usage event before each of its two
 * conversions and otherwise answers from the camera alone. A point showing sky yields the invalid
 * coordinate, which visibleRegion passes on for each such corner.
 */
#include "mapview/projection.h"

#include "mapview/api_event_sink.h"
#include "model/point_2d.h"

namespace {

// The usage events of the two counted conversions.
constexpr char kPointForCoordinateEventCode[] = "ps";
// The code and number pairs are the ones the tests expect the sink to receive.
constexpr int kPointForCoordinateEventNumber = 1603;
constexpr char kCoordinateForPointEventCode[] = "pl";
constexpr int kCoordinateForPointEventNumber = 1601;

}  // namespace

platform::Point KRVPointForCoordinate(platform::LocationCoordinate2D coordinate,
                                      const krvcore::vector::Camera& camera) {
  return camera.GetScreenCoordinatesPt(
      krvcore::model::Point2D::MakeWithLatLong(coordinate.latitude, coordinate.longitude));
}

platform::LocationCoordinate2D KRVCoordinateForPoint(platform::Point point,
                                                     const krvcore::vector::Camera& camera) {
  bool valid = false;
  const krvcore::model::Point2D ground = camera.GetGroundPlaneCoordinatesPt(point, &valid);
  // Rays that miss the ground plane, such as those through the sky, return the invalid coordinate.
  if (!valid) return platform::kLocationCoordinate2DInvalid;
  return ground.coordinate();
}

KRVProjection::KRVProjection(const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera,
                             const platform::EdgeInsets& padding)
    : camera_(camera), padding_(padding) {}

platform::Point KRVProjection::pointForCoordinate(Coordinate coordinate) const {
  KRVRecordAPIEvent(kPointForCoordinateEventCode, kPointForCoordinateEventNumber);
  return KRVPointForCoordinate(coordinate, *camera_);
}

KRVProjection::Coordinate KRVProjection::coordinateForPoint(platform::Point point) const {
  KRVRecordAPIEvent(kCoordinateForPointEventCode, kCoordinateForPointEventNumber);
  return KRVCoordinateForPoint(point, *camera_);
}

double KRVProjection::pointsForMeters(double meters, Coordinate coordinate) const {
  const float worldUnits = static_cast<float>(
      meters * krvcore::model::Point2D::worldUnitsPerMeterAtLatitude(coordinate.latitude));
  // The world units one pixel spans at the camera's target.
  const float worldUnitsPerPixel = static_cast<float>(
      camera_->eye_distance() / (camera_->render_height_px() * camera_->focal_factor()));
  // Dividing by the render scale turns pixels into points: 100 pixels at scale 2 give 50 points.
  return worldUnits / worldUnitsPerPixel / camera_->render_scale();
}

bool KRVProjection::containsCoordinate(Coordinate coordinate) const {
  // Invalid coordinates are rejected before projection and count as outside.
  if (!platform::LocationCoordinate2DIsValid(coordinate)) return false;
  bool inFront = false;
  const platform::Point point = camera_->GetScreenCoordinatesPt(
      krvcore::model::Point2D::MakeWithLatLong(coordinate.latitude, coordinate.longitude),
      &inFront);
  if (!inFront) return false;
  // The range is half-open, so a point exactly on the right or bottom edge is outside.
  return 0 <= point.x && point.x < camera_->render_width_pt() && 0 <= point.y &&
         point.y < camera_->render_height_pt();
}

KRVVisibleCorners KRVProjection::visibleRegion() const {
  const double width = camera_->render_width_pt();
  const double height = camera_->render_height_pt();
  const double left = padding_.left;
  const double right = width - padding_.right;
  const double top = padding_.top;
  // The bottom edge sits the bottom padding above the view's height, since y grows downward.
  const double bottom = height - padding_.bottom;
  return {
      .bottomLeft = KRVCoordinateForPoint({left, bottom}, *camera_),
      .bottomRight = KRVCoordinateForPoint({right, bottom}, *camera_),
      .topLeft = KRVCoordinateForPoint({left, top}, *camera_),
      .topRight = KRVCoordinateForPoint({right, top}, *camera_),
  };
}
