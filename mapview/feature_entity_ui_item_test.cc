/*
 * Tests which tile features get a tap item and with what tap ordering, and how place items match
 * each other. They also check that area hits follow even-odd containment of the outline, that
 * lines are hit by a vertex or a crossing segment, that taps reach the delegate by item kind, and
 * what the screen reader is given. EvenOddContains and DistanceToOutline compute the expected
 * answers in doubles, apart from the item's own contour code. PointLabel, ClickableRaster and
 * TapLog give the items a label, a feature kind and a delegate whose behaviour the tests fully
 * control.
 */
#include "mapview/feature_entity_ui_item.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "mapview/feature_test_features.h"
#include "mapview/placed_map_view_fixture.h"

namespace {

using krvcore::model::Point2D;

// Even-odd containment of a closed outline by counting crossings of a ray towards +x, in
// doubles, written apart from the item's contour code.
bool EvenOddContains(const std::vector<Point2D>& outline, Point2D p) {
  // The loop starts with j at the last index, so the first edge checked is the closing edge from
  // the last point back to the first. The straddle test counts a vertex lying exactly on p.y for
  // only one of its two edges and skips horizontal edges, so the division by (yj - yi) never sees
  // zero. Example: square (0,0),(10,0),(10,10),(0,10) and p = (5,5): only the right edge (crossing
  // at x = 10) lies beyond p, giving one flip, so p is inside. An empty outline never enters the
  // loop and gives false.
  bool inside = false;
  for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const double xi = outline[i].x, yi = outline[i].y;
    const double xj = outline[j].x, yj = outline[j].y;
    if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi) {
      inside = !inside;
    }
  }
  return inside;
}

// Shortest distance from p to any edge of the closed outline, in the outline's own units. Example:
// edge (0,0)-(10,0) and p = (15,3) give t = 150 / 100 = 1.5, clamped to 1, so the nearest point is
// (10,0) at hypot(5, 3) ≈ 5.83.
double DistanceToOutline(const std::vector<Point2D>& outline, Point2D p) {
  // Starts at infinity so that the first edge always wins; an empty outline returns infinity.
  double best = INFINITY;
  for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const double ax = outline[j].x, ay = outline[j].y, bx = outline[i].x, by = outline[i].y;
    const double dx = bx - ax, dy = by - ay;
    double t = ((p.x - ax) * dx + (p.y - ay) * dy) / (dx * dx + dy * dy);
    // Clamping t to [0, 1] keeps the nearest point on the segment rather than on its infinite
    // line.
    t = std::fmax(0, std::fmin(1, t));
    best = std::fmin(best, std::hypot(p.x - (ax + t * dx), p.y - (ay + t * dy)));
  }
  return best;
}

// A label that is hit where its point is, standing in for a placed label of the labeller.
class PointLabel : public KRVFeatureItemLabel {
 public:
  // Hit only when the tap frustum contains its single point; z-order and rank default to
  // value-initialised values unless given.
  explicit PointLabel(Point2D point, KRVEntityTapOrdering::ZOrder z = {}, int16_t rank = 0)
      : point_(point), z_(z), rank_(rank) {}
  // The identity is the object's own address, so only the very same PointLabel object yields the
  // same identity.
  const void* labelIdentity() const override { return this; }
  bool IsHitByTap(const krvcore::model::WrappedFrustum2D& area) const override {
    return area.ContainsPoint(point_);
  }
  KRVEntityTapOrdering::ZOrder zOrder() const override { return z_; }
  int16_t rank() const override { return rank_; }

 private:
  Point2D point_;
  KRVEntityTapOrdering::ZOrder z_;
  int16_t rank_;
};

// A clickable feature of the raster kind, which has no item.
class ClickableRaster : public KRVFeature {
 public:
  // Clickable, but of the raster kind, so the "raster" case shows that itemWithFeature refuses it
  // by kind and not by clickability.
  int32_t type() const override { return KRVFeatureTypeRaster; }
  const KRVRenderOpInfo& renderOpInfo() const override { return info_; }
  int16_t rank() const override { return 0; }
  krvcore::model::StyleID stylingID() const override { return {}; }
  bool isClickable() const override { return true; }
  std::string description() const override { return "raster"; }

 private:
  KRVRenderOpInfo info_{0, nullptr, 0, 0};
};

