#include "model/bsp_tree_2d.h"

#include <doctest/doctest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "model/polygon_2d.h"
#include "model/rectangle_2d.h"

using krvcore::model::BSPTree2D;
using krvcore::model::Point2D;
using krvcore::model::Polygon2D;
using krvcore::model::Rectangle2D;
using krvcore::model::WrappedRectangle2D;
using Tree = BSPTree2D<int>;

namespace {

Rectangle2D Box(int32_t x, int32_t y, int32_t size = 2) { return {x, y, x + size, y + size}; }

// Depth of the deepest leaf below a node.
int Depth(const Tree::Node& n) {
  if (n.IsLeaf()) return 0;
  return 1 + std::max(Depth(*n.first_child()), Depth(*n.second_child()));
}

}  // namespace

TEST_CASE("bsp tree splits a full leaf along its longer relative side") {
  SUBCASE("the seventh element splits, landing only where it meets") {
    Tree tree(WrappedRectangle2D(Rectangle2D(0, 0, 400, 100)), 30, 10, 6);
    for (int i = 0; i < 6; ++i) tree.Add(Box(10 + i * 20, 10), i);
    CHECK(tree.root().IsLeaf());
    CHECK(tree.root().ElementCount() == 6);
    tree.Add(Box(300, 50), 6);
    REQUIRE_FALSE(tree.root().IsLeaf());
    // 200 / 30 > 50 / 10: cut across x at 200.
    CHECK(tree.root().first_child()->bounds().unwrapped() == Rectangle2D(0, 0, 200, 100));
    CHECK(tree.root().second_child()->bounds().unwrapped() == Rectangle2D(200, 0, 400, 100));
    CHECK(tree.root().first_child()->ElementCount() == 6);
    CHECK(tree.root().second_child()->ElementCount() == 1);
  }
  SUBCASE("a tie cuts across y") {
    Tree tree(WrappedRectangle2D(Rectangle2D(0, 0, 300, 100)), 30, 10, 0);
    tree.Add(Box(10, 10), 1);
    REQUIRE_FALSE(tree.root().IsLeaf());
    CHECK(tree.root().first_child()->bounds().unwrapped() == Rectangle2D(0, 0, 300, 50));
  }
  SUBCASE("a leaf narrower than twice its minimum keeps every element") {
    Tree tree(WrappedRectangle2D(Rectangle2D(0, 0, 59, 1000)), 30, 10, 2);
    for (int i = 0; i < 20; ++i) tree.Add(Box(5, i * 40), i);
    CHECK(tree.root().IsLeaf());
    CHECK(tree.root().ElementCount() == 20);
  }
}

TEST_CASE("bsp tree answers overlap queries") {
  Tree tree(WrappedRectangle2D(Rectangle2D(0, 0, 1000, 1000)), 10, 10, 2);
  for (int i = 0; i < 40; ++i) tree.Add(Box(i * 25, i * 25, 5), i);
  // A region straddling many cuts is reported once.
  const Rectangle2D wide(0, 480, 1000, 520);
  tree.Add(wide, 100);
  CHECK(tree.PayloadForIntersectedElements(Rectangle2D(400, 400, 600, 600)) ==
        std::set<int>{16, 17, 18, 19, 20, 21, 22, 23, 24, 100});
  CHECK(tree.PayloadForIntersectedElements(Rectangle2D(0, 0, 1, 1)) == std::set<int>{0});
  CHECK(tree.PayloadForIntersectedElements(Rectangle2D(7, 7, 20, 20)).empty());
  // A polygon query goes through the same region tests.
  const Polygon2D diamond({{500, 440}, {560, 500}, {500, 560}, {440, 500}});
  CHECK(tree.PayloadForIntersectedElements(diamond) == std::set<int>{19, 20, 21, 100});

  SUBCASE("removal keeps other payloads and other regions of the same payload") {
    tree.Add(Box(500, 500, 5), 7);
    tree.Add(Box(900, 100, 5), 7);
    tree.Remove(Box(500, 500, 5), 7);
    CHECK(tree.PayloadForIntersectedElements(Box(500, 500, 5)) == std::set<int>{20, 100});
    CHECK(tree.PayloadForIntersectedElements(Box(900, 100, 5)) == std::set<int>{7});
    tree.Remove(Box(300, 300, 1), 99);  // not stored: nothing happens
    CHECK(tree.PayloadForIntersectedElements(wide).count(100) == 1);
  }
}

TEST_CASE("bsp tree keeps outside regions in its outside bucket") {
  Tree tree(WrappedRectangle2D(Rectangle2D(0, 0, 1000, 1000)), 10, 10, 2);
  tree.Add(Box(5000, 5000), 1);
  // Meets the root but reaches beyond the world's edge.
  const Rectangle2D outOfWorld(900, 900, 900, (1 << 29) + 5);
  tree.Add(outOfWorld, 2);
  tree.Add(Box(10, 10), 3);
  CHECK(tree.outside().ElementCount() == 2);
  CHECK(tree.PayloadForIntersectedElements(Box(4999, 4999)) == std::set<int>{1});
  CHECK(tree.PayloadForIntersectedElements(Box(899, 950)) == std::set<int>{2});
  tree.Remove(Box(5000, 5000), 1);
  CHECK(tree.outside().ElementCount() == 1);
}

