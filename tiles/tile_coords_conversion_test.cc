/*
 * Tests KRVTileCoords lookups of the tile holding or nearest a world point, the tile covers of
 * wrapped rectangles, and the local and world conversions, all against hand-worked tile numbers.
 * Cases are built from the world's half width, and Keys turns a cover into ordered (zoom, x, y)
 * triples so both the tiles and their order are checked.
 */
#include <doctest/doctest.h>

#include "model/model_constants.h"
#include "model/wrapped_rectangle_2d.h"
#include "tiles/tile_coords.h"

namespace {

using krvcore::model::Point2D;
using krvcore::model::Point3D;
using krvcore::model::Rectangle2D;
using krvcore::model::WrappedRectangle2D;

// World x and y run from minus to plus this value, the bounds the conversion code checks tile
// corners against.
constexpr int32_t kConversionHalf = KRVx_kModel_HalfWorldWidth;

std::vector<std::tuple<int32_t, int32_t, int32_t>> Keys(const KRVTileCoords::Array& coords) {
  std::vector<std::tuple<int32_t, int32_t, int32_t>> keys;
  for (const auto& c : coords) keys.emplace_back(c->zoom(), c->x(), c->y());
  return keys;
}

}  // namespace

// Rows count from the north and a tile holds its north and west edges: at zoom 1, (0, 0) lies in
// row 1 and the world's top-left corner in tile (0, 0), while a point on the south edge is in no
// tile and the closest one is the last row, 7 at zoom 3.
TEST_CASE("tiles holding a world point") {
  struct Case {
    int32_t zoom;
    Point2D point;
    std::optional<std::pair<int32_t, int32_t>> containing;
    std::pair<int32_t, int32_t> closest;
  } const cases[] = {
      {1, {0, 0}, std::pair{1, 1}, {1, 1}},
      {1, {-kConversionHalf, kConversionHalf}, std::pair{0, 0}, {0, 0}},
      {3, {0, -kConversionHalf}, std::nullopt, {4, 7}},
      {2, {kConversionHalf, 5}, std::pair{0, 1}, {0, 1}},
      {31, {0, 0}, std::nullopt, {1 << 29, 1 << 29}},
      {3, {0, INT32_MIN}, std::nullopt, {4, 7}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.zoom);
    auto containing = KRVTileCoords::coordsContainingZoom(c.zoom, c.point);
    CHECK(static_cast<bool>(containing) == c.containing.has_value());
    if (containing) {
      CHECK(containing->x() == c.containing->first);
      CHECK(containing->y() == c.containing->second);
      CHECK(containing->requestParams() == nullptr);
    }
    // Every row expects a closest tile, even zoom 31, where the expected (2^29, 2^29) is the tile
    // holding (0, 0) at zoom 30.
    auto closest = KRVTileCoords::coordsClosestToZoom(c.zoom, c.point);
    CHECK(closest->x() == c.closest.first);
    CHECK(closest->y() == c.closest.second);
  }
  auto params = std::make_shared<const platform::Value::Dictionary>(
      platform::Value::Dictionary{{"k", platform::Value(1)}});
  auto zero = KRVTileCoords::coordsClosestToZoom(0, {5, 5}, params);
  CHECK(zero->zoom() == 0);
  CHECK(zero->requestParams() == nullptr);
  CHECK(KRVTileCoords::coordsClosestToZoom(4, {5, 5}, params)->requestParams() != nullptr);
  // At zoom 2 a tile is 2^28 high, so this point lies on the north edge of row -1, which the
  // unbounded form returns as it stands.
  auto unbounded =
      KRVTileCoords::unboundedCoordsClosestToZoom(2, {0, kConversionHalf + (kConversionHalf / 2)});
  CHECK(unbounded->y() == -1);
}

