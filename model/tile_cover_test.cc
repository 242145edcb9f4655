/*
 * Checks tile covers of wrapped rectangles in the world and beyond the poles, then checks
 * footprint row spans against testing every tile. Expected lists run column by column with rows
 * north to south, and they start east of the antimeridian when a cover crosses it.
 */
#include "model/tile_cover.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <set>

#include "model/test_printers.h"
#include "model/tile_coords.h"
#include "model/wrapped_rectangle_2d.h"

using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::model::TileCoords;
using krvcore::model::WrappedRectangle2D;

namespace {

// Coordinates run from -2^29 to 2^29, so a tile at zoom z is 2^(30 - z) units wide.
constexpr int32_t kCoverHalf = 1 << 29;
constexpr int32_t kWorld = 1 << 30;

std::vector<std::pair<int, int>> ColumnsAndRows(const std::vector<TileCoords>& tiles) {
  std::vector<std::pair<int, int>> out;
  for (const TileCoords& t : tiles) out.emplace_back(t.x(), t.y());
  return out;
}

}  // namespace

TEST_CASE("tile cover of a rectangle") {
  SUBCASE("the whole world at zoom 2, column by column") {
    const auto tiles = TileCoords::CoordsOverlappingWrappedRectangle2D(
        WrappedRectangle2D(Rectangle2D(-kCoverHalf, -kCoverHalf, kCoverHalf - 1, kCoverHalf)), 2);
    REQUIRE(tiles.size() == 16);
    for (int i = 0; i < 16; ++i) {
      // Columns are the outer loop and rows the inner one, so tile i is column i / 4, row i % 4.
      CHECK(tiles[i] == TileCoords(2, i / 4, i % 4));
    }
  }
  SUBCASE("an east or south edge on a tile boundary brings in no tile") {
    const auto tiles = TileCoords::CoordsOverlappingWrappedRectangle2D(
        WrappedRectangle2D(Rectangle2D(-100, 0, 0, 100)), 1);
    // The south-east corner is taken as (-1, 1), which is still column 0, row 0; taken as (0, 0)
    // it would add column 1 and row 1.
    CHECK(ColumnsAndRows(tiles) == std::vector<std::pair<int, int>>{{0, 0}});
  }
  SUBCASE("across the antimeridian the eastern columns come first") {
    const auto tiles = TileCoords::CoordsOverlappingWrappedRectangle2D(
        WrappedRectangle2D(Rectangle2D(kCoverHalf - 100, 10, kCoverHalf + 100, 100)), 1);
    // The low edge lies in column 1, and the wrapped high edge less one lies in column 0.
    CHECK(ColumnsAndRows(tiles) == std::vector<std::pair<int, int>>{{1, 0}, {0, 0}});
    const auto deeper = TileCoords::CoordsOverlappingWrappedRectangle2D(
        WrappedRectangle2D(
            Rectangle2D(kCoverHalf - (3 << 26), -(1 << 26), kCoverHalf + (1 << 26), 1 << 26)),
        3);
    // Tiles here are 2^27 wide: x from 2^29 - 1.5 * 2^27 starts in column 6, and the wrapped high
    // edge ends in column 0.
    CHECK(ColumnsAndRows(deeper) ==
          std::vector<std::pair<int, int>>{{6, 3}, {6, 4}, {7, 3}, {7, 4}, {0, 3}, {0, 4}});
  }
  SUBCASE("a split rectangle around the whole world gives every column") {
    const auto tiles = TileCoords::CoordsOverlappingWrappedRectangle2D(
        WrappedRectangle2D(Rectangle2D(1000, 10, 1000 + kWorld, 100)), 1);
    // The rectangle is exactly one world wide, so both corners land in column 1, and the split
    // case lists every column from 0.
    CHECK(ColumnsAndRows(tiles) == std::vector<std::pair<int, int>>{{0, 0}, {1, 0}});
  }
  SUBCASE("a rectangle reaching far beyond the south pole") {
    const auto tiles = TileCoords::CoordsOverlappingWrappedRectangle2D(
        WrappedRectangle2D(Rectangle2D(-100, INT32_MIN + 10, 100, 0)), 3);
    // The south edge far below the world stops at the last row, 7, and y = 0 starts row 4.
    CHECK(ColumnsAndRows(tiles) ==
          std::vector<std::pair<int, int>>{
              {3, 4}, {3, 5}, {3, 6}, {3, 7}, {4, 4}, {4, 5}, {4, 6}, {4, 7}});
  }
  SUBCASE("parameters, the root zoom and zooms outside the pyramid") {
    platform::Value d;
    d.set("lang", "en");
    const auto params = std::make_shared<const platform::Value::Dictionary>(*d.asDictionary());
    const WrappedRectangle2D r(Rectangle2D(-10, -10, 10, 10));
    // Each tile carries the params passed in, and zoom 0 gives the root tile alone.
    for (const TileCoords& t : TileCoords::CoordsOverlappingWrappedRectangle2D(r, 4, params)) {
      CHECK(t.params() == params);
    }
    const auto root = TileCoords::CoordsOverlappingWrappedRectangle2D(r, 0, params);
    REQUIRE(root.size() == 1);
    CHECK(root[0] == TileCoords(0, 0, 0));
    CHECK(TileCoords::CoordsOverlappingWrappedRectangle2D(r, -1).empty());
    CHECK(TileCoords::CoordsOverlappingWrappedRectangle2D(r, 31).empty());
  }
  SUBCASE("every tile of the cover meets the rectangle and each appears once") {
    const WrappedRectangle2D r(
        Rectangle2D(kCoverHalf - 5000000, -3000000, kCoverHalf + 7000000, 9000000));
    const auto tiles = TileCoords::CoordsOverlappingWrappedRectangle2D(r, 8);
    // A set of the cover exposes any tile listed twice.
    const std::set<TileCoords> distinct(tiles.begin(), tiles.end());
    CHECK(distinct.size() == tiles.size());
    for (const TileCoords& t : tiles) CHECK(r.IntersectsRectangle2D(t.Bound2D()));
    // Every tile holding a point of the rectangle is listed.
    for (int32_t x = kCoverHalf - 4999999; x < kCoverHalf + 7000000; x += 1000003) {
      for (int32_t y = -2999999; y < 9000000; y += 1000003) {
        // An x past 2^29 is wrapped back into the world before asking which tile holds it.
        const TileCoords holder =
            TileCoords::CoordsContainingZoom(8, Point2D{x, y}.wrapXToWorldBounds(), nullptr);
        CHECK(distinct.count(holder) == 1);
      }
    }
  }
}

