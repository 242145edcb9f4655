// Moving in a panorama view over the whole service graph with fingers played into its window:
// a tap on a link arrow walks to the next panorama of the map server's street, with the fade and
// its timing; pans, pinches and double taps on the sky; a move whose record cannot be fetched.

#include <doctest/doctest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "tests/end_to_end/panorama_view_fixture.h"

namespace panorama_navigation_end_to_end_cases {

namespace {

using panorama_end_to_end::kHeight;
using panorama_end_to_end::kWidth;
using panorama_end_to_end::PanoramaEndToEnd;

constexpr double kPi = std::numbers::pi;

struct Navigation : PanoramaEndToEnd {
  // Shows the street's first panorama looking along the street and down at its arrow.
  Navigation() {
    a = ShowStreet();
    b = streets().panorama(a)->links.at(0).panoramaID;
    Look(map_server::kStreetBearingDegrees, -30);
    auto point = PointOnLink();
    REQUIRE(point.has_value());
    link = *point;
    gl = view->panoramaView();
  }
  // Past the double-tap wait, so that a single tap has been delivered.
  void Settle() { fingers.wait(0.5); }

  std::string a, b;
  platform::Point link;
  std::shared_ptr<KRVKerblineView> gl;
};

TEST_CASE_FIXTURE(Navigation, "a link tap walks to the next panorama and fades over to it") {
  // The server holds the record back until the taps are done: a record and first tile that came
  // while the fingers' waits pumped the main loop would start the fade in a frame the display
  // link draws there, before the test looks.
  braid_server::ReplyPacing held;
  held.holdBeforeResponse = 0;
  graph.server.setPacing(held);
  fingers.tap(link);
  CHECK(Heard("will move " + b));
  CHECK(gl->transitionStatus() == 1);
  CHECK(gl->nextPanoramaID() == b);
  // The single tap of that touch is swallowed once; a link tap during the change leads nowhere,
  // and its single tap reaches the delegate.
  Settle();
  CHECK(delegate->Count("tap") == 0);
  fingers.tap(link);
  Settle();
  CHECK(delegate->Count("will move " + b) == 1);
  CHECK(delegate->Count("tap") == 1);
  graph.server.setPacing({});
  graph.server.releaseReply();

  // The record comes, then the new panorama's zoom-0 tile, which makes the status 3.
  REQUIRE(FramesUntil([&] { return gl->transitionStatus() == 3; }));
  CHECK(Heard("moved " + b));
  CHECK(gl->panoramaID() == b);
  CHECK(gl->isTileLoadedAtZoomLevel(0, 0, 0));
  REQUIRE(gl->lastScene());
  // The change behaviour sees the status in the next frame and starts the fade, whose 0.8333333
  // s count from the frame it first runs in. The tile comes on the server's threads, so that
  // frame is either the one whose queued work made the status 3 (its draw follows) or the one
  // after: with frames of 16 ms the status is 0 again less than four frames past 0.8333333 s
  // after it became 3, and never before.
  const double three = platform::TimeSource::mediaTimeSeconds();
  const auto since = [&] { return platform::TimeSource::mediaTimeSeconds() - three; };
  while (since() + 0.016 < KRVKerblineView::kSceneChangeDuration) {
    Frame(0.016);
    REQUIRE(gl->transitionStatus() == 3);
  }
  CHECK(gl->lastScene());
  for (int i = 0; i < 4 && gl->transitionStatus() != 0; ++i) Frame(0.016);
  CHECK(gl->transitionStatus() == 0);
  CHECK(since() > KRVKerblineView::kSceneChangeDuration);
  CHECK(since() < KRVKerblineView::kSceneChangeDuration + 0.016 * 4);
  CHECK_FALSE(gl->lastScene());
  CHECK(view->panorama()->panoramaID() == b);
}

TEST_CASE_FIXTURE(Navigation, "a move whose record cannot be fetched is undone and the next one works") {
  braid_server::ReplyFaults faults;
  faults.httpStatus = 500;
  faults.onlyBatchesWith = 40;
  graph.server.setFaults(faults);
  fingers.tap(link);
  CHECK(Heard("will move " + b));
  REQUIRE(FramesUntil([&] { return gl->transitionStatus() == 0 && !gl->lastScene(); }));
  CHECK(gl->panoramaID() == a);
  CHECK(view->panorama()->panoramaID() == a);
  CHECK(view->loadingIndicator() == nullptr);

  graph.server.setFaults(braid_server::ReplyFaults{});
  Settle();
  fingers.tap(link);
  CHECK(delegate->Count("will move " + b) == 2);
  REQUIRE(FramesUntil([&] { return gl->panoramaID() == b && !gl->lastScene(); }));
  CHECK(gl->transitionStatus() == 0);
  CHECK(view->panorama()->panoramaID() == b);
}

TEST_CASE_FIXTURE(Navigation, "pans, pinches and double taps on the sky") {
  SUBCASE("a pan turns by the horizontal field of view per width dragged, wrapping below 0") {
    view->setCamera(KRVPanoramaCamera::cameraWithHeading(30, 0, 1));
    Frame();
    // The pan begins once the finger has moved a little; it is measured from there.
    fingers.down(0, {0, 150});
    for (double x = 5; x <= 20; x += 5) {
      fingers.wait(0.02);
      fingers.move(0, {x, 150});
    }
    const double begun = gl->cameraPosition().yaw();
    for (double x = 40; x <= kWidth; x += 20) {
      fingers.wait(0.02);
      fingers.move(0, {x, 150});
    }
    const double turned = gl->cameraPosition().yaw();
    // Held still before lifting, so that no fling carries the camera on.
    fingers.wait(0.5);
    fingers.up(0);
    // Horizontal field of view: twice atan2(tan(v / 2) · W, H) for the vertical one v.
    const double v = 2 * std::atan(std::tan(kPi / 4) * kHeight / kWidth);
    const double F = 2 * std::atan2(std::tan(v / 2) * kWidth, kHeight);
    CHECK(turned >= 0);
    CHECK(turned < 2 * kPi);
    CHECK(turned > begun);  // it passed 0 and wrapped to just below 2π
    const double change = std::remainder(turned - begun, 2 * kPi);
    CHECK(change / (kWidth - 20) * kWidth == doctest::Approx(-F).epsilon(1e-3));
  }
  SUBCASE("a pinch of 3 from zoom 2 gives 5") {
    view->setCamera(KRVPanoramaCamera::cameraWithHeading(90, 0, 2));
    Frame();
    fingers.pinch({200, 150}, 60, 180, 0, 0.5, 20);
    Settle();
    CHECK(view->camera()->zoom() == 5);
  }
  SUBCASE("a double tap on the sky changes nothing") {
    view->setCamera(KRVPanoramaCamera::cameraWithHeading(90, 60, 1));
    Frame();
    const auto before = gl->cameraPosition();
    fingers.tap({200, 150}, 2);
    Settle();
    Frame();
    CHECK_FALSE(Heard("will move " + b));
    CHECK(gl->transitionStatus() == 0);
    CHECK(gl->panoramaID() == a);
    CHECK(gl->cameraPosition() == before);
  }
}

}  // namespace

}  // namespace panorama_navigation_end_to_end_cases
