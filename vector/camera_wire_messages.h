#pragma once

#include <memory>

#include "vector/camera.h"

class KRVx_TVGEOMCamera;
class KRVx_TVGEOMLocation;
class KRVx_TVGEOMRotation;
class KRVx_TVGEOMSize;

namespace krvcore {
namespace utils {

// The map camera as the camera message describes it: target and eye altitude in degrees and
// metres, heading and tilt in degrees, screen size in points and the vertical field of view in
// degrees. Called on the thread that owns the camera.
std::shared_ptr<KRVx_TVGEOMCamera> TVGEOMCameraFromCamera(const vector::Camera& camera);
std::shared_ptr<KRVx_TVGEOMLocation> TVGEOMLocationFromCamera(const vector::Camera& camera);
// A negative tilt is sent as 0; roll is always 0.
std::shared_ptr<KRVx_TVGEOMRotation> TVGEOMRotationFromCamera(const vector::Camera& camera);
std::shared_ptr<KRVx_TVGEOMSize> TVGEOMScreenSizeFromCamera(const vector::Camera& camera);
std::shared_ptr<KRVx_TVGEOMLocation> TVGEOMLocationFromParts(double latitude, double longitude,
                                                             double altitude);
std::shared_ptr<KRVx_TVGEOMRotation> TVGEOMRotationFromParts(float heading, float tilt, float roll);

// The zoom at which the map camera's eye stands at the message's altitude (at least 2).
float KRVCameraZoomLevelFromTVGEOMCamera(const KRVx_TVGEOMCamera& message);
// Drives the map camera from a message: render size, target, zoom, tilt and bearing (keeping
// the look-ahead), then the field of view.
void UpdateCameraWithTVGEOMCamera(const KRVx_TVGEOMCamera& message, vector::Camera& camera);

}  // namespace utils
}  // namespace krvcore
