#pragma once

#include <functional>
#include <memory>

#include "panoramas/engine/camera_position.h"

// A direction in degrees: heading clockwise from north, pitch positive up.
struct KRVOrientation {
  double heading = 0;
  double pitch = 0;
};

class KRVPanoramaCameraUpdate;

// Where a panorama view looks. Degrees outside; inside one camera position in radians.
class KRVPanoramaCamera {
 public:
  // The single-precision factors the camera converts with.
  static constexpr float kRadiansPerDegree = 0.017453292f;
  static constexpr float kDegreesPerRadian = 57.29578f;

  // Heading 0, pitch 0, zoom 1, field of view 90.
  KRVPanoramaCamera();
  // Angles in degrees; field of view, pitch and zoom are clamped.
  KRVPanoramaCamera(KRVOrientation orientation, float zoom, double FOV);
  // The position as it stands, unclamped.
  explicit KRVPanoramaCamera(const krvcore::kerbline::CameraPosition& camera) : camera_(camera) {}

  static std::shared_ptr<KRVPanoramaCamera> cameraWithOrientation(KRVOrientation orientation,
                                                                  float zoom, double FOV = 90);
  static std::shared_ptr<KRVPanoramaCamera> cameraWithHeading(double heading, double pitch,
                                                              float zoom, double FOV = 90);

  // The update applied to this camera's position; no update gives a camera of five zeros.
  std::shared_ptr<KRVPanoramaCamera> cameraWithUpdate(
      const std::shared_ptr<const KRVPanoramaCameraUpdate>& update) const;

  double FOV() const;
  KRVOrientation orientation() const;
  float zoom() const { return camera_.zoom_factor(); }
  const krvcore::kerbline::CameraPosition& camera() const { return camera_; }
  void setCamera(const krvcore::kerbline::CameraPosition& camera) { camera_ = camera; }

 private:
  krvcore::kerbline::CameraPosition camera_;
};

// A change to a camera position. Every update keeps both fields of view and clamps pitch and
// zoom again; the yaw is not wrapped (the view's layer does that).
class KRVPanoramaCameraUpdate {
 public:
  using Action =
      std::function<krvcore::kerbline::CameraPosition(const krvcore::kerbline::CameraPosition&)>;

  explicit KRVPanoramaCameraUpdate(Action action) : action_(std::move(action)) {}

  // Degrees.
  static std::shared_ptr<KRVPanoramaCameraUpdate> rotateBy(double deltaHeading);
  static std::shared_ptr<KRVPanoramaCameraUpdate> setHeading(double heading);
  static std::shared_ptr<KRVPanoramaCameraUpdate> setPitch(double pitch);
  static std::shared_ptr<KRVPanoramaCameraUpdate> setZoom(float zoom);
  static std::shared_ptr<KRVPanoramaCameraUpdate> updateWithAction(Action action);

  // The action's result, or the position unchanged without an action.
  krvcore::kerbline::CameraPosition applyToCamera(
      const krvcore::kerbline::CameraPosition& camera) const;
  const Action& action() const { return action_; }

 private:
  Action action_;
};
