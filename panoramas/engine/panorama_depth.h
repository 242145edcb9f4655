#pragma once

#include <memory>

class KRVKerblineDepthMap;

namespace krvcore::kerbline {

// How far the nearest surface lies in a direction of a panorama, from its depth map's planes.
class PanoramaDepth {
 public:
  explicit PanoramaDepth(std::shared_ptr<KRVKerblineDepthMap> depthMap);

  // The distance along the direction of image yaw and elevation (radians), at most maxDepth;
  // maxDepth where the map knows no surface in front of the eye.
  float ClampedDepthAt(float yaw, float pitch, float maxDepth) const;

 private:
  std::shared_ptr<KRVKerblineDepthMap> depthMap_;
};

}  // namespace krvcore::kerbline
