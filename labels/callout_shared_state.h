#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "model/point_2d.h"
#include "model/polyline_span_2d.h"
#include "model/rectangle_2d.h"

namespace krvcore {
namespace vector {

class Camera;
class LabelableFeature;

// What all callouts of one map share during labelling: the viewport, the routes (simplified and
// clipped to the viewport once per pass), the frames placed in this pass and in the previous
// frames, and the placemarks to keep clear. The map view owns it and may write its lists from
// its own thread; every list is read and written under its mutex.
class CalloutSharedState : public base::ReferenceCounted {
 public:
  // Routes are simplified to at most this many removable vertices.
  static constexpr unsigned kMaximumSimplifiedRouteVertices = 100;

  CalloutSharedState();

  // Refreshes the routes when they changed and starts a pass; nothing for a pass already
  // started.
  void StartCalloutUpdatePass(uint32_t pass, const base::reffed_ptr<Camera>& camera);
  void add_callout_screen_frame(const model::Rectangle2D& frame);
  int visible_callout_count() const;

  void set_viewport(const model::Rectangle2D& viewport);
  // The routes and the one the user chose (-1 none).
  void set_routes(std::vector<model::Polyline2D>&& routes, int32_t selected_route);
  void set_frames(std::vector<model::Rectangle2D>&& frames,
                  std::vector<model::Rectangle2D>&& secondary_frames);
  void set_placemarks(std::vector<model::Point2D>&& placemarks);

  void set_route_callout_features(std::vector<std::shared_ptr<LabelableFeature>>&& features);
  void clear_route_callout_features();
  void set_traffic_jam_callout_features(std::vector<std::shared_ptr<LabelableFeature>>&& features);
  void clear_traffic_jam_callout_features();
  void set_ground_callout_features(std::vector<std::shared_ptr<LabelableFeature>>&& features);
  void clear_ground_callout_features();

  // A consistent copy of what ranking reads, taken under the mutex.
  struct Snapshot {
    model::Rectangle2D viewport;
    std::vector<model::Rectangle2D> callout_frames;
    std::vector<model::Rectangle2D> previous_frames;
    std::vector<model::Rectangle2D> previous_secondary_frames;
    std::vector<model::Point2D> previous_placemarks;
    std::vector<std::vector<model::Polyline2D>> clipped_routes;
    std::vector<model::Polyline2D> simplified_routes;
    std::vector<float> route_values;
    model::Rectangle2D routes_bounds;
    int32_t selected_route = -1;
  };
  Snapshot snapshot() const;

 protected:
  ~CalloutSharedState() override;

 private:
  // Under the mutex.
  void RefreshAllPolylineBounds();
  void RefreshSimplifiedRoutes();
  void RefreshViewportClippedRoutes(const base::reffed_ptr<Camera>& camera);

  mutable std::mutex mutex_;
  model::Rectangle2D viewport_;
  std::vector<model::Rectangle2D> frames_;
  std::vector<model::Rectangle2D> previous_frames_;
  std::vector<model::Rectangle2D> secondary_frames_;
  std::vector<model::Rectangle2D> previous_secondary_frames_;
  std::vector<model::Rectangle2D> callout_frames_;
  std::vector<model::Polyline2D> routes_;
  std::vector<float> route_values_;
  int32_t selected_route_ = -1;
  bool routes_changed_ = false;
  std::vector<model::Polyline2D> simplified_routes_;
  std::vector<std::vector<model::Polyline2D>> clipped_routes_;
  std::vector<model::Point2D> placemarks_;
  std::vector<model::Point2D> previous_placemarks_;
  model::Rectangle2D routes_bounds_;
  std::vector<std::shared_ptr<LabelableFeature>> route_callout_features_;
  std::vector<std::shared_ptr<LabelableFeature>> traffic_jam_callout_features_;
  std::vector<std::shared_ptr<LabelableFeature>> ground_callout_features_;
  uint32_t last_pass_ = 0;
};

}  // namespace vector
}  // namespace krvcore
