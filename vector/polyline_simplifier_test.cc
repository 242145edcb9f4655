/*
 * Exercises the simplifier with doctest: weights on straight lines and spikes, exact restoration
 * when the threshold falls, vertex budgets, caller-fixed points and span folding. Each case builds
 * a simplifier from points, fixed indices and spans, sets thresholds or a budget, and compares the
 * collected result with expected lines, fixed positions or span maps.
 */
#include "vector/polyline_simplifier.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <vector>

using krvcore::model::Point2D;
using krvcore::model::PolylineSpan2D;
using krvcore::vector::PolylineSimplifier;
using krvcore::vector::SimplifyResult;

namespace {

// A wiggly line of n points with repeatable pseudo-random steps.
std::vector<Point2D> Wiggle(int n) {
  std::vector<Point2D> points;
  uint32_t state = 12345;
  Point2D p{0, 0};
  for (int i = 0; i < n; ++i) {
    // A linear congruential step; the fixed seed makes every run give the same line.
    state = state * 1103515245u + 12345u;
    // x always advances by 50 to 249 and y moves by -200 to 200.
    p.x += 50 + static_cast<int32_t>((state >> 16) % 200);
    p.y += static_cast<int32_t>((state >> 8) % 401) - 200;
    points.push_back(p);
  }
  return points;
}

std::vector<Point2D> Straight(int n) {
  std::vector<Point2D> points;
  for (int i = 0; i < n; ++i) points.push_back({i * 10, 0});
  return points;
}

const std::vector<Point2D>& Points(const SimplifyResult& r) { return r.polyline.points(); }

}  // namespace

TEST_CASE("straight interior points weigh nothing; spikes weigh their length") {
  const std::vector<Point2D> line = Straight(20);
  PolylineSimplifier straight(PolylineSpan2D(line), {}, {});
  // Every collinear interior point weighs 0, so threshold 0 leaves only the two ends.
  straight.SetThresholds(0, -1);
  CHECK(Points(straight.GetSimplified()) == std::vector<Point2D>{{0, 0}, {190, 0}});

  // The point at (100, 0) turns back almost completely: its triangle is only 100, but it weighs
  // half its incoming squared length times the negated cosine, about 4,999.7.
  const std::vector<Point2D> spike{{0, 0}, {100, 0}, {10, 1}, {10, 5000}};
  PolylineSimplifier simplifier(PolylineSpan2D(spike), {}, {});
  // 4999 is just under the spike's weight, so nothing goes; 5000 removes only the spike, since
  // (10,1) then weighs far more.
  simplifier.SetThresholds(4999, -1);
  CHECK(Points(simplifier.GetSimplified()) == spike);
  simplifier.SetThresholds(5000, -1);
  CHECK(Points(simplifier.GetSimplified()) == std::vector<Point2D>{{0, 0}, {10, 1}, {10, 5000}});
}

TEST_CASE("lowering the threshold restores exactly what a higher one removed") {
  const std::vector<Point2D> line = Wiggle(1000);
  PolylineSimplifier simplifier(PolylineSpan2D(line), {}, {});
  // The budget counts removable points only, so with the two fixed ends the line may have up to
  // 102 points.
  simplifier.SetMaximumThresholdWithMaximumNVertices(100);
  CHECK(simplifier.active_count() <= 100);
  const SimplifyResult hundred = simplifier.GetSimplified();
  CHECK(Points(hundred).size() <= 102);
  CHECK(Points(hundred).front() == line.front());
  CHECK(Points(hundred).back() == line.back());

  // Weights are never negative, so -0.5 undoes every recorded step.
  simplifier.SetThresholds(-0.5, -1);
  CHECK(Points(simplifier.GetSimplified()) == line);
  CHECK(Points(simplifier.GetUnsimplified()) == line);

  SUBCASE("a detour through a higher threshold comes back to the same line") {
    PolylineSimplifier direct(PolylineSpan2D(line), {}, {});
    direct.SetThresholds(20000, -1);
    const SimplifyResult expected = direct.GetSimplified();
    CHECK(Points(expected).size() < line.size());
    simplifier.SetThresholds(20000, -1);
    // Going higher and back down must undo exactly the extra steps, matching a direct
    // simplification at 20000.
    simplifier.SetThresholds(400000, -1);
    CHECK(Points(simplifier.GetSimplified()).size() < Points(expected).size());
    simplifier.SetThresholds(20000, -1);
    CHECK(Points(simplifier.GetSimplified()) == Points(expected));
    // The same threshold twice changes nothing.
    simplifier.SetThresholds(20000, -1);
    CHECK(Points(simplifier.GetSimplified()) == Points(expected));
  }
  SUBCASE("a vertex budget again after simplifying answers as a new simplifier would") {
    // After nearly everything is removed, the budget restarts from the full line, so it must match
    // the first budgeted result.
    simplifier.SetThresholds(1e12, -1);
    simplifier.SetMaximumThresholdWithMaximumNVertices(100);
    CHECK(Points(simplifier.GetSimplified()) == Points(hundred));
  }
}

