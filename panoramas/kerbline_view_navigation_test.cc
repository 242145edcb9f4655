// Moving in the panorama GL view: turning and zooming by gestures, moves by link taps and double
// taps, the change from one scene to the next and its undoing; fingers played into a headless
// window under manual time.

#include <doctest/doctest.h>

#include <cmath>
#include <numbers>

#include "panoramas/engine/kerbline_scene_test_support.h"
#include "panoramas/kerbline_angles.h"
#include "panoramas/kerbline_view.h"
#include "panoramas/kerbline_view_test_support.h"

namespace {

using kerbline_view_test::KerblineViewFixture;
using kerbline_view_test::LinkedRecord;
using krvcore::kerbline::CameraPosition;
using krvcore::kerbline::kKerblineTwoPi;

constexpr double kPi = std::numbers::pi;

struct NavigationFixture : KerblineViewFixture {
  NavigationFixture() {
    Show();
    view->sceneChangeToPanorama(LinkedRecord("pano-a", "pano-b"));
    Advance(0.3);  // the overlay has faded in
  }
  // Long enough for the double-tap wait and any fling to end.
  void Settle() {
    for (int i = 0; i < 60; ++i) fingers.wait(1.0 / 60);
    Frame();
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : delegate->log) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  platform::Point LinkPoint() const {
    const auto point = PointOnLink();
    REQUIRE(point.has_value());
    return *point;
  }
};

TEST_CASE_FIXTURE(NavigationFixture, "a pan turns the camera by the field of view it drags across") {
  Now([&] { view->setCameraPosition(CameraPosition(1.5707964f, 0.3f, 0, 1)); });
  SUBCASE("a drag of the view's width to the right turns by minus the horizontal field of view") {
    // At zoom 1 the field of view π/2 spans the width, so the heading passes 0 and wraps.
    view->willStartPanFrom({0, 100});
    view->didPanTo({400, 100});
    CHECK(view->cameraPosition().yaw() ==
          doctest::Approx(0.3 - kPi / 2 + 2 * kPi).epsilon(1e-5));
    CHECK(view->cameraPosition().pitch() == 0);
  }
  SUBCASE("fingers on the screen: right lowers the yaw, down raises the pitch") {
    // Held at the end, so that no fling carries the camera on.
    fingers.drag({100, 100}, {200, 160}, 0.5, 20, false);
    const CameraPosition after = view->cameraPosition();
    fingers.wait(0.5);
    fingers.up(0);
    // A quarter of the width at most (the pan starts once the finger has moved a little).
    const double turned = std::fmod(0.3 - after.yaw() + 2 * kPi, 2 * kPi);
    CHECK(turned > 0.2);
    CHECK(turned < kPi / 8 + 1e-3);
    CHECK(after.pitch() > 0);
  }
}

TEST_CASE_FIXTURE(NavigationFixture, "a pinch scales the zoom it started from, within its range") {
  Now([&] { view->setCameraPosition(CameraPosition(1.5707964f, 0, 0, 2)); });
  fingers.pinch({200, 150}, 60, 180, 0, 0.5, 20);
  Settle();
  CHECK(view->cameraPosition().zoom_factor() == 5);
  CHECK(view->cameraPosition().yaw() == 0);
}

TEST_CASE_FIXTURE(NavigationFixture, "a link tap moves to the neighbour once its first tile is in") {
  const platform::Point link = LinkPoint();
  fingers.tap(link);
  CHECK(delegate->Heard("move pano-b 1"));
  CHECK(view->transitionStatus() == 1);
  CHECK(view->nextPanoramaID() == "pano-b");
  REQUIRE(view->lastScene());

  // The single tap of that touch is swallowed; a link tap during the change leads nowhere.
  Settle();
  CHECK(Count("tap") == 0);
  fingers.tap(link);
  Settle();
  CHECK(Count("move") == 1);
  CHECK(Count("tap") == 1);  // that one was an ordinary tap again

  SUBCASE("the record and the zoom-0 tile arrive") {
    view->setPanoramaData(LinkedRecord("pano-b", "pano-a", 180));
    AddTile("pano-b", 1, 0, 0);
    CHECK(view->transitionStatus() == 1);
    CHECK(delegate->prefetched == std::set<std::string>{"pano-a"});
    AddTile("pano-b", 0, 0, 0);
    CHECK(view->transitionStatus() == 3);
    Frame();  // the fade added in the last frame starts with this one
    Advance(0.8);
    CHECK(view->transitionStatus() == 3);
    CHECK(view->lastScene());
    Advance(0.05);
    Frame();
    CHECK(view->transitionStatus() == 0);
    CHECK_FALSE(view->lastScene());
    CHECK(view->panoramaID() == "pano-b");
  }
  SUBCASE("cancelled, the old scene comes back and the next link tap works") {
    view->cancelTransition();
    CHECK(view->transitionStatus() == 2);
    Frame();
    CHECK(view->transitionStatus() == 0);
    CHECK_FALSE(view->lastScene());
    CHECK(view->panoramaID() == "pano-a");
    AddTile("pano-a", 0, 0, 0);
    CHECK(delegate->Heard("added pano-a:0:0:0"));
    Advance(0.3);
    fingers.tap(LinkPoint());
    CHECK(Count("move pano-b 1") == 2);
  }
}

TEST_CASE_FIXTURE(NavigationFixture, "a double tap moves only towards a neighbour and only zooming in") {
  struct Case {
    const char* name;
    float heading;  // where the camera looks; the link lies at heading 0
    bool moves;
  };
  const Case cases[] = {{"towards the link", 0, true}, {"the sky behind", 3.0f, false}};
  for (const Case& c : cases) {
    CAPTURE(c.name);
    delegate->log.clear();
    Now([&] { view->setCameraPosition(CameraPosition(1.5707964f, c.heading, 0, 1)); });
    fingers.tap({200, 150}, 2);
    Settle();
    CHECK(Count("move pano-b 2") == (c.moves ? 1 : 0));
    CHECK(view->transitionStatus() == (c.moves ? 1 : 0));
    if (view->lastScene()) {
      view->cancelTransition();
      Frame();
    }
  }
  // Two fingers tapping zoom out: nothing.
  delegate->log.clear();
  fingers.twoFingerTap({150, 150}, {250, 150});
  Settle();
  CHECK(Count("move") == 0);
}

TEST_CASE_FIXTURE(NavigationFixture, "a link ten metres north puts the next panorama ten metres ahead") {
  auto from = view->currentScene();
  view->startSceneChange("pano-b", kKRVKerblineInteractionLinkTap);
  view->setPanoramaData(LinkedRecord("pano-b", "pano-a", 180));
  const auto offset = KRVKerblineView::computePanoramaOffset(*from, *view->currentScene(),
                                                              {0, "pano-b", ""});
  CHECK(offset.x == doctest::Approx(0).epsilon(1e-4));
  CHECK(offset.y == 0);
  CHECK(offset.z == doctest::Approx(10).epsilon(0.01));
}

}  // namespace