// Records one string per delegate call, so a test can check both which callback each item kind
// reached and the order. No firm-press callback is overridden.
class TapLog : public KRVFeatureEntityUIItemDelegate {
 public:
  void pointOfInterestWasTapped(KRVFeatureEntityUIItem&,
                                const std::shared_ptr<const KRVFeature>& f) override {
    // Only the first character of the description is kept; the test expects "<", so a point of
    // interest's description begins with it.
    log.push_back("poi " + f->description().substr(0, 1));
  }
  void lineWasTapped(KRVFeatureEntityUIItem&, const std::shared_ptr<const KRVFeature>&) override {
    log.push_back("line");
  }
  void areaWasTapped(KRVFeatureEntityUIItem&, const std::shared_ptr<const KRVFeature>&) override {
    log.push_back("area");
  }
  void calloutWasTapped(KRVFeatureEntityUIItem&,
                        const std::shared_ptr<const KRVFeature>&) override {
    log.push_back("callout");
  }
  std::vector<std::string> log;
};

}  // namespace

// The doctest body reruns, loop included, for each subcase below.
TEST_CASE("Feature items by kind: which features get one, and their tap orderings") {
  const Point2D at{1000, 2000};
  auto raster = std::make_shared<ClickableRaster>();
  struct Case {
    std::string name;
    std::shared_ptr<const KRVFeature> feature;
    bool made;
    KRVEntityTapOrdering ordering;
  };
  // Expected values trace back to the test features. A point of interest is built with
  // RenderOpInfo(0, metadata, zGrade, 3) and 7, giving zOrder {0, zGrade, 3} and rank 7 (zGrade 6
  // here). A line's RenderOpInfo(0, nullptr, 4, 9) and 2 give {0, 4, 9} and rank 2. An area's
  // RenderOpInfo(0, nullptr, 1, 2) gives {0, 1, 2}. Search results and incidents get tapPriority
  // 16000 and 40000 with zOrder.second 0.
  const Case cases[] = {
      {"ordinary point of interest",
       TestPointOfInterest("a", at, true, false, false, 6),
       true,
       {{8000, 2}, {0, 6, 3}, 7}},
      {"search result", TestPointOfInterest("a", at, true, true), true, {{16000, 0}, {0, 0, 3}, 7}},
      {"incident",
       TestPointOfInterest("a", at, true, false, true),
       true,
       {{40000, 0}, {0, 0, 3}, 7}},
      {"line", TestLine({at, {3000, 4000}}), true, {{8000, 2}, {0, 4, 9}, 2}},
      {"area", TestArea({{0, 0}, {10, 0}, {0, 10}}), true, {{8000, 2}, {0, 1, 2}, 0}},
      {"point of interest that is not clickable", TestPointOfInterest("a", at, false), false, {}},
      {"line that is not clickable", TestLine({at, {3000, 4000}}, false), false, {}},
      {"raster", raster, false, {}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    auto item = KRVFeatureEntityUIItem::itemWithFeature(c.feature, nullptr);
    // For cases marked false, no item may be made; REQUIRE stops the run on a mismatch, before any
    // ordering is read.
    REQUIRE((item != nullptr) == c.made);
    if (!item) continue;
    const KRVEntityTapOrdering o = item->tapOrdering();
    CHECK(o.tapPriority == c.ordering.tapPriority);
    CHECK(o.zOrder.first == c.ordering.zOrder.first);
    CHECK(o.zOrder.second == c.ordering.zOrder.second);
    CHECK(o.zOrder.third == c.ordering.zOrder.third);
    CHECK(o.rank == c.ordering.rank);
    // Every item that is made is expected to move to the end on tap, whatever its kind.
    CHECK(item->shouldMoveToEndOnTap());
  }

  SUBCASE("an incident orders before a search result, which orders before an ordinary place") {
    auto incident = KRVFeatureEntityUIItem::itemWithFeature(cases[2].feature, nullptr);
    auto search = KRVFeatureEntityUIItem::itemWithFeature(cases[1].feature, nullptr);
    auto ordinary = KRVFeatureEntityUIItem::itemWithFeature(cases[0].feature, nullptr);
    // Consistent with the table's priorities: 8000 orders before 16000, which orders before 40000.
    CHECK(search->tapOrdering() < incident->tapOrdering());
    CHECK(ordinary->tapOrdering() < search->tapOrdering());
  }
  SUBCASE("a label gives its own z-order and rank; lines and areas drop the label") {
    // The label's z-order {5, 6, 7} and rank 9 replace the feature's {0, 6, 3} and 7.
    auto label = std::make_shared<PointLabel>(at, KRVEntityTapOrdering::ZOrder{5, 6, 7}, 9);
    auto poi = KRVFeatureEntityUIItem::itemWithFeature(cases[0].feature, label);
    CHECK(poi->tapOrdering().zOrder.first == 5);
    CHECK(poi->tapOrdering().rank == 9);
    CHECK(poi->label() == label);
    // The same label passed to a line item is not kept.
    CHECK(KRVFeatureEntityUIItem::itemWithFeature(cases[3].feature, label)->label() == nullptr);
  }
  SUBCASE("items match when they hold the same feature and the same label") {
    auto label = std::make_shared<PointLabel>(at);
    auto a = KRVFeatureEntityUIItem::itemWithFeature(cases[0].feature, label);
    auto b = KRVFeatureEntityUIItem::itemWithFeature(cases[0].feature, label);
    auto other = KRVFeatureEntityUIItem::itemWithFeature(cases[0].feature, nullptr);
    // Same title and place but a separate feature object, so matching follows the feature object,
    // not its contents.
    auto twin = KRVFeatureEntityUIItem::itemWithFeature(TestPointOfInterest("a", at), label);
    // Two separate items built from one feature and one label still match.
    CHECK(a.get() != b.get());
    CHECK(a->matchesTappableUIItem(*b));
    CHECK_FALSE(a->matchesTappableUIItem(*other));
    CHECK_FALSE(a->matchesTappableUIItem(*twin));
  }
}

TEST_CASE("Place items match by title within a ten-thousandth of a degree") {
  auto poi = [](double lng) {
    return KRVFeatureEntityUIItem::itemWithFeature(
        TestPointOfInterest("Cafe", Point2D::MakeWithLatLong(48, lng)), nullptr);
  };
  auto here = poi(11);
  // The feature item's own override matches only the same feature, so a nearby café with the same
  // title does not match.
  CHECK(here->matchesTappableUIItem(*poi(11.00005)) == false);  // feature items: identity
  KRVPlaceEntityUIItem& asPlace = *here;
  // The qualified call skips virtual dispatch and uses the place rule: same title and within
  // 0.0001 degrees. 0.00005 apart matches; 0.0002 apart does not.
  CHECK(asPlace.KRVPlaceEntityUIItem::matchesTappableUIItem(*poi(11.00005)));
  CHECK_FALSE(asPlace.KRVPlaceEntityUIItem::matchesTappableUIItem(*poi(11.0002)));
  // Same place but a different title does not match.
  CHECK_FALSE(
      asPlace.KRVPlaceEntityUIItem::matchesTappableUIItem(*KRVFeatureEntityUIItem::itemWithFeature(
          TestPointOfInterest("Bar", Point2D::MakeWithLatLong(48, 11)), nullptr)));
}

TEST_CASE_FIXTURE(PlacedMapViewFixture,
                  "An area item is hit exactly where an even-odd test of its outline says") {
  // (32, 24) is the middle of the 64 by 48 grid of tap points sampled below.
  const Point2D c = Ground({32, 24});
  const double unit = 128;  // world units per point at zoom 15
  // A self-crossing five-pointed star: the pentagon in its middle is outside by the even-odd
  // rule, the points are inside.
  std::vector<Point2D> star;
  for (int k = 0; k < 5; ++k) {
    // Vertex k sits at step (2k mod 5), giving the order 0, 2, 4, 1, 3. Each edge therefore skips
    // a point (144 degrees), and the loop crosses itself. The radius is 20 × 128 = 2560 world
    // units, truncated to integers.
    const double a = std::numbers::pi / 2 + (k * 2 % 5) * 2 * std::numbers::pi / 5;
    star.push_back({c.x + static_cast<int32_t>(std::cos(a) * 20 * unit),
                    c.y + static_cast<int32_t>(std::sin(a) * 20 * unit)});
  }
  auto item = KRVFeatureEntityUIItem::itemWithFeature(TestArea(star), nullptr);
  REQUIRE(item);
  auto camera = view->viewCameraCopy();
  int inside = 0, outside = 0;
  // Samples every 1.5 points starting at 0.5, covering the whole 64 by 48 area.
  for (double y = 0.5; y < 48; y += 1.5) {
    for (double x = 0.5; x < 64; x += 1.5) {
      const Point2D ground = Ground({x, y});
      // Points within 8 world units of an edge (1/16 point at this zoom) are skipped, because
      // rounding there can put the tap region on either side.
      if (DistanceToOutline(star, ground) < 8) continue;
      const bool expected = EvenOddContains(star, ground);
      CAPTURE(x);
      CAPTURE(y);
      CHECK(item->isHitByTap(view->taps().mapFrustrumForMapPointTap(*view, {x, y}), {x, y},
                             *camera) == expected);
      (expected ? inside : outside)++;
    }
  }
  // Both outcomes must be exercised enough for the comparison to mean something.
  CHECK(inside > 50);
  CHECK(outside > 50);
  // The middle pentagon lies behind two edge crossings, an even count.
  CHECK_FALSE(EvenOddContains(star, c));  // the middle of the star is a hole

  // At 85 degrees the top edge of the view looks past the horizon, so that screen point has no
  // ground position.
  SUBCASE("a tap above the horizon of a tilted map never hits") {
    Now([&] { view->setCameraViewingAngleUnclamped(85); });
    Frame();
    auto tilted = view->viewCameraCopy();
    bool valid = true;
    tilted->GetGroundPlaneCoordinatesPt({32, 0}, &valid);
    REQUIRE_FALSE(valid);
    // A triangle spanning the ±2^29 coordinate range, so a hit could only come from ground
    // coordinates the invalid projection made up.
    auto world = KRVFeatureEntityUIItem::itemWithFeature(
        TestArea({{-(1 << 29), -(1 << 29)}, {(1 << 29) - 1, -(1 << 29)}, {0, (1 << 29) - 1}}),
        nullptr);
    CHECK_FALSE(world->isHitByTap(view->taps().mapFrustrumForMapPointTap(*view, {32, 0}), {32, 0},
                                  *tilted));
  }
}

TEST_CASE_FIXTURE(PlacedMapViewFixture, "A line item is hit by a vertex or a crossing segment") {
  const platform::Point tap{32, 24};
  const auto region = view->taps().mapFrustrumForMapPointTap(*view, tap);
  auto camera = view->viewCameraCopy();
  auto hits = [&](std::vector<Point2D> points) {
    return KRVFeatureEntityUIItem::itemWithFeature(TestLine(std::move(points)), nullptr)
        ->isHitByTap(region, tap, *camera);
  };
  const Point2D c = Ground(tap);
  // Both ends lie on the tap's row, 30 points to either side, so only the segment between them
  // passes through the tap region.
  const Point2D left = Ground({2, 24}), right = Ground({62, 24});
  // Near the top-left corner, so even the segment's bounding box stays clear of the region around
  // (32, 24).
  const Point2D farLeft = Ground({0, 2}), farRight = Ground({10, 2});
  CHECK(hits({left, right}));                              // crosses, no vertex inside
  CHECK(hits({left, c}));                                  // ends inside
  CHECK(hits({c, left}));                                  // starts inside, leaves through a side
  CHECK_FALSE(hits({farLeft, farRight}));                  // box misses the region
  CHECK_FALSE(hits({Ground({2, 40}), Ground({62, 40})}));  // passes below
  CHECK_FALSE(hits({c}));                                  // one vertex is no line
}

TEST_CASE("Taps and firm presses reach the delegate by the item's kind") {
  auto log = std::make_shared<TapLog>();
  const Point2D at{1000, 2000};
  auto poi = KRVFeatureEntityUIItem::itemWithFeature(TestPointOfInterest("a", at), nullptr);
  auto line = KRVFeatureEntityUIItem::itemWithFeature(TestLine({at, {5, 5}}), nullptr);
  auto area = KRVFeatureEntityUIItem::itemWithFeature(TestArea({{0, 0}, {9, 0}, {0, 9}}), nullptr);
  // Tapping with no delegate set must simply do nothing.
  poi->wasTapped();  // no delegate yet
  for (auto& item : {poi, line, area}) item->setDelegate(log);
  poi->wasTapped();
  line->wasTapped();
  area->wasTapped();
  // The items are tapped in the order poi, line, area, and the log keeps that order.
  CHECK(log->log == std::vector<std::string>{"poi <", "line", "area"});
  // The delegate does not implement firm presses.
  CHECK_FALSE(poi->handleForceTouch());
  CHECK_FALSE(line->handleForceTouch());
  // After the reset no shared_ptr owns the TapLog, so it is destroyed while the items still refer
  // to it.
  log.reset();
  poi->wasTapped();  // the delegate is held weakly
}

TEST_CASE("A point-of-interest item speaks for the place to the screen reader") {
  // A title with non-ASCII UTF-8 bytes and a line break; the label must carry its second line, and
  // the description must show the break escaped as backslash-n.
  auto poi = TestPointOfInterest("Caf\xC3\xA9\nDu Nord", Point2D::MakeWithLatLong(48, 11));
  auto item = std::dynamic_pointer_cast<KRVPointOfInterestUIItem>(
      KRVFeatureEntityUIItem::itemWithFeature(poi, nullptr));
  REQUIRE(item);
  CHECK(item->isAccessibilityElement());
  CHECK(item->accessibilityIdentifier() == poi->serverID().StringValue());
  CHECK(item->accessibilityLabel().find("Du Nord") != std::string::npos);
  // With no container to place it in, the frame is an empty rect.
  CHECK(item->accessibilityFrame() == platform::Rect{});  // no container
  CHECK(item->description().find("\\n") != std::string::npos);
  // Line items do not take part in accessibility.
  CHECK_FALSE(KRVFeatureEntityUIItem::itemWithFeature(TestLine({{0, 0}, {5, 5}}), nullptr)
                  ->isAccessibilityElement());
}
