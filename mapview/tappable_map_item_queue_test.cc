/*
 * Checks TappableMapItemQueue and TapHitArea. QueueFixture gives each test an empty queue and a 64
 * x 48 point camera at scale 1. Add inserts a TestTapItem, and Names reads the queue's order
 * through to_nsarray. Taps repeats FindNextItemForTap at the target's centre, feeding each winner
 * into the next call as the selected item.
 */
#include "mapview/tappable_map_item_queue.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "mapview/tap_test_items.h"
#include "renderer/render_target.h"
#include "vector/camera.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::model::Point2D;
using krvcore::vector::Camera;
using krvcore::vector::CameraPosition;
using krvcore::vector::TappableMapItemQueue;
using Hit = TestTapItem::Hit;
using Log = std::vector<std::string>;

struct QueueFixture {
  std::shared_ptr<Log> log = std::make_shared<Log>();
  TappableMapItemQueue queue;
  // At scale 1 the tap point {32, 24} used by Taps is the exact centre of this 64 x 48 target.
  krvcore::base::reffed_ptr<Camera> camera =
      MakeReffed<Camera>(MakeReffed<krvcore::renderer::RenderTarget>(64, 48, 1.0f),
                         CameraPosition({0, 0}, 14.0f, 0, 0, 0));

  std::shared_ptr<TestTapItem> Add(const std::string& name, KRVEntityTapOrdering ordering,
                                   Hit hit = Hit::kAlways, const std::string& key = "") {
    auto item = std::make_shared<TestTapItem>(name, ordering, hit, log, Point2D{}, key);
    queue.insert(item);
    return item;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& item : queue.to_nsarray()) {
      // The cast holds because every queued item was made by Add as a TestTapItem.
      names.push_back(static_cast<TestTapItem&>(*item).name);
    }
    return names;
  }
  // The winners of repeated taps on one spot, each tap starting from the last winner.
  std::vector<std::string> Taps(int count, std::shared_ptr<KRVEntityTappableUIItem> selected = {}) {
    std::vector<std::string> winners;
    for (int i = 0; i < count; ++i) {
      // A null winner becomes the next call's selection and is logged as "-".
      selected = queue.FindNextItemForTap(selected, {32, 24}, *camera);
      winners.push_back(selected ? static_cast<TestTapItem&>(*selected).name : "-");
    }
    return winners;
  }
};

TEST_CASE_FIXTURE(QueueFixture, "The tap queue orders items from the highest ordering down") {
  struct Case {
    KRVEntityTapOrdering higher, lower;
  };
  // Each pair differs in one field. (1, 0) over (0, 65535) shows that the first number outranks
  // the second. In the triple, 1 over -1 and 5 over -5 compare signed and come before the third
  // value. 0xFFFFFFFFu over 1 shows the third value compares unsigned.
  const Case cases[] = {
      {TapOrdering(32000), TapOrdering(16000)},
      {TapOrdering(24000, 2), TapOrdering(24000, 1)},
      {TapOrdering(1, 0), TapOrdering(0, 65535)},
      {TapOrdering(8000, 2, {1, 0, 0}), TapOrdering(8000, 2, {-1, 0, 0})},
      {TapOrdering(8000, 2, {0, 5, 0}), TapOrdering(8000, 2, {0, -5, 7})},
      {TapOrdering(8000, 2, {0, 0, 0xFFFFFFFFu}), TapOrdering(8000, 2, {0, 0, 1})},
      {TapOrdering(8000, 2, {0, 0, 1}, 3), TapOrdering(8000, 2, {0, 0, 1}, -3)},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case keeps each pair alone in its queue; the outer fixture is used only
    // for the equal-ordering check below.
    QueueFixture f;
    // Inserted lower first, so the order comes from the comparison alone.
    f.Add("lower", c.lower);
    f.Add("higher", c.higher);
    CHECK(f.Names() == Log{"higher", "lower"});
  }
  // Equal orderings: both are kept, each once, in a stable order.
  auto a = Add("a", TapOrdering(100));
  Add("b", TapOrdering(100));
  // Inserting a second time leaves two items, not three.
  queue.insert(a);
  const auto names = Names();
  CHECK(names.size() == 2);
  CHECK(Names() == names);
  queue.erase(a);
  CHECK(Names() == Log{"b"});
}

