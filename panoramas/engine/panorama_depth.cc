#include "panoramas/engine/panorama_depth.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "panoramas/kerbline_depth_map.h"

namespace krvcore::kerbline {

PanoramaDepth::PanoramaDepth(std::shared_ptr<KRVKerblineDepthMap> depthMap)
    : depthMap_(std::move(depthMap)) {}

float PanoramaDepth::ClampedDepthAt(float yaw, float pitch, float maxDepth) const {
  int x = 0;
  int y = 0;
  if (!depthMap_ || !depthMap_->getIndicesForYaw(yaw, pitch, &x, &y)) return maxDepth;
  const math::Vector4f plane = depthMap_->planeEquationAtX(x, y);
  const float cosPitch = std::cos(pitch);
  const float t = plane.w / (-plane.x * std::sin(yaw) * cosPitch -
                             plane.y * std::cos(yaw) * cosPitch + plane.z * std::sin(pitch));
  // A surface at or behind the eye (t <= 0) is no surface of this direction: placing the vertex
  // on the opposite ray would show the wrong part of the image once the panorama moves.
  if (std::isnan(t) || t <= 0) return maxDepth;
  return std::min(t, maxDepth);
}

}  // namespace krvcore::kerbline
