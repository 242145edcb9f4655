#include "model/simple_ring_check.h"

#include <doctest/doctest.h>

#include <vector>

using krvcore::model::Point2D;
using krvcore::model::SimpleRingCheck;

TEST_CASE("simple ring check") {
  constexpr int32_t kFar = (1 << 30) - 2;
  struct Case {
    const char* name;
    std::vector<Point2D> ring;
    bool simple;
  };
  const Case cases[] = {
      {"a square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
      {"a clockwise square", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true},
      {"a triangle", {{0, 0}, {10, 0}, {0, 10}}, true},
      {"a vertex on a straight side", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
      {"a figure-eight", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false},
      {"a zero-length edge", {{0, 0}, {10, 0}, {10, 0}, {10, 10}}, false},
      {"a spike folding back over its edge", {{0, 0}, {10, 0}, {5, 0}, {5, 10}}, false},
      {"a spike folding back onto its start", {{0, 0}, {10, 0}, {0, 0}, {0, 10}}, false},
      {"all on one line", {{0, 0}, {10, 0}, {20, 0}}, false},
      // Two squares joined at one corner: the vertex comes twice.
      {"a vertex repeated later",
       {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}},
       false},
      // A notch whose tip lands on the opposite side.
      {"a vertex touching a far edge", {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}, false},
      // The same notch stopping one unit short.
      {"a vertex one unit from a far edge", {{0, 0}, {10, 0}, {10, 10}, {5, 1}, {0, 10}}, true},
      {"two far edges overlapping along one line",
       {{0, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}, {10, 0}, {10, 10}, {0, 10}},
       false},
      {"a crossing near the world's edges",
       {{-kFar, -kFar}, {kFar, kFar}, {kFar, -kFar}, {-kFar, kFar}},
       false},
      {"a thin sliver near the world's edges", {{-kFar, -kFar}, {kFar, kFar - 1}, {kFar, kFar}},
       true},
      {"a vertex beyond 2^30", {{0, 0}, {1 << 30, 0}, {0, 10}}, false},
      {"fewer than three vertices", {{0, 0}, {10, 0}}, false},
  };
  SimpleRingCheck check;
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK(check.IsSimple(c.ring.data(), static_cast<int>(c.ring.size())) == c.simple);
  }
}
