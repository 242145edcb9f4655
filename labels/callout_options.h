#pragma once

#include <set>
#include <vector>

#include "labels/callout_arrow_position.h"

namespace krvcore {
namespace vector {

// The smallest distance, in screen points, between a callout's point and a route it avoids.
inline constexpr float kDefaultAvoidPolylineMinDistance = 30.0f;

// How a callout strategy searches and ranks.
struct CalloutOptions {
  bool skip_secondary_frames = false;
  // Accept frames only a quarter inside the viewport, and rank the rest at half the cost.
  bool relaxed_viewport_overlap = false;
  // Crossing routes cost half.
  bool relaxed_polyline_rank = false;
  // A callout whose place changed stays shown while the camera moves.
  bool update_while_camera_moves = false;
  bool hide_when_larger_than_routes = true;
  // Routes in the area the arrow points away into count as well.
  bool test_area_beyond_callout = false;
  bool avoid_placemarks = false;
  bool allow_small_size = true;
  float avoid_polyline_min_distance = kDefaultAvoidPolylineMinDistance;
  std::vector<CalloutArrowPosition> arrow_positions = {0, 1, 2, 3};
  std::set<int> avoided_route_indices;
};

}  // namespace vector
}  // namespace krvcore
