#pragma once

#include "base/reffed_ptr.h"
#include "labels/callout_arrow_position.h"
#include "labels/callout_options.h"
#include "labels/callout_shared_state.h"
#include "labels/krv_callout.h"
#include "model/frustum_2d.h"
#include "model/point_2d.h"
#include "model/rectangle_2d.h"

namespace krvcore {
namespace vector {

class Camera;

// Ranks of callout places: 0 is perfect, anything below 1000 acceptable. The values from 1001
// name why a place is refused.
inline constexpr int kCalloutRankBadRank = 1000;
inline constexpr int kCalloutRankOffScreen = 1001;
inline constexpr int kCalloutRankOverCallout = 1002;
inline constexpr int kCalloutRankOverPreviousFrame = 1003;
inline constexpr int kCalloutRankNearAvoidedRoute = 1004;
inline constexpr int kCalloutRankOutsideViewport = 1005;
inline constexpr int kCalloutRankOverSelectedRoute = 1006;
inline constexpr int kCalloutRankOverRoute = 1007;
// Each placemark under a frame costs this much, all of them together at most the cap.
inline constexpr int kCalloutRankPerPlacemark = 166;
inline constexpr int kCalloutRankPlacemarkCap = 500;

// The screen rectangle of a layout's content moved so that its anchor lies on a screen point.
model::Rectangle2D CalloutFrameForLayout(const CalloutImageLayout& layout,
                                         const model::Point2D& screen_point, bool second);

// The screen rectangle between a frame and the viewport's edges that the arrow points away
// into. An arrow position outside 0..5 is reported and gives the frame itself.
model::Rectangle2D AreaBeyondCallout(const model::Rectangle2D& frame,
                                     const model::Rectangle2D& viewport,
                                     CalloutArrowPosition arrow_position);

// Ranks candidate callout places against what the map's callouts share.
class CalloutRankCalculator {
 public:
  struct Result {
    int rank = kCalloutRankBadRank;
    model::Rectangle2D frame;
    model::Rectangle2D second_frame;
  };

  explicit CalloutRankCalculator(const base::reffed_ptr<CalloutSharedState>& shared_state)
      : shared_state_(shared_state) {}

  Result RankForCalloutPosition(const model::Point2D& ground_point,
                                CalloutArrowPosition arrow_position,
                                const CalloutImageLayout& layout,
                                const base::reffed_ptr<Camera>& camera,
                                const CalloutOptions& options) const;
  // The same on a view of the shared state taken once for many candidates.
  Result RankForCalloutPosition(const CalloutSharedState::Snapshot& state,
                                const model::Point2D& ground_point,
                                CalloutArrowPosition arrow_position,
                                const CalloutImageLayout& layout,
                                const base::reffed_ptr<Camera>& camera,
                                const CalloutOptions& options) const;
  int RankForPolylineIntersection(const model::Frustum2D& beyond, const model::Frustum2D& frame,
                                  const CalloutOptions& options) const;
  int RankForPlacemarkIntersection(const model::Frustum2D& frame,
                                   const CalloutOptions& options) const;

  // The same on a given view of the shared state.
  static int RankForPolylineIntersection(const CalloutSharedState::Snapshot& state,
                                         const model::Frustum2D& beyond,
                                         const model::Frustum2D& frame,
                                         const CalloutOptions& options);
  static int RankForPlacemarkIntersection(const CalloutSharedState::Snapshot& state,
                                          const model::Frustum2D& frame);

  const base::reffed_ptr<CalloutSharedState>& shared_state() const { return shared_state_; }

 private:
  base::reffed_ptr<CalloutSharedState> shared_state_;
};

}  // namespace vector
}  // namespace krvcore
