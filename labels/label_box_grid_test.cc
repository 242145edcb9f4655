#include "labels/label_box_grid.h"

#include <doctest/doctest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace krvcore::vector::label_box_grid_cases {
namespace {

using model::Rectangle2D;

// The features are only names here: distinct addresses.
const LabelableFeature* Feature(size_t i) {
  return reinterpret_cast<const LabelableFeature*>(uintptr_t{16} * (i + 1));
}

std::set<const LabelableFeature*> Found(const LabelBoxGrid& grid, const Rectangle2D& query) {
  std::set<const LabelableFeature*> found;
  grid.ForEachIntersecting(query, [&](const LabelableFeature* feature, const Rectangle2D&) {
    CHECK(found.insert(feature).second);  // each feature once per query
    return true;
  });
  return found;
}

TEST_CASE("the label box grid finds exactly the boxes meeting a rectangle") {
  const Rectangle2D area(1000, 2000, 9000, 8000);
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> coordinate(-1000, 11000);
  std::uniform_int_distribution<int32_t> size(0, 3000);
  const auto box = [&] {
    const int32_t x = coordinate(random), y = coordinate(random);
    return Rectangle2D(x, y, x + size(random), y + size(random));
  };

  LabelBoxGrid grid;
  // Twice over the same grid: a reset leaves nothing behind.
  for (int pass = 0; pass < 2; ++pass) {
    grid.Reset(area);
    std::vector<std::pair<Rectangle2D, const LabelableFeature*>> live;
    for (size_t i = 0; i < 400; ++i) {
      live.emplace_back(box(), Feature(i + 1000 * pass));
      grid.Add(live.back().first, live.back().second);
    }
    // Touching the area's corner from outside, on an edge, spanning it, and inverted.
    live.emplace_back(Rectangle2D(0, 0, 1000, 2000), Feature(900));
    live.emplace_back(Rectangle2D(9000, 5000, 9000, 5000), Feature(901));
    live.emplace_back(Rectangle2D(-5000, -5000, 20000, 20000), Feature(902));
    live.emplace_back(Rectangle2D(5000, 5000, 4000, 4000), Feature(903));
    for (size_t i = live.size() - 4; i < live.size(); ++i) grid.Add(live[i].first, live[i].second);
    // Half of them leave again, under the box they were added with.
    std::vector<std::pair<Rectangle2D, const LabelableFeature*>> kept;
    for (size_t i = 0; i < live.size(); ++i) {
      if (i % 2 == 0) {
        grid.Remove(live[i].first, live[i].second);
      } else {
        kept.push_back(live[i]);
      }
    }
    live = std::move(kept);
    CHECK(grid.size() == live.size());

    std::vector<Rectangle2D> queries = {area, Rectangle2D(1000, 2000, 1000, 2000),
                                        Rectangle2D(-9000, -9000, -8000, -8000),
                                        Rectangle2D(6000, 6000, 3000, 3000)};
    for (int i = 0; i < 300; ++i) queries.push_back(box());
    for (const Rectangle2D& query : queries) {
      std::set<const LabelableFeature*> expected;
      for (const auto& [b, feature] : live) {
        if (b.IntersectsRectangle2D(query)) expected.insert(feature);
      }
      CHECK(Found(grid, query) == expected);
    }
  }
}

TEST_CASE("the label box grid stops when the visitor says so and works without an area") {
  LabelBoxGrid grid;
  grid.Reset(Rectangle2D(10, 10, 0, 0));  // inverted: every box is kept outside the cells
  for (size_t i = 0; i < 5; ++i) grid.Add(Rectangle2D(0, 0, 10, 10), Feature(i));
  int visits = 0;
  const bool completed = grid.ForEachIntersecting(
      Rectangle2D(5, 5, 6, 6), [&](const LabelableFeature*, const auto&) { return ++visits < 2; });
  CHECK_FALSE(completed);
  CHECK(visits == 2);
  CHECK(Found(grid, Rectangle2D(5, 5, 6, 6)).size() == 5);
  // An entry without a feature is an entry like any other, also for an inverted query.
  grid.Add(Rectangle2D(0, 0, 10, 10), nullptr);
  CHECK(Found(grid, Rectangle2D(5, 5, 4, 4)).size() == 6);
  grid.Remove(Rectangle2D(0, 0, 10, 10), nullptr);
  grid.Remove(Rectangle2D(0, 0, 10, 10), Feature(3));
  grid.Remove(Rectangle2D(0, 0, 10, 11), Feature(2));  // not the box it was added with
  CHECK(Found(grid, Rectangle2D(5, 5, 6, 6)).size() == 4);
}

}  // namespace
}  // namespace krvcore::vector::label_box_grid_cases