TEST_CASE_FIXTURE(QueueFixture, "A higher tap class always wins a tap") {
  SUBCASE("bubble added first") {
    Add("bubble", TapOrdering(32000));
    Add("dot", TapOrdering(16000));
  }
  SUBCASE("bubble added last") {
    Add("dot", TapOrdering(16000));
    Add("bubble", TapOrdering(32000));
  }
  // doctest runs this case once per subcase, so both insertion orders reach this check; the lower
  // dot never wins, even on repeated taps.
  CHECK(Taps(4) == Log{"bubble", "bubble", "bubble", "bubble"});
}

TEST_CASE_FIXTURE(QueueFixture, "Repeated taps cycle through overlapping items of one class") {
  Add("A", TapOrdering(24000, 2, {0, 0, 3}));
  Add("B", TapOrdering(24000, 2, {0, 0, 2}));
  Add("C", TapOrdering(24000, 2, {0, 0, 1}));
  Add("low", TapOrdering(8000));
  Add("missed", TapOrdering(48000), Hit::kNever);
  // Only A, B and C cycle, in queue order and wrapping after C: "low" is a lower class, and
  // "missed" outranks them but is never hit.
  CHECK(Taps(5) == Log{"A", "B", "C", "A", "B"});

  SUBCASE("a selected item that no longer is hit gives way to the first") {
    // Index 0 is "missed", whose 48000 ordering sorts first, so index 1 is A.
    std::static_pointer_cast<TestTapItem>(queue.to_nsarray()[1])->hit = Hit::kNever;  // A
    auto b = queue.to_nsarray()[2];
    CHECK(Taps(1, b) == Log{"C"});
    // From C at index 3 the walk wraps past the no longer hit A to B, then goes on to C.
    CHECK(Taps(2, queue.to_nsarray()[3]) == Log{"B", "C"});
  }
  SUBCASE("nothing hit, nothing chosen") {
    for (const auto& item : queue.to_nsarray()) {
      std::static_pointer_cast<TestTapItem>(item)->hit = Hit::kNever;
    }
    CHECK(Taps(1) == Log{"-"});
  }
}

TEST_CASE_FIXTURE(QueueFixture, "An item re-created for the selected thing does not win again") {
  auto a = Add("A", TapOrdering(24000, 2, {0, 0, 3}), Hit::kAlways, "marker");
  // Same key as A and next after it in order, so the tap from A skips it.
  Add("A again", TapOrdering(24000, 2, {0, 0, 2}), Hit::kAlways, "marker");
  Add("B", TapOrdering(24000, 2, {0, 0, 1}));
  // From A the next overlapping item that is not the same marker is B.
  CHECK(Taps(1, a) == Log{"B"});
}

TEST_CASE_FIXTURE(QueueFixture, "Tap class states switch whole classes off and on") {
  Add("bubble", TapOrdering(32000));
  Add("dot", TapOrdering(16000));
  Add("poi", TapOrdering(8000, 2));
  CHECK(Names() == Log{"bubble", "dot", "poi"});

  const KRVEntityTapClassStatusSet whitelist(true, {16000});
  const KRVEntityTapClassStatusSet blacklist(false, {16000});
  CHECK(whitelist != blacklist);
  CHECK(KRVEntityTapClassStatusSet() == KRVEntityTapClassStatusSet(false, {}));

  queue.SetActiveTapClasses(whitelist);
  CHECK(queue.ActiveTapClasses() == whitelist);
  // With only class 16000 active, dot leads and the inactive bubble and poi follow in their own
  // order; repeated taps stay on dot even though bubble ranks higher.
  CHECK(Names() == Log{"dot", "bubble", "poi"});
  CHECK(Taps(2) == Log{"dot", "dot"});
  // Items arriving under a state take their place by it.
  Add("callout", TapOrdering(48000));
  // The new 48000 callout lands among the inactive items, ahead of bubble.
  CHECK(Names() == Log{"dot", "callout", "bubble", "poi"});

  queue.SetActiveTapClasses(blacklist);
  // The same class list with false switches 16000 off instead, so dot drops to the end.
  CHECK(Names() == Log{"callout", "bubble", "poi", "dot"});
  CHECK(Taps(1) == Log{"callout"});
  // Erasing finds an item in whichever set its class puts it.
  queue.erase(queue.to_nsarray()[3]);
  CHECK(Names() == Log{"callout", "bubble", "poi"});

  // The empty state equals (false, {}), so every class is active again.
  queue.SetActiveTapClasses({});
  CHECK(Names() == Log{"callout", "bubble", "poi"});
}