TEST_CASE("tiles beyond the poles") {
  CHECK(TileCoords::OutOfBoundsCoordsOverlappingWrappedRectangle2D(
            WrappedRectangle2D(Rectangle2D(-100, -100, 100, 100)), 2)
            .empty());
  const int32_t s = 1 << 28;
  const auto north = TileCoords::OutOfBoundsCoordsOverlappingWrappedRectangle2D(
      WrappedRectangle2D(Rectangle2D(-s - 10, 0, 10, kCoverHalf + s / 2)), 2);
  // The top, half a tile north of the world, gives row -1; rows 0 and 1 lie inside the world and
  // are left out.
  CHECK(ColumnsAndRows(north) == std::vector<std::pair<int, int>>{{0, -1}, {1, -1}, {2, -1}});
  const auto south = TileCoords::OutOfBoundsCoordsOverlappingWrappedRectangle2D(
      WrappedRectangle2D(Rectangle2D(10, -kCoverHalf - s - 10, 20, 0)), 2);
  // The bottom reaches row 5, so rows 4 and 5 are the ones past row 3.
  CHECK(ColumnsAndRows(south) == std::vector<std::pair<int, int>>{{2, 4}, {2, 5}});
  const auto crossing = TileCoords::OutOfBoundsCoordsOverlappingWrappedRectangle2D(
      WrappedRectangle2D(Rectangle2D(kCoverHalf - 10, 0, kCoverHalf + 10, kCoverHalf + 1)), 2);
  CHECK(ColumnsAndRows(crossing) == std::vector<std::pair<int, int>>{{3, -1}, {0, -1}});
  for (const TileCoords& t : crossing) CHECK(t.params() == nullptr);
  SUBCASE("more cells than a cover may hold are refused, not built") {
    // The whole width at zoom 11 reaching half a world beyond the south pole: 2^21 cells.
    const WrappedRectangle2D far(Rectangle2D(-kCoverHalf, -kWorld, kCoverHalf - 1, 0));
    // The function sets refused to false on entry, so each check reads only its own call.
    bool refused = false;
    // At zoom 11 the bottom lies in row 3071, which gives 1024 rows past row 2047 times 2048
    // columns.
    CHECK(TileCoords::OutOfBoundsCoordsOverlappingWrappedRectangle2D(far, 11, &refused).empty());
    CHECK(refused);
    // Rows without end at the deepest zoom.
    CHECK(TileCoords::OutOfBoundsCoordsOverlappingWrappedRectangle2D(
              WrappedRectangle2D(Rectangle2D(-10, INT32_MIN, 10, 0)), 30, &refused)
              .empty());
    // At zoom 30 a tile is one unit wide, so the rows run past a billion.
    CHECK(refused);
    // Just within the bound the cells are all there.
    const auto half = TileCoords::OutOfBoundsCoordsOverlappingWrappedRectangle2D(far, 10, &refused);
    CHECK_FALSE(refused);
    // At zoom 10 the bottom lies in row 1535, which gives 512 rows times 1024 columns.
    CHECK(half.size() == 1024 * 512);
  }
}