TEST_CASE("tiles covering a world rectangle") {
  SUBCASE("one tile exactly") {
    const KRVTileCoords tile(4, 5, 9);
    // Its own bound gives only this tile, because the cover takes its far corner one unit inside
    // the east and south edges, which the neighbours share.
    auto cover =
        KRVTileCoords::coordsOverlappingWrappedRectangle2D(WrappedRectangle2D(tile.bound2D()), 4);
    REQUIRE(cover);
    CHECK(Keys(*cover) == decltype(Keys(*cover)){{4, 5, 9}});
  }
  SUBCASE("across the antimeridian, west to east then north to south") {
    // Columns 3 then 0 as the rectangle wraps west to east; y = 0 splits it between rows 1 and 2,
    // listed north to south in each column.
    const Rectangle2D r(kConversionHalf - 1000, -1000, kConversionHalf + 1000, 1000);
    auto cover = KRVTileCoords::coordsOverlappingWrappedRectangle2D(WrappedRectangle2D(r), 2);
    REQUIRE(cover);
    CHECK(Keys(*cover) == decltype(Keys(*cover)){{2, 3, 1}, {2, 3, 2}, {2, 0, 1}, {2, 0, 2}});
  }
  SUBCASE("a narrow rectangle ending on the antimeridian keeps its one column") {
    // Its east edge wraps to the west end of the world, so the rectangle counts as crossing the
    // antimeridian while both far corners fall into the last column.
    const Rectangle2D r(kConversionHalf - 1000, -1000, kConversionHalf, 1000);
    const WrappedRectangle2D wrapped(r);
    REQUIRE(wrapped.isSplit());
    auto cover = KRVTileCoords::coordsOverlappingWrappedRectangle2D(wrapped, 2);
    REQUIRE(cover);
    // Only 1000 wide, well under half the world, so the grid is not widened to every column.
    CHECK(Keys(*cover) == decltype(Keys(*cover)){{2, 3, 1}, {2, 3, 2}});
  }
  SUBCASE("more than half the world with both corners in one column") {
    // Width 2^30 - 500: the far corner wraps back into column 1 beside the near one, and as the
    // rectangle is wider than half the world the grid takes columns 0 and 1.
    const Rectangle2D r(1000, 10, 500 + (1 << 30), 20);
    auto cover = KRVTileCoords::coordsOverlappingWrappedRectangle2D(WrappedRectangle2D(r), 1);
    REQUIRE(cover);
    CHECK(Keys(*cover) == decltype(Keys(*cover)){{1, 0, 0}, {1, 1, 0}});
  }
  SUBCASE("a cover too large to hold is refused") {
    // The whole world at the deepest zoom: 2^60 tiles.
    const WrappedRectangle2D world(
        Rectangle2D(-kConversionHalf, -kConversionHalf + 1, kConversionHalf, kConversionHalf));
    CHECK_FALSE(KRVTileCoords::coordsOverlappingWrappedRectangle2D(world, 30));
    auto whole = KRVTileCoords::coordsOverlappingWrappedRectangle2D(world, 3);
    REQUIRE(whole);
    CHECK(whole->size() == 64);
  }
  SUBCASE("zooms without a cover") {
    const WrappedRectangle2D r(Rectangle2D(0, 0, 10, 10));
    CHECK_FALSE(KRVTileCoords::coordsOverlappingWrappedRectangle2D(r, 0));
    CHECK_FALSE(KRVTileCoords::coordsOverlappingWrappedRectangle2D(r, 31));
  }
  SUBCASE("cells beyond the poles") {
    const WrappedRectangle2D inside(Rectangle2D(0, 0, 10, 10));
    // Both corners' tiles start inside the world, so there is no result at all rather than an
    // empty list.
    CHECK_FALSE(KRVTileCoords::outOfBoundsCoordsOverlappingWrappedRectangle2D(inside, 3));
    const WrappedRectangle2D north(Rectangle2D(0, kConversionHalf - 10, 10, kConversionHalf + 10));
    auto cells = KRVTileCoords::outOfBoundsCoordsOverlappingWrappedRectangle2D(north, 3);
    REQUIRE(cells);
    // At zoom 3 tiles are 2^27 high; the part above the north edge is row -1 in column 4, and the
    // in-world part in row 0 is left out.
    CHECK(Keys(*cells) == decltype(Keys(*cells)){{3, 4, -1}});
    // Half a world beyond the south pole across the whole width: 2^21 cells at zoom 11.
    const WrappedRectangle2D far(
        Rectangle2D(-kConversionHalf, -2 * kConversionHalf, kConversionHalf - 1, 0));
    // The south corner lies outside the world, so this empty result is the refusal by cell count.
    CHECK_FALSE(KRVTileCoords::outOfBoundsCoordsOverlappingWrappedRectangle2D(far, 11));
  }
}

TEST_CASE("tile corners and local coordinates") {
  for (int32_t zoom : {0, 5, 18, 20}) {
    CAPTURE(zoom);
    const int32_t n = 1 << zoom;
    const KRVTileCoords tile(zoom, n / 3, n - 1);
    const int32_t edge = KRVx_kModel_WorldWidth >> zoom;
    CHECK(tile.bound2D().low() == tile.southwestCorner());
    CHECK(tile.bound2D().high() == tile.northeastCorner());
    CHECK(tile.center2D() == Point2D{tile.southwestX() + edge / 2, tile.southwestY() + edge / 2});
    const Point2D local{1234, 4000};
    const Point2D world = tile.convertLocalPoint2DToWorld(local);
    const Point3D world3 = tile.convertLocalPointToWorld({1234, 4000, 8});
    CHECK(world3.x == world.x);
    CHECK(world3.y == world.y);
    // Local units are scaled by 2^(18 - zoom), so the round trip is checked only to zoom 18; at
    // zoom 20, 1234 local units become 1234 >> 2 = 308 world units.
    if (zoom <= 18) {
      CHECK(tile.convertWorldPoint2DToLocal(world) == local);
      CHECK(tile.convertWorldPointToLocal(world3) == Point3D{1234, 4000, 8});
      CHECK(world.x == tile.southwestX() + (1234 << (18 - zoom)));
    } else {
      // Finer than the local grid: the way to the world divides and drops the low bits.
      CHECK(world.x == tile.southwestX() + (1234 >> (zoom - 18)));
    }
    // Local (4096, 4096) is the far corner of the tile: at zoom 5, 4096 << 13 = 2^25, the tile's
    // width.
    Point2D a = local, b = {0, 0}, c = {4096, 4096};
    tile.convertLocalToWorldPoint2D(&a, &b, &c);
    CHECK(a == world);
    CHECK(b == tile.southwestCorner());
    if (zoom <= 18) CHECK(c == tile.northeastCorner());
  }
}
