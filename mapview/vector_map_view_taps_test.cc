/*
 * Exercises KRVVectorMapViewTaps against a placed map view. Items sit on the ground under screen
 * points, and a delegate logs what taps report. The items log their own taps into the same list,
 * so item and delegate reports can be compared in order. Most cases drive a standalone taps object
 * directly; the last sends real touches through the view's own handler.
 */
#include "mapview/vector_map_view_taps.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mapview/placed_map_view_fixture.h"
#include "mapview/tap_test_items.h"
#include "mapview/vector_map_view.h"
#include "mapview/vector_map_view_test_support.h"
#include "platform/ui/touch_injector.h"

namespace {

using krvcore::model::Point2D;
using Hit = TestTapItem::Hit;
using Log = std::vector<std::string>;

// The map delegate that also hears the taps no item took.
class TapRecordingDelegate : public RecordingMapDelegate, public KRVVectorMapViewTapDelegate {
 public:
  // Logged before items are searched, so every tap's log starts with it whatever follows.
  void vectorMapViewWillTapAt(KRVVectorMapView&, const platform::Point&) override {
    taps->push_back("will tap");
  }
  void vectorMapViewDidTapCoordinate(KRVVectorMapView&, KRVCoordinate coordinate,
                                     double radius) override {
    taps->push_back("coordinate");
    lastCoordinate = coordinate;
    lastRadius = radius;
  }
  void vectorMapViewDidLongPressCoordinate(KRVVectorMapView&, KRVCoordinate coordinate,
                                           double radius) override {
    taps->push_back("long press");
    lastCoordinate = coordinate;
    lastRadius = radius;
  }

  // Shared with the test items, so item taps and delegate reports interleave in one log.
  std::shared_ptr<Log> taps = std::make_shared<Log>();
  KRVCoordinate lastCoordinate{};
  double lastRadius = 0;
};

// Great-circle distance on a sphere of 6,371,009 m by the haversine formula.
double Haversine(KRVCoordinate a, KRVCoordinate b) {
  const double r = 6371009;
  const double rad = M_PI / 180;
  const double dLat = (b.latitude - a.latitude) * rad;
  const double dLng = (b.longitude - a.longitude) * rad;
  const double h = std::pow(std::sin(dLat / 2), 2) + std::cos(a.latitude * rad) *
                                                         std::cos(b.latitude * rad) *
                                                         std::pow(std::sin(dLng / 2), 2);
  return 2 * r * std::asin(std::sqrt(h));
}

struct TapFixture : PlacedMapViewFixture {
  // Declared before `log`, which dereferences it; members initialise in declaration order.
  std::shared_ptr<TapRecordingDelegate> tapDelegate = std::make_shared<TapRecordingDelegate>();
  KRVVectorMapViewTaps taps;
  Log& log = *tapDelegate->taps;