namespace {

using krvcore::model::FootprintRowSpans;
using krvcore::model::WrappedFrustum2D;

// The tiles of the footprint's bounding-box cover that it meets, in cover order; with spans,
// only those the spans leave in are tested, and those they hold to be inside are not.
std::vector<TileCoords> FootprintCover(const WrappedFrustum2D& f, int32_t zoom,
                                       const FootprintRowSpans* spans) {
  std::vector<TileCoords> kept;
  for (const TileCoords& t :
       TileCoords::CoordsOverlappingWrappedRectangle2D(f.BoundingBox(), zoom)) {
    // Comparing with the unscanned cover catches a tile wrongly held inside, which would be kept
    // without the exact test, and also one wrongly left out.
    if (spans && spans->SurelyMeets(t.x(), t.y())) {
      kept.push_back(t);
      continue;
    }
    if (spans && !spans->MayMeet(t.x(), t.y())) continue;
    if (f.IntersectsRegion2D(t.Bound2D())) kept.push_back(t);
  }
  return kept;
}

}  // namespace

TEST_CASE("row spans of a camera footprint leave out no tile it meets") {
  std::mt19937 random(2105);
  std::uniform_real_distribution<double> unit(0, 1);
  int scanned = 0;
  for (int k = 0; k < 600; ++k) {
    // A trapezoid as a tilted camera sees the ground: a near edge, a wider far edge, turned by
    // a heading; now and then squeezed flat or turned into a plain rectangle.
    const int32_t zoom = 2 + static_cast<int32_t>(unit(random) * 17);
    // The zoom is 2 to 18, and the sizes below are counted in tiles of that zoom.
    const double tile = std::ldexp(1.0, 30 - zoom);
    const double near = tile * (0.5 + 4 * unit(random));
    const double far = near * (1 + 3 * unit(random)) * (k % 7 == 0 ? 1 : 1.5);
    // Every eleventh k squeezes the depth a thousandfold.
    const double depth = tile * (0.01 + 6 * unit(random)) * (k % 11 == 0 ? 0.001 : 1);
    const double heading = k % 5 == 0 ? 0 : 2 * std::numbers::pi * unit(random);
    // Every thirteenth k lets the centre stray 2% past the world's x bounds.
    const double cx = (unit(random) - 0.5) * 2 * kCoverHalf * (k % 13 == 0 ? 1.02 : 0.98);
    const double cy = (unit(random) - 0.5) * 2 * kCoverHalf * 0.98;
    auto corner = [&](double x, double y) {
      const double rx = x * std::cos(heading) - y * std::sin(heading);
      const double ry = x * std::sin(heading) + y * std::cos(heading);
      // Some corners land exactly on tile boundaries.
      double px = cx + rx;
      double py = cy + ry;
      if (k % 3 == 0) {
        px = std::round(px / tile) * tile;
        py = std::round(py / tile) * tile;
      }
      return Point2D{static_cast<int32_t>(std::clamp(px, -2.0 * kCoverHalf, 2.0 * kCoverHalf - 1)),
                     static_cast<int32_t>(std::clamp(py, -2.0 * kCoverHalf, 2.0 * kCoverHalf - 1))};
    };
    const WrappedFrustum2D f(corner(-near / 2, 0), corner(near / 2, 0), corner(-far / 2, depth),
                             corner(far / 2, depth));
    const auto spans = FootprintRowSpans::Make(f, zoom);
    CAPTURE(k);
    CAPTURE(f.StringValue());
    // A refusal must match one of Make's rules: a split or whole-width footprint, a box past the
    // world's x bounds, or a corner a whole world beyond a pole.
    if (!spans) {
      const Rectangle2D box = f.UnwrappedBoundingBox();
      CHECK((f.isSplit() || f.isWholeWorldWidth() || box.low().x < -kCoverHalf ||
             box.high().x >= kCoverHalf || box.low().y <= -kWorld || box.high().y >= kWorld));
      continue;
    }
    ++scanned;
    const std::vector<TileCoords> expected = FootprintCover(f, zoom, nullptr);
    // Spans may only speed the cover up and must never change which tiles it keeps.
    CHECK(FootprintCover(f, zoom, &*spans) == expected);
    // And the scan is worth having: a tile far outside the footprint's rows is left out.
    CHECK_FALSE(spans->MayMeet(0, (1 << zoom) + 5));
  }
  // More than half of the footprints must be scanned, so refusals cannot hollow out the test.
  CHECK(scanned > 300);
}
