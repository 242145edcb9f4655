// Markers and moves of a panorama view over the whole service graph: a marker stands on the
// ground at its bearing and answers taps, comes back with a new renderer and leaves with its
// view; only the latest move's answer counts, and no panorama clears the view.

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "model/geometry_functions.h"
#include "overlays/marker.h"
#include "tests/end_to_end/panorama_view_fixture.h"

namespace panorama_markers_moves_end_to_end_cases {

namespace {

using panorama_end_to_end::kHeight;
using panorama_end_to_end::kStreetStart;
using panorama_end_to_end::kWidth;
using panorama_end_to_end::PanoramaEndToEnd;

constexpr double kPi = std::numbers::pi;

// The box (in pixels) of the pixels that differ between two frames of the same size, above the
// link arrow at the bottom of the view (which is drawn anew between the frames).
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < x0; }
};
Box Changed(const platform::GLFrame& before, const platform::GLFrame& after) {
  Box box;
  for (int y = 0; y < after.height() * 7 / 10; ++y) {
    for (int x = 0; x < after.width(); ++x) {
      if (end_to_end::Near(after.rgbaAt(x, y), before.rgbaAt(x, y) >> 8, 8)) continue;
      box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
      box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
    }
  }
  return box;
}

TEST_CASE_FIXTURE(PanoramaEndToEnd, "a marker stands on the ground at its bearing and answers taps") {
  const std::string id = ShowStreet();
  const double h = 20;   // the camera's heading, degrees
  const double b = 47;   // the marker's bearing from the panorama, degrees
  Look(h, 0);
  const auto without = Shown();
  const double scale = without->scale();

  auto marker =
      KRVMarker::markerWithPosition(KRVGeometryOffset(view->panorama()->coordinate(), 20, b));
  marker->setPanoramaView(view);
  CHECK(view->markerCount() == 1);
  for (int i = 0; i < 5; ++i) Frame(0.1);
  const auto with = Shown();
  const Box box = Changed(*without, *with);
  REQUIRE_FALSE(box.empty());

  // At zoom 1 the field of view F = π/2 spans the width.
  const double F = kPi / 2;
  const double expected = kWidth / 2 * (1 + std::tan((b - h) * kPi / 180) / std::tan(F / 2));
  CHECK(std::fabs((box.x0 + box.x1 + 1) / 2.0 / scale - expected) <= 2);
  // The icon stands (default anchor: its bottom centre) on the ground point 20 m away, which
  // lies 3 m below the eye: below the horizon by that angle, not on it.
  const double halfVertical = std::atan(std::tan(F / 2) * kHeight / kWidth);
  const double ground = kHeight / 2 * (1 + 3.0 / 20 / std::tan(halfVertical));
  CHECK(std::fabs((box.y1 + 1) / scale - ground) <= 3);

  fingers.tap({expected, (box.y0 + box.y1) / 2.0 / scale});
  fingers.wait(0.5);
  REQUIRE(delegate->tappedMarkers.size() == 1);
  CHECK(delegate->tappedMarkers[0] == marker);
  CHECK(delegate->Count("tap") == 0);

  SUBCASE("after the renderer is made again the markers reappear") {
    view->removeFromSuperview();
    Frame();
    CHECK(view->panoramaView()->entityRenderer() == nullptr);
    window->addSubview(view);
    REQUIRE(FramesUntil([&] { return view->panoramaView()->isTileLoadedAtZoomLevel(0, 0, 0); }));
    Look(h, 0);
    for (int i = 0; i < 5; ++i) Frame(0.1);
    const Box again = Changed(*without, *Shown());
    REQUIRE_FALSE(again.empty());
    CHECK(std::fabs((again.x0 + again.x1 + 1) / 2.0 / scale - expected) <= 2);
  }
  SUBCASE("a marker of another view changes nothing; one taken off is removed") {
    auto other = KRVPanoramaView::create({0, 0, 100, 100});
    auto stranger = KRVMarker::markerWithPosition(marker->position());
    stranger->setPanoramaView(other);
    view->updateMarker(stranger);
    CHECK(view->markerCount() == 1);
    marker->setPanoramaView(nullptr);
    CHECK(view->markerCount() == 0);
    for (int i = 0; i < 5; ++i) Frame(0.1);
    CHECK(Changed(*without, *Shown()).empty());
  }
}

TEST_CASE_FIXTURE(PanoramaEndToEnd, "only the latest move counts, and no panorama clears the view") {
  SUBCASE("two moves near coordinates in a row: only the second answer arrives") {
    const KRVCoordinate elsewhere{kStreetStart.latitude + 0.01, kStreetStart.longitude};
    view->moveNearCoordinate(kStreetStart);
    view->moveNearCoordinate(elsewhere);
    REQUIRE(FramesUntil([&] { return Heard("finish"); }));
    REQUIRE(view->panorama());
    CHECK(std::fabs(view->panorama()->coordinate().latitude - elsewhere.latitude) < 1e-5);
    CHECK(delegate->log.size() == 4);
    CHECK(delegate->Count("near " + view->panorama()->panoramaID()) == 1);
  }
  SUBCASE("a move to an id in the same turn as a view made near a coordinate") {
    const std::string first = ShowStreet();
    const std::string next = streets().panorama(first)->links.at(0).panoramaID;
    auto made = KRVPanoramaView::panoramaWithFrame({0, 0, kWidth, kHeight},
                                                   {kStreetStart.latitude + 0.02, kStreetStart.longitude});
    auto other = std::make_shared<panorama_end_to_end::Recorder>();
    made->setDelegate(other);
    made->moveToPanoramaID(next);
    const size_t streetsBefore = streets().streetCount();
    REQUIRE(FramesUntil([&] { return made->panorama() != nullptr; }));
    for (int i = 0; i < 10; ++i) Frame(0.05);
    CHECK(made->panorama()->panoramaID() == next);
    CHECK(other->log == std::vector<std::string>{"moved " + next});
    // No lookup near the coordinate was made: it would have made a street there.
    CHECK(streets().streetCount() == streetsBefore);
  }
  SUBCASE("setting no panorama") {
    ShowStreet();
    CHECK_FALSE(view->copyright()->isHidden());
    view->setPanorama(nullptr);
    Frame();
    CHECK(view->copyright()->isHidden());
    CHECK(view->panoramaView()->currentScene() == nullptr);
    CHECK(view->loadingIndicator() == nullptr);
    CHECK(delegate->log.back() == "moved nil");
  }
}

}  // namespace

}  // namespace panorama_markers_moves_end_to_end_cases
