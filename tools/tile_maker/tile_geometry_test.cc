/*
 * Tests the tile geometry. Projection is checked against hand-worked tile positions, ring clipping
 * against its cut edges and area, and line clipping against its pieces. Douglas-Peucker is run on
 * a noisy line and on a closed ring.
 */
#include "tools/tile_maker/tile_geometry.h"

#include <doctest/doctest.h>

#include <cmath>

namespace tile_maker {
namespace {

TEST_CASE("Web Mercator places known coordinates in the tile frame") {
  struct Case {
    TileFrame frame;
    LngLat position;
    LocalPoint expected;
  };
  // Third case, zoom 1 tile (1, 0): 90° east is world x 0.75, and 0.75 × 2 - 1 = 0.5 tile, which
  // is 2048. The equator is world y 0.5, and 0.5 × 2 = 1 tile, which is 4096.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0}, {2048, 2048}},
      {{0, 0, 0}, {-180, 85.05112878}, {0, 0}},
      {{1, 1, 0}, {90, 0}, {2048, 4096}},
  };
  for (const Case& c : cases) {
    LocalPoint p = c.frame.Project(c.position);
    CHECK(p.x == doctest::Approx(c.expected.x).epsilon(1e-9));
    CHECK(p.y == doctest::Approx(c.expected.y).epsilon(1e-6));
  }
  // Paris at zoom 5 lies in tile (16, 11).
  CHECK(TileFrame{5, 16, 11}.Project({2.35, 48.8566}).x ==
        doctest::Approx((182.35 / 360 * 32 - 16) * 4096).epsilon(1e-9));
  const double lat = 48.8566 * M_PI / 180;
  // asinh(tan φ) equals Project's log(tan φ + sec φ), so this checks y by a second formula.
  const double worldY = (1 - std::asinh(std::tan(lat)) / M_PI) / 2;
  CHECK(TileFrame{5, 16, 11}.Project({2.35, 48.8566}).y ==
        doctest::Approx((worldY * 32 - 11) * 4096).epsilon(1e-9));
}

TEST_CASE("A ring clipped to the tile marks exactly its cut edges") {
  // A square reaching past the east edge: the part inside ends on x = 4096.
  ClippedRing clipped = ClipRing({{1000, 1000}, {5000, 1000}, {5000, 2000}, {1000, 2000}, {1000, 1000}},
                                 0, kTileExtent);
  REQUIRE(clipped.points.size() == 4);
  CHECK(clipped.points[1] == LocalPoint{4096, 1000});
  CHECK(clipped.points[2] == LocalPoint{4096, 2000});
  CHECK(clipped.on_boundary == std::vector<bool>{false, true, false, false});
  // The part kept is 3096 by 1000, and SignedArea2 returns twice its area.
  CHECK(SignedArea2(clipped.points) == doctest::Approx(2 * 3096 * 1000));

  // Wholly outside: nothing.
  CHECK(ClipRing({{5000, 0}, {6000, 0}, {6000, 100}}, 0, kTileExtent).points.empty());
}

TEST_CASE("Lines are cut into the pieces inside the tile") {
  // The first segment enters the tile at (0, 100), and the second leaves it at (100, 0). The third
  // lies wholly outside at y = -100 and closes the first piece. The fourth re-enters at (200, 0).
  auto pieces = ClipLine({{-100, 100}, {100, 100}, {100, -100}, {200, -100}, {200, 100}}, 0, 4096);
  REQUIRE(pieces.size() == 2);
  CHECK(pieces[0] == std::vector<LocalPoint>{{0, 100}, {100, 100}, {100, 0}});
  CHECK(pieces[1] == std::vector<LocalPoint>{{200, 0}, {200, 100}});
}

TEST_CASE("Simplification keeps the ends and every point farther than the tolerance") {
  // An L of two noisy legs: the noise (0.2) goes, the corner stays.
  std::vector<LocalPoint> line;
  for (int i = 0; i <= 50; ++i) line.push_back({double(i), 0.2 * (i % 2)});
  for (int j = 1; j <= 50; ++j) line.push_back({50 + 0.2 * (j % 2), double(j)});
  auto simplified = Simplify(line, 1);
  CHECK(simplified == std::vector<LocalPoint>{{0, 0}, {50, 0}, {50, 50}});
  // A closed ring keeps its shape and its closing point.
  auto ring = Simplify({{0, 0}, {50, 0.1}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, 1);
  CHECK(ring == std::vector<LocalPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
}

}  // namespace
}  // namespace tile_maker
