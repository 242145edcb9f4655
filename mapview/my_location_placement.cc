#include "mapview/my_location_placement.h"

#include <cmath>

#include "model/model_constants.h"

namespace {

using krvcore::math::Matrix4f;

using krvcore::model::kRadiansPerDegree;

// Scale s in the ground plane, z unscaled, at (x, y).
Matrix4f GroundMatrix(float s, float x, float y) {
  Matrix4f m;
  m.at(0, 0) = s;
  m.at(1, 1) = s;
  m.at(0, 3) = x;
  m.at(1, 3) = y;
  return m;
}

// The x and y axes scaled by c.
Matrix4f ScaledAxes(Matrix4f m, float c) {
  for (int row = 0; row < 4; ++row) {
    m.at(row, 0) *= c;
    m.at(row, 1) *= c;
  }
  return m;
}

// The x and y axes turned in the ground plane by the angle (radians).
Matrix4f TurnedAxes(const Matrix4f& m, double angle) {
  const float c = static_cast<float>(std::cos(angle));
  const float s = static_cast<float>(std::sin(angle));
  Matrix4f turned = m;
  for (int row = 0; row < 4; ++row) {
    turned.at(row, 0) = c * m.at(row, 0) - s * m.at(row, 1);
    turned.at(row, 1) = s * m.at(row, 0) + c * m.at(row, 1);
  }
  return turned;
}

}  // namespace

float KRVMyLocationChevronScale(float zoom) {
  if (zoom <= 12) return 0.5f;
  if (zoom >= 16) return 1.0f;
  return 0.5f + (zoom - 12) * 0.125f;
}

KRVMyLocationPlacement KRVMyLocationPlace(const KRVMyLocationInputs& inputs,
                                          const krvcore::renderer::SpriteCameraValues& camera,
                                          bool bearingValid) {
  KRVMyLocationPlacement placement;
  const float k = 1.0f / camera.eye_height;
  // World units per pixel at the camera's target, and the reference sprite's size in them.
  const double p = camera.distance / (camera.render_height_px * camera.distance_factor);
  const double size = inputs.referenceWidthPx * p;
  const krvcore::model::Point2D offset = (inputs.location - camera.target).wrapXToWorldBounds();
  const float qx = static_cast<float>(offset.x) * k;
  const float qy = static_cast<float>(offset.y) * k;
  // The heading turns clockwise on the map, the other way round from the model's z rotation.
  const double turn = bearingValid ? -inputs.bearing * kRadiansPerDegree : 0;

  placement.dot = GroundMatrix(static_cast<float>(size) * k, qx, qy);
  const Matrix4f heading =
      bearingValid ? placement.dot.RotatedZ(static_cast<float>(turn)) : placement.dot;

  if (bearingValid) {
    const float pointerScale = static_cast<float>(inputs.pointerWidthPx * p) * k;
    const float ahead = static_cast<float>(size / 3) * k;
    const float c = static_cast<float>(std::cos(turn));
    const float s = static_cast<float>(std::sin(turn));
    placement.pointer = GroundMatrix(1, qx - s * ahead, qy + c * ahead);
    placement.pointer.at(0, 0) = c * pointerScale;
    placement.pointer.at(1, 0) = s * pointerScale;
    placement.pointer.at(0, 1) = -s * pointerScale;
    placement.pointer.at(1, 1) = c * pointerScale;
  } else {
    // Collapsed to nothing while it stays added.
    for (int i = 0; i < 16; ++i) placement.pointer[i] = 0;
    placement.pointer.at(3, 3) = 1;
  }

  const double radius = inputs.accuracy * krvcore::model::Point2D::worldUnitsPerMeterAtLatitude(
                                              inputs.location.latitude());
  if (inputs.accuracy > 0 && radius > size / 2) {
    placement.groups |= kKRVMyLocationGroupAccuracyCircle;
    placement.circle = GroundMatrix(static_cast<float>(radius) * k, qx, qy);
  }

  const float chevronScale = KRVMyLocationChevronScale(camera.zoom);
  placement.chevron = ScaledAxes(heading, chevronScale);
  placement.disc = TurnedAxes(ScaledAxes(placement.dot, chevronScale), camera.bearing);

  switch (inputs.mode) {
    case kKRVMyLocationModeChevronDay:
      placement.groups |= kKRVMyLocationGroupChevron;
      break;
    case kKRVMyLocationModeChevronNight:
      placement.groups |= kKRVMyLocationGroupChevronNight;
      break;
    case kKRVMyLocationModeStale:
      placement.groups |= kKRVMyLocationGroupGreyDot;
      break;
    default:
      placement.groups |= kKRVMyLocationGroupDot | kKRVMyLocationGroupDirectionPointer;
      break;
  }
  return placement;
}
