/*
 * Tests tile addressing against fixed world points and against XYZ numbering computed
 * independently from latitude and longitude. It covers origins, bounds and local-to-world round
 * trips, and lookups at the poles and the antimeridian, including far-south rows that need 64
 * bits. It also checks parent tiles, hashing and ordering with request parameters, and the text
 * forms and summaries.
 */
#include "model/tile_coords.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>

#include "model/test_printers.h"
#include "model/wrapped_rectangle_2d.h"

using krvcore::model::Point2D;
using krvcore::model::Point3D;
using krvcore::model::Rectangle2D;
using krvcore::model::TileCoords;
using krvcore::model::TileRequestParams;
using krvcore::model::WrappedRectangle2D;

namespace {

// The world coordinate of the north and east edges.
constexpr int32_t kHalf = 1 << 29;

// XYZ ("slippy map") tile numbering written independently from the standard formulas.
void StandardTile(double lat, double lng, int zoom, int* x, int* y) {
  const double n = std::pow(2.0, zoom);
  const double phi = lat * std::numbers::pi / 180;
  *x = static_cast<int>(std::floor((lng + 180.0) / 360.0 * n));
  *y = static_cast<int>(std::floor((1.0 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2.0 * n));
}

// Two entries, so StringValue reports "2 params"; different styles make different tiles.
TileRequestParams Params(const std::string& style) {
  auto d = std::make_shared<platform::Value::Dictionary>();
  d->emplace("style", style);
  d->emplace("scale", int64_t{2});
  return d;
}

}  // namespace

TEST_CASE("tile origins bounds and local coordinates") {
  const TileCoords root(0, 0, 0);
  // Zoom 0 maps one local unit to 2^18 world units, so 4096 local units span 2^30.
  CHECK(root.local_shift() == 18);
  CHECK(root.origin() == Point2D{-kHalf, -kHalf});
  CHECK(root.Bound2D() == Rectangle2D(-kHalf, -kHalf, kHalf, kHalf));
  // Zoom, x and y are all 0 and there are no parameters, so every term is 0.
  CHECK(root.hash() == 0);
  const TileCoords t(1, 1, 0);
  CHECK(t.origin() == Point2D{0, 0});
  // The north-east quarter at zoom 1: origin (0, 0), edge 2^29, so its center is 2^28 in.
  CHECK(t.Center2D() == Point2D{1 << 28, 1 << 28});
  SUBCASE("local points convert to world points and back") {
    const TileCoords deep(20, 5, 7);
    // Shift -2 means 4 local units make 1 world unit.
    CHECK(deep.local_shift() == -2);
    CHECK(deep.ConvertLocalPoint2DToWorld({4, 8}) == deep.origin() + Point2D{1, 2});
    for (const TileCoords& tile : {TileCoords(3, 2, 5), TileCoords(14, 9000, 3000)}) {
      const Point2D local{1234, 4095};
      CHECK(tile.ConvertWorldPoint2DToLocal(tile.ConvertLocalPoint2DToWorld(local)) == local);
      const Point3D local3{17, 4000, 3};
      CHECK(tile.ConvertWorldPointToLocal(tile.ConvertLocalPointToWorld(local3)) == local3);
      // Local 4096 is the tile's far corner, which the bound still contains.
      CHECK(tile.Bound2D().ContainsPoint(tile.ConvertLocalPoint2DToWorld({4096, 4096})));
    }
    Point2D a{0, 0}, b{4096, 0}, c{0, 4096};
    t.ConvertLocalPointsToWorld(&a, &b, &c);
    CHECK(a == t.origin());
    // At zoom 1 one local unit is 2^17 world units, so 4096 of them reach 2^29.
    CHECK(b == Point2D{1 << 29, 0});
    CHECK(c == Point2D{0, 1 << 29});
  }
  SUBCASE("zooms outside the pyramid stay defined") {
    // At zoom 40 the tile edge shifts down to 0.
    CHECK(TileCoords(40, 1, 1).Bound2D().width() == 0);
    // Zoom -3 gives shift 21, so local (1, 1) lands 2^21 from the origin on each axis.
    CHECK(TileCoords(-3, 0, 0).ConvertLocalPoint2DToWorld({1, 1}) ==
          TileCoords(-3, 0, 0).origin() + Point2D{1 << 21, 1 << 21});
    CHECK(TileCoords(60, 0, 0).ConvertWorldPoint2DToLocal({-1, 5}) == Point2D{0, 0});
  }
}

TEST_CASE("tile lookups from world points") {
  bool inside = false;
  // (0, 0) is the south-west corner of tile (1, 1), since rows count from the north.
  CHECK(TileCoords::CoordsContainingZoom(1, {0, 0}, &inside) == TileCoords(1, 1, 1));
  CHECK(inside);
  CHECK(TileCoords::CoordsContainingZoom(1, {0, kHalf}, &inside).y() == 0);
  CHECK(inside);
  // The south edge lies in no row, so the root tile comes back with inside false.
  CHECK(TileCoords::CoordsContainingZoom(1, {0, -kHalf}, &inside) == TileCoords(0, 0, 0));
  CHECK_FALSE(inside);
  CHECK(TileCoords::CoordsContainingZoom(31, {0, 0}, nullptr) == TileCoords(0, 0, 0));
  // The east edge gives column 8 at zoom 3, which wraps once to 0.
  CHECK(TileCoords::CoordsClosestToZoom(3, {kHalf, 0}).x() == 0);
  CHECK(TileCoords::CoordsClosestToZoom(3, {0, kHalf + 5}).y() == 0);
  CHECK(TileCoords::CoordsClosestToZoom(3, {0, -kHalf - 5}).y() == 7);
  CHECK(TileCoords::CoordsClosestToZoom(0, {5, 5}, Params("a")) == TileCoords(0, 0, 0));
  CHECK(TileCoords::CoordsClosestToZoom(2, {5, 5}, Params("a")).params() != nullptr);
  // Just north of the north edge is row -1, and the east edge is column 4 at zoom 2; neither is
  // wrapped.
  CHECK(TileCoords::UnboundedCoordsClosestToZoom(2, {0, kHalf + 5}).y() == -1);
  CHECK(TileCoords::UnboundedCoordsClosestToZoom(2, {kHalf, 0}).x() == 4);
  SUBCASE("rows far south of the world stay south") {
    // 2^29 - y no longer fits 32 bits there; the row must not wrap round to the north.
    const int32_t south = INT32_MIN;
    CHECK(TileCoords::CoordsClosestToZoom(3, {0, south}).y() == 7);
    CHECK(TileCoords::CoordsClosestToZoom(3, Point2D::MakeWithLatLong(-90, 0)).y() == 7);
    CHECK(TileCoords::CoordsClosestToZoom(30, {0, south + 1}).y() == (1 << 30) - 1);
    // (2^29 + 2^31) >> 27 = 4 + 16 = 20.
    CHECK(TileCoords::UnboundedCoordsClosestToZoom(3, {0, south}).y() == 20);
    // Zoom 30 shifts by 0, so 2^29 + 2^31 exceeds INT32_MAX and saturates.
    CHECK(TileCoords::UnboundedCoordsClosestToZoom(30, {0, south}).y() == INT32_MAX);
    // The far north stays within 32 bits as the negative row 2^29 - INT32_MAX.
    CHECK(TileCoords::UnboundedCoordsClosestToZoom(30, {0, INT32_MAX}).y() == kHalf - INT32_MAX);
  }
  SUBCASE("numbering agrees with the standard XYZ tiles") {
    for (double lat : {-84.0, -33.87, 0.5, 37.77, 51.5, 84.0}) {
      for (double lng : {-179.5, -122.42, -0.13, 0.0, 13.4, 151.2, 179.5}) {
        for (int zoom : {1, 5, 12, 17, 22}) {
          int x = 0, y = 0;
          StandardTile(lat, lng, zoom, &x, &y);
          const TileCoords t =
              TileCoords::CoordsContainingZoom(zoom, Point2D::MakeWithLatLong(lat, lng), &inside);
          CAPTURE(lat);
          CAPTURE(lng);
          CAPTURE(zoom);
          CHECK(inside);
          CHECK(t.x() == x);
          CHECK(t.y() == y);
        }
      }
    }
  }
}

TEST_CASE("parent tiles hashes and order") {
  // 13 >> 2 = 3 and 6 >> 2 = 1.
  CHECK(TileCoords(4, 13, 6).CoordsForParentZoom(2) == TileCoords(2, 3, 1));
  CHECK(TileCoords(1, 1, 1).CoordsForParentZoom(2) == TileCoords(1, 1, 1));
  CHECK(TileCoords(3, 1, 2).hash() == TileCoords(3, 1, 2).CalculateHash(0));
  CHECK(TileCoords(3, 1, 2).hash() == ((3ull * 31 + 1) * 31 + 2) * 31);
  SUBCASE("parameters take part in equality and hashing") {
    const TileCoords plain(5, 3, 4);
    const TileCoords styled = plain.CoordsWithRequestParams(Params("night"));
    CHECK(plain != styled);
    CHECK(styled == TileCoords(5, 3, 4, Params("night")));
    CHECK(styled.hash() == TileCoords(5, 3, 4, Params("night")).hash());
    CHECK(styled != TileCoords(5, 3, 4, Params("day")));
    // The parent keeps the same parameter pointer.
    CHECK(styled.CoordsForParentZoom(3).params() == styled.params());
    // A strict weak order even between tiles that differ only in their parameters.
    const TileCoords day(5, 3, 4, Params("day"));
    // Only the parameters differ, so the order falls to hash and then content, and exactly one
    // direction must hold.
    CHECK((styled < day) != (day < styled));
    CHECK_FALSE(styled < TileCoords(5, 3, 4, Params("night")));
    CHECK(plain < TileCoords(5, 3, 5));
    // The lower zoom sorts first whatever its x and y.
    CHECK(TileCoords(4, 9, 9) < plain);
  }
  CHECK(TileCoords(2, 1, 3, Params("x")).StringValue() == "[2,1,3 (2 params)]");
  CHECK(TileCoords::StringValueForCoords({TileCoords(1, 0, 0), TileCoords(1, 1, 0)}) ==
        "[[1,0,0 (0 params)], [1,1,0 (0 params)]]");
  CHECK(TileCoords::StringValueForCoords({}) == "[]");
}

TEST_CASE("tile summaries") {
  std::vector<TileCoords> few = {TileCoords(2, 1, 1), TileCoords(1, 0, 0), TileCoords(2, 1, 1)};
  // Three tiles are under the limit of 11, so the duplicate drops and zoom 1 sorts first.
  CHECK(TileCoords::SummaryForCoords(few) == "[[1,0,0 (0 params)], [2,1,1 (0 params)]]");
  std::vector<TileCoords> many;
  // y alternates with x (x = 3 gives 11, x = 4 gives 10), so the corners (3, 10) and (8, 11) are
  // not tiles in the list.
  for (int x = 3; x < 9; ++x) many.emplace_back(6, x, 10 + x % 2);
  for (int i = 0; i < 5; ++i) many.emplace_back(5, 4, 4);
  // Eleven tiles take the range form; zoom 5's five copies give equal corners and print once.
  CHECK(TileCoords::SummaryForCoords(many) ==
        "[[5,4,4 (0 params)], [6,3,10 (0 params)]-[6,8,11 (0 params)]]");
}