  // The view's delegate must be this one for the cast in TapDelegate to find the tap interface.
  TapFixture() { view->setDelegate(tapDelegate); }
  // An item on the ground under a screen point.
  std::shared_ptr<TestTapItem> Add(const std::string& name, KRVEntityTapOrdering ordering,
                                   platform::Point at = {32, 24}) {
    // Registered with the fixture's own taps object, not with the view.
    auto item =
        std::make_shared<TestTapItem>(name, ordering, Hit::kGround, tapDelegate->taps, Ground(at));
    taps.addTappableUIItem(item);
    return item;
  }
};

TEST_CASE_FIXTURE(TapFixture, "A tap goes to the winning item, or reports its coordinate") {
  Add("dot", TapOrdering(16000));
  Add("bubble", TapOrdering(32000));
  Add("far", TapOrdering(48000), {5, 5});
  // The bubble wins each of three taps over the dot under the same spot; the far item at {5, 5}
  // never competes.
  for (int i = 0; i < 3; ++i) taps.didTapAt(*view, {34, 22});
  CHECK(log ==
        Log{"will tap", "tapped bubble", "will tap", "tapped bubble", "will tap", "tapped bubble"});
  CHECK(static_cast<TestTapItem&>(*taps.selectedUIItem()).name == "bubble");

  // Beyond the box's reach of every item: the coordinate under the tap, with the ground covered
  // by 10 points.
  log.clear();
  taps.didTapAt(*view, {50, 40});
  CHECK(log == Log{"will tap", "coordinate"});
  // No item was found, so the earlier selection of the bubble is cleared.
  CHECK(taps.selectedUIItem() == nullptr);
  const auto camera = view->viewCameraCopy();
  bool valid = false;
  // The expected point and its 10-point neighbour are recomputed from a copy of the same camera.
  const KRVCoordinate under = camera->GetGroundPlaneCoordinatesPt({50, 40}, &valid).coordinate();
  const KRVCoordinate right = camera->GetGroundPlaneCoordinatesPt({60, 40}, &valid).coordinate();
  CHECK(tapDelegate->lastCoordinate.latitude == under.latitude);
  CHECK(tapDelegate->lastCoordinate.longitude == under.longitude);
  // The reported radius matches the haversine distance between the two ground points to a relative
  // 1e-9.
  CHECK(tapDelegate->lastRadius == doctest::Approx(Haversine(under, right)).epsilon(1e-9));
  // About 10 points x 4.77 m at zoom 15 on the equator, shrunk by cos(48).
  CHECK(tapDelegate->lastRadius ==
        doctest::Approx(10 * 4.777 * std::cos(48 * M_PI / 180)).epsilon(0.02));
}

TEST_CASE_FIXTURE(TapFixture, "Taps and long presses on the sky report nothing") {
  Now([&] {
    // A steep pitch at a high zoom lifts the top edge of the view above the horizon.
    view->setCameraZoomLevel(18);
    view->setCameraViewingAngleUnclamped(85);
  });
  Frame();
  const auto camera = view->viewCameraCopy();
  bool valid = true;
  camera->GetGroundPlaneCoordinatesPt({32, 1}, &valid);
  // Guards the premise: the point must miss the ground for the checks below to mean anything.
  REQUIRE_FALSE(valid);
  CHECK(KRVTapRadiusForCenterCoordinates({32, 1}, *camera) == -1);

  taps.didTapAt(*view, {32, 1});
  taps.didStartLongPressAt(*view, {32, 1});
  // Only the tap's advance notice appears; a long press has none, and neither reaches a coordinate
  // report.
  CHECK(log == Log{"will tap"});
  // The ground below still answers.
  CHECK(KRVTapRadiusForCenterCoordinates({32, 47}, *camera) > 0);
}

TEST_CASE_FIXTURE(TapFixture, "Long presses and firm presses") {
  auto marker = Add("marker", TapOrdering(24000, 2));
  taps.didStartLongPressAt(*view, {32, 24});
  // Items are not consulted for a long press.
  CHECK(log == Log{"long press"});
  // The long press reports the ground under the marker with a positive radius.
  CHECK(tapDelegate->lastRadius > 0);

  log.clear();
  // The marker wins the firm press and handles it, so the call returns true and selects it.
  CHECK(taps.didStartForceTouchAt(*view, {32, 24}));
  CHECK(log == Log{"firm marker"});
  CHECK(taps.selectedUIItem() == marker);
  // With no item under {5, 40} the call returns false and the marker's selection is cleared.
  CHECK_FALSE(taps.didStartForceTouchAt(*view, {5, 40}));
  CHECK(taps.selectedUIItem() == nullptr);
}

TEST_CASE_FIXTURE(TapFixture, "A replaced item keeps the selection and the cycle goes on") {
  auto a = Add("A", TapOrdering(24000, 2, {0, 0, 2}));
  Add("B", TapOrdering(24000, 2, {0, 0, 1}));
  taps.didTapAt(*view, {32, 24});
  // A and B share a class and differ only in the third ordering field; the first tap picks A.
  CHECK(taps.selectedUIItem() == a);
  auto again =
      std::make_shared<TestTapItem>("A again", a->ordering, Hit::kGround, a->log, a->point, "A");
  // The replacement takes A's place in the queue and in the selection, and the item count stays at
  // two.
  taps.replaceTappableUIItem(a, again);
  CHECK(taps.selectedUIItem() == again);
  CHECK(taps.tappableUIItems().size() == 2);
  log.clear();
  // With the replacement selected, the next tap moves on to B rather than picking A's replacement
  // again.
  taps.didTapAt(*view, {32, 24});
  CHECK(log == Log{"will tap", "tapped B"});
}

TEST_CASE_FIXTURE(TapFixture, "A whitelist leaves only its classes tappable until it is popped") {
  Add("bubble", TapOrdering(32000));
  Add("marker", TapOrdering(24000, 2));
  Add("dot", TapOrdering(16000));

  // Only class 16000 is tappable, so the dot wins both taps although the others lie under the same
  // point.
  taps.pushTappableClassState(KRVEntityTapClassStatusSet(true, {16000}));
  for (int i = 0; i < 2; ++i) taps.didTapAt(*view, {32, 24});
  CHECK(log == Log{"will tap", "tapped dot", "will tap", "tapped dot"});

  // A blacklist of the same class over it is another state.
  log.clear();
  // Pushed over the whitelist, this blacklist is the only state in force: only the marker's class
  // 24000 remains tappable.
  taps.pushTappableClassState(KRVEntityTapClassStatusSet(false, {16000, 32000}));
  taps.didTapAt(*view, {32, 24});
  CHECK(log == Log{"will tap", "tapped marker"});

  // Each pop returns the state left in force: first the whitelist, then the default once the stack
  // is empty.
  CHECK(taps.popTappableClassState() == KRVEntityTapClassStatusSet(true, {16000}));
  CHECK(taps.popTappableClassState() == KRVEntityTapClassStatusSet());
  log.clear();
  taps.didTapAt(*view, {32, 24});
  CHECK(log == Log{"will tap", "tapped bubble"});
  // Popping an empty stack changes nothing.
  CHECK(taps.popTappableClassState() == KRVEntityTapClassStatusSet());
  // Class states filter taps but never remove items from the queue.
  CHECK(taps.tappableUIItems().size() == 3);
}

TEST_CASE_FIXTURE(TapFixture, "A finger's tap on the map view reaches the item that wins it") {
  // Uses the view's own taps object through its handler interface instead of the fixture's.
  KRVEntityUIHandler& handler = *view;
  const auto item = [&](const std::string& name, uint16_t tapClass, platform::Point at) {
    auto made = std::make_shared<TestTapItem>(name, TapOrdering(tapClass), Hit::kGround,
                                              tapDelegate->taps, Ground(at));
    handler.addTappableUIItem(made);
    return made;
  };
  const auto dot = item("dot", 16000, {32, 24});
  const auto bubble = item("bubble", 32000, {32, 24});
  item("far", 48000, {5, 5});
  platform::TouchInjector fingers{window};
  // The single tap is reported once a double tap can no longer follow.
  const auto tap = [&](platform::Point at) {
    fingers.tap(at);
    // Sixty waits of 1/60 s let a full second pass after each tap.
    for (int i = 0; i < 60; ++i) fingers.wait(1.0 / 60);
  };

  tap({34, 22});
  CHECK(log == Log{"will tap", "tapped bubble"});
  CHECK(view->taps().selectedUIItem() == bubble);

  // With only the dot's class taking taps the dot wins; popping the state restores them all.
  log.clear();
  // With only the default feature class taking taps, the dot wins the same touch the bubble won
  // before.
  handler.pushTappableClassState({true, {kKRVTapClassDefaultFeature}});
  tap({34, 22});
  CHECK(log == Log{"will tap", "tapped dot"});
  CHECK(handler.popTappableClassState() == KRVEntityTapClassStatusSet());
  // With the bubble gone and no item near {50, 40}, the tap reports its coordinate and clears the
  // selection.
  handler.removeTappableUIItem(bubble);
  log.clear();
  tap({50, 40});
  CHECK(log == Log{"will tap", "coordinate"});
  CHECK(view->taps().selectedUIItem() == nullptr);
}

}  // namespace
