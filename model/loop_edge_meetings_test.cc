#include "model/loop_edge_meetings.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using krvcore::model::CountLoopEdgeMeetings;
using krvcore::model::Point2D;

namespace {

// The star polygon {n/k}: n points of a circle joined every k-th; its edges cross n (k - 1) times.
std::vector<Point2D> Star(int n, int k, double radius) {
  std::vector<Point2D> v;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * ((static_cast<int64_t>(i) * k) % n) / n;
    v.push_back({static_cast<int32_t>(std::lround(radius * std::cos(a))),
                 static_cast<int32_t>(std::lround(radius * std::sin(a)))});
  }
  return v;
}

}  // namespace

TEST_CASE("meetings of a loop's edges") {
  const int64_t many = INT64_MAX / 2;
  const std::vector<Point2D> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  CHECK(CountLoopEdgeMeetings(square.data(), 4, many, many) == 0);
  const std::vector<Point2D> eight{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  CHECK(CountLoopEdgeMeetings(eight.data(), 4, many, many) == 1);
  // A vertex touching another edge and a collinear overlap both count.
  const std::vector<Point2D> touch{{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 0}};
  CHECK(CountLoopEdgeMeetings(touch.data(), 6, many, many) >= 1);
  // Coordinates at the ends of the 32-bit range stay exact.
  const std::vector<Point2D> wide{{INT32_MIN, INT32_MIN},
                                  {INT32_MAX, INT32_MAX},
                                  {INT32_MAX, INT32_MIN},
                                  {INT32_MIN, INT32_MAX}};
  CHECK(CountLoopEdgeMeetings(wide.data(), 4, many, many) == 1);
  const std::vector<Point2D> pentagram = Star(5, 2, 1000);
  CHECK(CountLoopEdgeMeetings(pentagram.data(), 5, many, many) == 5);
  SUBCASE("the count stops once past either bound") {
    const std::vector<Point2D> star = Star(2000, 999, 1e6);
    CHECK(CountLoopEdgeMeetings(star.data(), 2000, 100, many) == 101);
    CHECK(CountLoopEdgeMeetings(star.data(), 2000, many, 1000) > many);
    CHECK(CountLoopEdgeMeetings(Star(301, 150, 1e6).data(), 301, many, many) == 301 * 149);
  }
}