TEST_CASE("The hit box is 20 x 20 points whatever the screen scale") {
  const CameraPosition position(Point2D::MakeWithLatLong(48, 11), 15.0f, 0, 0, 0);
  const auto one =
      MakeReffed<Camera>(MakeReffed<krvcore::renderer::RenderTarget>(64, 48, 1.0f), position);
  const auto two =
      MakeReffed<Camera>(MakeReffed<krvcore::renderer::RenderTarget>(128, 96, 2.0f), position);
  // The same point value is the centre of both targets, since the second one is 128 x 96 pixels at
  // scale 2.
  const auto a = krvcore::vector::TapHitArea({32, 24}, *one).UnwrappedBoundingBox();
  const auto b = krvcore::vector::TapHitArea({32, 24}, *two).UnwrappedBoundingBox();
  // At zoom 15 a point covers 2^30 / (256 x 2^15) = 128 world units.
  CHECK(a.width() == doctest::Approx(20 * 128).epsilon(0.01));
  CHECK(b.width() == doctest::Approx(a.width()).epsilon(0.001));
  CHECK(b.low().y == doctest::Approx(a.low().y).epsilon(1e-6));
}

TEST_CASE("A hit box reaching above the horizon ends at the horizon") {
  const auto camera = MakeReffed<Camera>(
      MakeReffed<krvcore::renderer::RenderTarget>(64, 48, 1.0f),
      CameraPosition(Point2D::MakeWithLatLong(48, 11), 18.0f, 85 * M_PI / 180, 0, 0));
  const auto ground = [&](double x, double y, bool* valid) {
    return camera->GetGroundPlaneCoordinatesPt({x, y}, valid);
  };
  // The first row from the top that reaches the ground.
  int horizon = 0;
  // The increment runs after the body that finds ground, so the loop ends one row below the first
  // ground row.
  for (bool valid = false; !valid && horizon < 48; ++horizon) ground(32, horizon, &valid);
  // The horizon must lie inside the middle half of the 48 rows so that a box near it has corners
  // on both sides.
  REQUIRE(horizon > 12);
  REQUIRE(horizon < 36);
  // Two rows lower, the top corners at p.y - 10 are in the sky while the bottom ones at p.y + 10
  // are on the ground.
  const platform::Point p{32, horizon + 2.0};

  bool valid = false;
  const Point2D bottomLeft = ground(p.x - 10, p.y + 10, &valid);
  const Point2D bottomRight = ground(p.x + 10, p.y + 10, &valid);
  // Taking the sky corners at the camera's fallback, the world origin, would stretch the box
  // over this point, far behind the camera.
  const Point2D behind{static_cast<int32_t>((int64_t{bottomLeft.x} + bottomRight.x) / 3),
                       static_cast<int32_t>((int64_t{bottomLeft.y} + bottomRight.y) / 3)};
  REQUIRE(krvcore::model::WrappedFrustum2D({0, 0}, {0, 0}, bottomLeft, bottomRight)
              .ContainsPoint(behind));

  const auto area = krvcore::vector::TapHitArea(p, *camera);
  CHECK_FALSE(area.ContainsPoint(behind));
  CHECK(area.ContainsPoint(ground(p.x, p.y + 5, &valid)));
  // The top corners lie just below the horizon: beyond every ground point of the box's rows.
  CHECK(area.UnwrappedBoundingBox().high().y > ground(p.x, p.y, &valid).y);

  // The box of a tap high in the sky encloses nothing.
  const auto sky = krvcore::vector::TapHitArea({32, 1}, *camera);
  // At row 1 even the bottom corners, at row 11, lie above the first ground row, which the
  // requirements put at row 12 or lower.
  CHECK_FALSE(sky.ContainsPoint({0, 0}));
  CHECK_FALSE(sky.ContainsPoint(bottomLeft));
}

}  // namespace
