/*
 * Holds what every callout of one map shares while labelling, with one mutex around all of it. The
 * setters replace whole lists under the lock, and set_routes only marks the routes as changed.
 * StartCalloutUpdatePass does the heavier work once for each new pass number. It rebuilds the
 * route bounds, the simplified routes and the per-route values when the routes changed. It also
 * moves the current frames and placemarks into the previous lists, empties this pass's frames and
 * clips the simplified routes to the viewport. Readers call snapshot() to copy the derived data
 * under one lock.
 */
#include "labels/callout_shared_state.h"

#include <utility>

#include "labels/callout_geometry.h"
#include "model/clipper_2d.h"
#include "vector/labelable_feature.h"

namespace krvcore {
namespace vector {

// The bounds start as the same invalid rectangle RefreshAllPolylineBounds resets to, so bounds
// read before any routes arrive mean no routes.
CalloutSharedState::CalloutSharedState() : routes_bounds_(model::Rectangle2D::InvalidRectangle()) {}

CalloutSharedState::~CalloutSharedState() = default;

void CalloutSharedState::StartCalloutUpdatePass(uint32_t pass,
                                                const base::reffed_ptr<Camera>& camera) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Later calls with the same pass number change nothing, so the previous lists are not
  // overwritten and callout_frames_ is not emptied mid-pass. A first call with pass 0 matches the
  // initial last_pass_ and also does nothing.
  if (pass == last_pass_) return;
  last_pass_ = pass;
  // Bounds and simplified routes must be rebuilt before the clipping below, which reads
  // simplified_routes_. route_values_ is reset to one zero per route so that its indices match
  // routes_.
  if (routes_changed_) {
    RefreshAllPolylineBounds();
    RefreshSimplifiedRoutes();
    route_values_.assign(routes_.size(), 0.0f);
    routes_changed_ = false;
  }
  // frames_ is kept, not cleared, so a pass with no new set_frames copies the same frames again.
  previous_frames_ = frames_;
  previous_secondary_frames_ = secondary_frames_;
  previous_placemarks_ = placemarks_;
  callout_frames_.clear();
  // The clipping runs on every new pass, even when the routes did not change, because the camera
  // may have moved.
  RefreshViewportClippedRoutes(camera);
}

void CalloutSharedState::RefreshAllPolylineBounds() {
  routes_bounds_ = model::Rectangle2D::InvalidRectangle();
  for (const model::Polyline2D& route : routes_) {
    // Empty routes add nothing, so if every route is empty the bounds stay invalid.
    if (!route.empty()) routes_bounds_ = routes_bounds_.UnionWithRectangle(route.Bounds());
  }
}

void CalloutSharedState::RefreshSimplifiedRoutes() {
  simplified_routes_.clear();
  for (const model::Polyline2D& route : routes_) {
    // There is one entry per route, in the same order, so an index into routes_ also indexes
    // simplified_routes_.
    simplified_routes_.push_back(SimplifiedRoute(route, kMaximumSimplifiedRouteVertices));
  }
}

void CalloutSharedState::RefreshViewportClippedRoutes(const base::reffed_ptr<Camera>& camera) {
  clipped_routes_.clear();
  // Without a camera the clipped list stays empty, so its size no longer matches
  // simplified_routes_.
  if (!camera) return;
  const model::WrappedFrustum2D frustum = GroundFrustumForScreenRect(viewport_, camera);
  const std::unique_ptr<model::Region2D> region = frustum.UnwrappedRegion();
  model::Clipper2D clipper;
  for (const model::Polyline2D& route : simplified_routes_) {
    // Each entry holds the pieces one route splits into inside the region. A route wholly outside
    // still gets an empty entry, which keeps the indices aligned.
    clipped_routes_.push_back(clipper.ClipPolylineInternal(*region, route, nullptr).polylines);
  }
}

void CalloutSharedState::add_callout_screen_frame(const model::Rectangle2D& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  callout_frames_.push_back(frame);
}

int CalloutSharedState::visible_callout_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts one callout for every two frames added; five frames give 2, because integer division
  // drops the odd one.
  return static_cast<int>(callout_frames_.size() / 2);
}

void CalloutSharedState::set_viewport(const model::Rectangle2D& viewport) {
  std::lock_guard<std::mutex> lock(mutex_);
  viewport_ = viewport;
}

void CalloutSharedState::set_routes(std::vector<model::Polyline2D>&& routes,
                                    int32_t selected_route) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_ = std::move(routes);
  selected_route_ = selected_route;
  // Bounds, simplified and clipped routes stay stale until the next new pass. A snapshot taken
  // before then pairs the old routes with the new selected_route.
  routes_changed_ = true;
}

void CalloutSharedState::set_frames(std::vector<model::Rectangle2D>&& frames,
                                    std::vector<model::Rectangle2D>&& secondary_frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_ = std::move(frames);
  secondary_frames_ = std::move(secondary_frames);
}

void CalloutSharedState::set_placemarks(std::vector<model::Point2D>&& placemarks) {
  std::lock_guard<std::mutex> lock(mutex_);
  placemarks_ = std::move(placemarks);
}

void CalloutSharedState::set_route_callout_features(
    std::vector<std::shared_ptr<LabelableFeature>>&& features) {
  std::lock_guard<std::mutex> lock(mutex_);
  route_callout_features_ = std::move(features);
}

void CalloutSharedState::clear_route_callout_features() {
  std::lock_guard<std::mutex> lock(mutex_);
  route_callout_features_.clear();
}

void CalloutSharedState::set_traffic_jam_callout_features(
    std::vector<std::shared_ptr<LabelableFeature>>&& features) {
  std::lock_guard<std::mutex> lock(mutex_);
  traffic_jam_callout_features_ = std::move(features);
}

void CalloutSharedState::clear_traffic_jam_callout_features() {
  std::lock_guard<std::mutex> lock(mutex_);
  traffic_jam_callout_features_.clear();
}

void CalloutSharedState::set_ground_callout_features(
    std::vector<std::shared_ptr<LabelableFeature>>&& features) {
  std::lock_guard<std::mutex> lock(mutex_);
  ground_callout_features_ = std::move(features);
}

void CalloutSharedState::clear_ground_callout_features() {
  std::lock_guard<std::mutex> lock(mutex_);
  ground_callout_features_.clear();
}

CalloutSharedState::Snapshot CalloutSharedState::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The feature lists and the current frames_, secondary_frames_ and placemarks_ are left out; the
  // copy carries only their previous-pass copies.
  Snapshot s;
  s.viewport = viewport_;
  s.callout_frames = callout_frames_;
  s.previous_frames = previous_frames_;
  s.previous_secondary_frames = previous_secondary_frames_;
  s.previous_placemarks = previous_placemarks_;
  s.clipped_routes = clipped_routes_;
  s.simplified_routes = simplified_routes_;
  s.route_values = route_values_;
  s.routes_bounds = routes_bounds_;
  s.selected_route = selected_route_;
  return s;
}

}  // namespace vector
}  // namespace krvcore