TEST_CASE("bsp tree never splits for ever") {
  // Minimum sizes of 0 (the labeller's height / 20 for a small area) are raised to 1, so many
  // elements at one point end the splitting at one-unit leaves.
  Tree tree(WrappedRectangle2D(Rectangle2D(0, 0, 16, 16)), 0, 0, 1);
  for (int i = 0; i < 50; ++i) tree.Add(Rectangle2D(3, 3, 3, 3), i);
  CHECK(Depth(tree.root()) <= 8);
  CHECK(tree.PayloadForIntersectedElements(Rectangle2D(3, 3, 3, 3)).size() == 50);

  SUBCASE("a world-sized root with many coincident elements stays shallow") {
    const int32_t half = 1 << 29;
    Tree world(WrappedRectangle2D(Rectangle2D(-half, -half, half - 1, half - 1)), 0, 0, 0);
    for (int i = 0; i < 10; ++i) world.Add(Rectangle2D(7, 7, 7, 7), i);
    CHECK(Depth(world.root()) <= 62);
    CHECK(world.PayloadForIntersectedElements(Rectangle2D(0, 0, 10, 10)).size() == 10);
  }
}

TEST_CASE("bsp tree finds every element a query meets, wherever its bounds lie on the world") {
  // The labeller's bounds are its labelling frustum's box, unwrapped: with the camera just west
  // of the antimeridian and the view reaching past it they run beyond 2^29, with it just east,
  // below -2^29. Elements and queries come from both sides; each query is checked against a
  // scan of every element still in the tree.
  constexpr int64_t kHalfWorld = int64_t{1} << 29;
  constexpr int32_t kHalfWidth = 1 << 22;
  constexpr int32_t kHeight = 1 << 21;
  struct Bounds {
    const char* name;
    int64_t centre;
  };
  const Bounds cases[] = {
      {"east of the antimeridian", kHalfWorld},
      {"west of the antimeridian", -kHalfWorld},
      {"away from the antimeridian", -(int64_t{1} << 27)},
  };
  for (const Bounds& b : cases) {
    CAPTURE(b.name);
    std::mt19937 random(20261217);
    const Rectangle2D box(static_cast<int32_t>(b.centre - kHalfWidth), 0,
                          static_cast<int32_t>(b.centre + kHalfWidth), kHeight);
    Tree tree(WrappedRectangle2D(box), 3 * (kHeight / 20), kHeight / 20, 6);
    // A rectangle about the bounds' centre, a little beyond them at times; most are wrapped into
    // the world, the others keep the unwrapped x the bounds have.
    auto rectangle = [&](int32_t largest) {
      const int32_t w = std::uniform_int_distribution<int32_t>(0, largest)(random);
      const int32_t h = std::uniform_int_distribution<int32_t>(0, largest)(random);
      int64_t x = b.centre + std::uniform_int_distribution<int64_t>(-kHalfWidth * 5 / 4,
                                                                   kHalfWidth * 5 / 4)(random);
      const int64_t y =
          std::uniform_int_distribution<int64_t>(-kHeight / 8, kHeight * 9 / 8)(random);
      if (std::uniform_int_distribution<int>(0, 9)(random) != 0) {
        x = (x + kHalfWorld) % (2 * kHalfWorld);
        x = (x < 0 ? x + 2 * kHalfWorld : x) - kHalfWorld;
        x = std::min(x, kHalfWorld - 1 - w);
      }
      return Rectangle2D(static_cast<int32_t>(x), static_cast<int32_t>(y),
                         static_cast<int32_t>(x + w), static_cast<int32_t>(y + h));
    };
    std::map<int, Rectangle2D> live;
    int next = 0, checked = 0, found = 0;
    for (int step = 0; step < 6000; ++step) {
      const int what = std::uniform_int_distribution<int>(0, 9)(random);
      if (what < 4 || live.empty()) {
        const Rectangle2D r = rectangle(kHalfWidth / 6);
        tree.Add(r, next);
        live.emplace(next++, r);
      } else if (what == 4) {
        auto it = live.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(random));
        tree.Remove(it->second, it->first);
        live.erase(it);
      } else {
        const Rectangle2D query = rectangle(kHalfWidth / 3);
        std::set<int> expected;
        for (const auto& [payload, r] : live) {
          if (query.IntersectsRegion2D(r)) expected.insert(payload);
        }
        CAPTURE(query.low().x);
        CAPTURE(query.low().y);
        CAPTURE(query.high().x);
        CAPTURE(query.high().y);
        CHECK(tree.PayloadForIntersectedElements(query) == expected);
        ++checked;
        found += static_cast<int>(expected.size());
      }
    }
    // The sweep split the root many times and met elements often.
    CHECK_FALSE(tree.root().IsLeaf());
    CHECK(Depth(tree.root()) >= 4);
    CHECK(checked > 2500);
    CHECK(found > checked);
  }
}