TEST_CASE("fixed points stay and appear at their result positions") {
  const std::vector<Point2D> line = Straight(10);
  // Besides the ends, only 3 and 7 stay; every other collinear point weighs 0.
  PolylineSimplifier simplifier(PolylineSpan2D(line), {3, 7}, {});
  simplifier.SetThresholds(1, -1);
  const SimplifyResult result = simplifier.GetSimplified();
  CHECK(Points(result) == std::vector<Point2D>{{0, 0}, {30, 0}, {70, 0}, {90, 0}});
  CHECK(result.fixed == std::set<int>{1, 2});
  CHECK(simplifier.GetUnsimplified().fixed == std::set<int>{3, 7});

  std::set<int> hundred;
  for (int i = 0; i < 200; i += 2) hundred.insert(i);
  const std::vector<Point2D> wiggle = Wiggle(200);
  // The fixed points, the even indices plus the last end, already reach the budget of 100, so
  // nothing is removed.
  PolylineSimplifier budget(PolylineSpan2D(wiggle), hundred, {});
  budget.SetMaximumThresholdWithMaximumNVertices(100);
  CHECK(Points(budget.GetSimplified()) == wiggle);
}

TEST_CASE("spans fold into their neighbours once they shrink to one short segment") {
  const std::vector<Point2D> line = Straight(10);
  // The entry at 6 repeats the value before it and starts nothing.
  const std::map<int, uint32_t> spans{{0, 1}, {4, 2}, {5, 1}, {6, 1}, {42, 9}};
  SUBCASE("span starts hold their points and values") {
    PolylineSimplifier simplifier(PolylineSpan2D(line), {}, spans);
    // 99 is below the squared length 100 of the one-segment span at 4, so it stays, while
    // collinear points between span starts go.
    simplifier.SetThresholds(1, 99);
    const SimplifyResult result = simplifier.GetSimplified();
    CHECK(Points(result) == std::vector<Point2D>{{0, 0}, {40, 0}, {50, 0}, {90, 0}});
    CHECK(result.spans == std::map<int, uint32_t>{{0, 1}, {1, 2}, {2, 1}});
  }
  SUBCASE("the span of one segment of squared length 100 folds, and the spans of value 1 merge") {
    PolylineSimplifier simplifier(PolylineSpan2D(line), {}, spans);
    // At 100 the span at 4 folds; the spans at 0 and 5 then share value 1, so 5 folds as well.
    simplifier.SetThresholds(1, 100);
    const SimplifyResult result = simplifier.GetSimplified();
    CHECK(Points(result) == std::vector<Point2D>{{0, 0}, {90, 0}});
    CHECK(result.spans == std::map<int, uint32_t>{{0, 1}});
    // The folds were recorded at point weight 1, so -1 undoes them along with every removal.
    simplifier.SetThresholds(-1, 100);
    const SimplifyResult restored = simplifier.GetSimplified();
    CHECK(Points(restored) == line);
    CHECK(restored.spans == std::map<int, uint32_t>{{0, 1}, {4, 2}, {5, 1}});
  }
}
