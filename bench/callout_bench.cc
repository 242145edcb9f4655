// Positions eight callouts along three routes of 5,000 vertices each in one labelling pass:
// each callout's strategy searches its route's own stretches and ranks candidates against the
// frames placed before it and the routes clipped to the viewport. Two rows: a pass whose routes
// are unchanged (the steady state while a route is shown), and a pass right after the routes
// changed, which simplifies and clips them first.
// Prints medians and the target.

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_timing.h"
#include "labels/callout_polyline_spans.h"
#include "labels/callout_positioner.h"
#include "labels/callout_shared_state.h"
#include "labels/gl_image_label.h"
#include "labels/krv_callout.h"
#include "labels/labeler_context.h"
#include "labels/labeling_params.h"
#include "labels/polyline_callout_strategy.h"
#include "model/vector2f.h"
#include "renderer/image_data.h"
#include "renderer/render_target.h"
#include "vector/camera.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::model::Polyline2D;

// An odd count, so the median is a single middle run.
constexpr int kRuns = 51;
constexpr int kVertices = 5000;
constexpr int kCallouts = 8;
// Only the unchanged-routes pass is held to this target.
constexpr double kTargetMs = 2.0;

// Bubbles of 120 x 60 with the arrow's tip at a corner of the bottom or top edge.
class BenchImageSource : public KRVCalloutImageSource {
 public:
  reffed_ptr<krvcore::renderer::ImageData> imageWithArrowPosition(
      krvcore::vector::CalloutArrowPosition, bool small_size) override {
    return MakeReffed<krvcore::renderer::EmptyImageData>(small_size ? 80 : 120,
                                                         small_size ? 40 : 60);
  }
  // Worked example: arrow 3 at full size gives w 120 and h 60. Since 3 is odd, the tip is at the
  // top, with anchor (116, 0), content starting at y 10 and the arrow at x 112, y 0.
  CalloutImageLayout layoutForArrowPosition(krvcore::vector::CalloutArrowPosition arrow,
                                            bool small_size) override {
    const uint32_t w = small_size ? 80 : 120;
    const uint32_t h = small_size ? 40 : 60;
    const bool bottom = arrow % 2 == 0;
    CalloutImageLayout layout;
    layout.imageWidth = w;
    layout.imageHeight = h;
    layout.imageAnchorX = arrow < 2 ? 4 : w - 4;
    layout.imageAnchorY = bottom ? h : 0;
    layout.contentY = bottom ? 0 : 10;
    layout.contentWidth = w;
    layout.contentHeight = h - 10;
    layout.arrowX = layout.imageAnchorX - 4;
    layout.arrowY = bottom ? h - 10 : 0;
    layout.arrowWidth = 8;
    layout.arrowHeight = 10;
    return layout;
  }
  bool isVisible() const override { return true; }
  bool hasRenderedSinceContentUpdate() const override { return true; }
};

}  // namespace

int main() {
  auto target = MakeReffed<krvcore::renderer::RenderTarget>(1024, 768, 1.0f);
  auto camera = MakeReffed<krvcore::vector::Camera>(
      target, krvcore::vector::CameraPosition({1 << 24, 1 << 24}, 13, 0.5, 0.3, 0));
  // Turns a screen pixel into a ground-plane point seen through the camera.
  const auto ground = [&](double x, double y) {
    bool valid = false;
    return camera->GetGroundPlaneCoordinatesPx(
        krvcore::math::Vector2f{static_cast<float>(x), static_cast<float>(y)}, &valid);
  };
  // Three wavy routes across the screen and beyond it, sharing their first stretch.
  std::vector<Polyline2D> routes;
  for (int r = 0; r < 3; ++r) {
    std::vector<Point2D> points;
    // For t from 0 to 1, x goes from -300 to 1300, past both sides of the 1024-wide target. For
    // the first tenth y stays at 384, which gives the shared first stretch.
    for (int i = 0; i < kVertices; ++i) {
      const double t = static_cast<double>(i) / (kVertices - 1);
      const double x = -300 + 1600 * t;
      // Route 1 only wiggles around 384. Routes 0 and 2 swing up to 220 pixels to either side; at
      // t = 0.5 route 0 sits near y 183.
      const double y =
          t < 0.1 ? 384 : 384 + (r - 1) * 220 * std::sin(3 * t) + 20 * std::sin(40 * t);
      points.push_back(ground(x, y));
    }
    routes.emplace_back(std::move(points));
  }
  // The calculator gets its own copy of the routes, so later calls to set_routes leave it
  // unchanged.
  auto calculator =
      MakeReffed<krvcore::vector::PolylineSpanCalculator>(std::vector<Polyline2D>(routes));
  auto shared = MakeReffed<krvcore::vector::CalloutSharedState>();
  shared->set_viewport(krvcore::model::Rectangle2D(0, 0, 1024, 768));
  auto source = std::make_shared<BenchImageSource>();
  std::vector<std::shared_ptr<KRVCallout>> callouts;
  std::vector<reffed_ptr<krvcore::vector::GLImageLabel>> labels;
  for (int i = 0; i < kCallouts; ++i) {
    krvcore::vector::CalloutOptions options =
        krvcore::vector::PolylineCalloutStrategy::DefaultOptions();
    // Each callout avoids the next route. Callout 4, for example, sits on route 1 and avoids route
    // 2.
    options.avoided_route_indices = {(i + 1) % 3};
    callouts.push_back(std::make_shared<KRVCallout>(
        source,
        MakeReffed<krvcore::vector::PolylineCalloutStrategy>(
            krvcore::vector::CalloutPolylineSpans::SpansForPolylineAtIndex(calculator, i % 3, 0),
            options),
        nullptr));
    labels.push_back(
        krvcore::vector::GLImageLabel::CreateLabel(nullptr, camera, nullptr, nullptr, nullptr));
  }
  auto params = MakeReffed<krvcore::vector::LabelingParams>();
  params->camera = camera;
  krvcore::vector::LabelerContext context(nullptr);
  const krvcore::vector::CalloutPositioner positioner(shared);
  int shown = 0;
  // Each call starts a new labelling pass and positions every callout in order, so each one is
  // ranked against the frames placed before it. The shown count is reset on each pass, so the
  // printed figure comes from the last pass run.
  const auto pass = [&] {
    context.NextLabelingPass();
    shown = 0;
    for (int i = 0; i < kCallouts; ++i) {
      positioner.UpdateLabelForCallout(labels[i], callouts[i].get(), &context, params);
      shown += labels[i]->hidden() ? 0 : 1;
    }
  };
  const auto new_routes = [&] { shared->set_routes(std::vector<Polyline2D>(routes), -1); };

  // Setting the routes and making one untimed pass first means the steady timing measures no route
  // simplification or clipping.
  new_routes();
  pass();
  const double steady_ms = bench::MedianMilliseconds(
      kRuns, [] {}, pass);
  // The route change happens in setup, outside the timed region, so each timed pass is the first
  // one after a change.
  const double changed_ms = bench::MedianMilliseconds(kRuns, new_routes, pass);

  std::printf("callout positioning, %d callouts on 3 routes of %d vertices, %d runs, medians:\n",
              kCallouts, kVertices, kRuns);
  std::printf("  one pass, routes unchanged:   %8.3f ms (target < %.1f ms) %s; %d shown\n",
              steady_ms, kTargetMs, steady_ms < kTargetMs ? "met" : "NOT met", shown);
  std::printf("  one pass after a route change: %8.3f ms (simplifies and clips the routes)\n",
              changed_ms);
  return 0;
}
