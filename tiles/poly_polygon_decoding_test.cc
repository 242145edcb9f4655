// Poly-polygons become sound triangle meshes and stroke edges, or nothing at all.

#include "tiles/poly_polygon_decoding.h"

#include <doctest/doctest.h>

#include <cmath>
#include <numbers>

#include "proto/pb_mutable_array.h"
#include "tiles/vector_tile_test_support.h"

namespace poly_polygon_decoding_cases {

using namespace krvcore::model;
using namespace vector_tile_test;

namespace {

using Indices = std::vector<int>;

// Appends the values in the order given, to fill index and break arrays in the cases below.
void AddAll(KRVx_PBMutableArray& array, std::initializer_list<int32_t> values) {
  for (int32_t v : values) array.addInt32(v);
}

// A square ring of four loop vertices.
std::shared_ptr<KRVx_TVBCPolyPolygon> Square() {
  // A 10 by 10 square of four loop vertices, so twice its area is 200, the figure the mesh cases
  // check against.
  auto polygon = KRVx_TVBCPolyPolygon::message();
  polygon->setLoopData(VarIntPoints({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  return polygon;
}

// Sums the absolute cross product of each triangle, so winding does not matter. Trailing indices
// short of a triangle are skipped by t + 2 < size. Doubling keeps the results whole, so ==
// compares exactly.
double TwiceArea(const IndexedTriangleList2D& list) {
  double sum = 0;
  const auto& v = list.vertices();
  const auto& i = list.indices();
  for (size_t t = 0; t + 2 < i.size(); t += 3) {
    const Point2D a = v[i[t]], b = v[i[t + 1]], c = v[i[t + 2]];
    sum += std::abs(static_cast<double>(b.x - a.x) * (c.y - a.y) -
                    static_cast<double>(c.x - a.x) * (b.y - a.y));
  }
  return sum;
}

}  // namespace

// Reversed fan, n = 5, start 2: the rim runs on from the start with wraparound, giving (2,3,4),
// (2,4,0), (2,0,1). Reversal swaps the last two of each triangle.
TEST_CASE("Index generators") {
  Indices fan;
  GenerateTriangleFanIndices(5, true, 2, &fan);
  CHECK(fan == Indices{2, 4, 3, 2, 0, 4, 2, 1, 0});
  Indices forward;
  GenerateTriangleFanIndices(4, false, 0, &forward);
  CHECK(forward == Indices{0, 1, 2, 0, 2, 3});
  // A start equal to the vertex count names no vertex of the fan.
  Indices atEnd;
  // Start 4 is outside [0, 4), so it counts as 0 and matches the forward fan.
  GenerateTriangleFanIndices(4, false, 4, &atEnd);
  CHECK(atEnd == forward);
  Indices ranged;
  // A ranged fan pivots on begin and excludes end: [2, 6) gives (2,3,4) and (2,4,5).
  GenerateTriangleFanIndicesInRange(2, 6, &ranged);
  CHECK(ranged == Indices{2, 3, 4, 2, 4, 5});
  Indices strip;
  // The strip's second triangle swaps its first two vertices, (3,2,4), so both triangles keep the
  // same winding.
  GenerateTriangleStripIndicesInRange(1, 5, &strip);
  CHECK(strip == Indices{1, 2, 3, 3, 2, 4});
  // Fewer than three vertices make no triangle, so none of these calls appends anything.
  Indices none;
  GenerateTriangleFanIndicesInRange(0, 2, &none);
  GenerateTriangleStripIndicesInRange(3, 5, &none);
  GenerateTriangleFanIndices(2, true, 0, &none);
  CHECK(none.empty());
}

TEST_CASE("Loops, fans and strips make one mesh whose area is the polygon's") {
  const KRVWireContext context = Context(Coords(18, 0, 0));
  SUBCASE("indices as sent") {
    auto polygon = Square();
    // Two triangles sent explicitly over the four loop vertices.
    AddAll(*polygon->triangleIndexArray(), {0, 1, 2, 0, 2, 3});
    auto list = MakeIndexedTriangleList2DFromPolyPolygon(*polygon, context);
    REQUIRE(list);
    CHECK(TwiceArea(*list) == 200);
  }
  SUBCASE("a ring tessellated on the device") {
    auto polygon = Square();
    // The whole loop is tessellated on the device from vertex 0; a quad yields two triangles, so
    // six indices.
    polygon->setClientSideTessellateStartIndex(0);
    auto list = MakeIndexedTriangleList2DFromPolyPolygon(*polygon, context);
    REQUIRE(list);
    CHECK(list->indices().size() == 6);
    CHECK(TwiceArea(*list) == 200);
  }
  SUBCASE("the loop as one fan") {
    auto polygon = Square();
    polygon->setTriangleFanStartIndex(1);
    auto list = MakeIndexedTriangleList2DFromPolyPolygon(*polygon, context);
    REQUIRE(list);
    CHECK(TwiceArea(*list) == 200);
  }
  SUBCASE("a loop fan still takes the fans of the fan vertices, not the indices sent") {
    auto polygon = Square();
    polygon->setTriangleFanStartIndex(0);
    // Index 99 is far outside the vertices, yet the list is still accepted: with a fan start set,
    // the indices sent are not read. The fan vertices add one triangle whose twice-area is 16.
    polygon->triangleIndexArray()->addInt32(99);
    polygon->setTriangleFanVertices(VarIntPoints({{0, 0}, {4, 0}, {4, 4}}));
    auto list = MakeIndexedTriangleList2DFromPolyPolygon(*polygon, context);
    REQUIRE(list);
    CHECK(TwiceArea(*list) == 200 + 16);
  }
  SUBCASE("fan and strip vertices after the loop") {
    auto polygon = Square();
    AddAll(*polygon->triangleIndexArray(), {0, 1, 2});
    // Four fan vertices form a 4 by 4 square, twice-area 32. The vertex count is 4 loop + 4 fan +
    // 5 strip = 13.
    polygon->setTriangleFanVertices(VarIntPoints({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    polygon->setTriangleStripVertices(VarIntPoints({{0, 0}, {2, 0}, {0, 2}, {2, 2}, {0, 4}}));
    AddAll(*polygon->triangleStripBreaksArray(), {4});
    auto list = MakeIndexedTriangleList2DFromPolyPolygon(*polygon, context);
    REQUIRE(list);
    CHECK(list->vertices().size() == 13);
    // Loop triangle 100, fan 32, strip [0, 4) 8 and the one-vertex strip nothing.
    CHECK(TwiceArea(*list) == 100 + 32 + 8);
  }
}

TEST_CASE("A ring whose edges cross without end is dropped, not tessellated") {
  const KRVWireContext context = Context(Coords(18, 0, 0));
  // 2,000 points of a circle joined every 999th: about two million crossings in a few kilobytes.
  const int n = 2000;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < n; ++i) {
    // Because 999 and 2000 share no factor, (i * 999) % n visits every point once. Each step jumps
    // almost half the circle, so nearly every edge crosses many others.
    const double a = 2 * std::numbers::pi * ((i * 999) % n) / n;
    // Centre 2048 and radius 2000 keep every coordinate between 48 and 4048.
    AppendZigZag(static_cast<int32_t>(std::lround(2048 + 2000 * std::cos(a))), &bytes);
    AppendZigZag(static_cast<int32_t>(std::lround(2048 + 2000 * std::sin(a))), &bytes);
  }
  auto polygon = KRVx_TVBCPolyPolygon::message();
  polygon->setLoopData(platform::Data(std::move(bytes)));
  polygon->setClientSideTessellateStartIndex(0);
  CHECK_FALSE(MakeIndexedTriangleList2DFromPolyPolygon(*polygon, context));
}

TEST_CASE("A poly-polygon that points outside its vertices yields nothing") {
  const KRVWireContext context = Context(Coords(18, 0, 0));
  struct Case {
    const char* name;
    void (*spoil)(KRVx_TVBCPolyPolygon&);
  };
  // Each case spoils one field of a fresh square; the whole feature must then come back empty.
  const Case cases[] = {
      {"index past the vertices",
       [](auto& p) {
         // Index 4 equals the loop's vertex count, one past the last vertex.
         AddAll(*p.triangleIndexArray(), {0, 1, 4});
       }},
      {"negative index",
       [](auto& p) {
         AddAll(*p.triangleIndexArray(), {0, -1, 2});
       }},
      {"index count not a multiple of three",
       [](auto& p) {
         AddAll(*p.triangleIndexArray(), {0, 1, 2, 3});
       }},
      {"tessellation start past the loop", [](auto& p) { p.setClientSideTessellateStartIndex(5); }},
      {"negative tessellation start", [](auto& p) { p.setClientSideTessellateStartIndex(-2); }},
      {"loop break past the loop",
       [](auto& p) {
         // Break 9 exceeds the 4 loop vertices. A break equal to the count would still be within
         // the inclusive limit.
         AddAll(*p.loopBreakArray(), {2, 9});
       }},
      {"loop breaks out of order",
       [](auto& p) {
         AddAll(*p.loopBreakArray(), {3, 1});
       }},
      {"fan break past the fan vertices",
       [](auto& p) {
         p.setTriangleFanVertices(VarIntPoints({{0, 0}, {1, 0}, {1, 1}}));
         // Break 7 lies beyond the 3 fan vertices.
         AddAll(*p.triangleFanBreaksArray(), {7});
       }},
      {"negative strip break",
       [](auto& p) {
         p.setTriangleStripVertices(VarIntPoints({{0, 0}, {1, 0}, {1, 1}}));
         AddAll(*p.triangleStripBreaksArray(), {-1});
       }},
      {"a vertex outside the world",
       [](auto& p) {
         // This x decodes outside the world at this tile's context, so the whole polygon is
         // refused.
         p.setTriangleFanVertices(VarIntPoints({{0, 0}, {2000000000, 0}, {1, 1}}));
       }},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    auto polygon = Square();
    c.spoil(*polygon);
    CHECK_FALSE(MakeIndexedTriangleList2DFromPolyPolygon(*polygon, context));
  }
}

TEST_CASE("Stroke edges follow rings, loop breaks and unstroked edges") {
  // The lists have vertices but no indices: edges depend only on the vertex count, the breaks and
  // the unstroked edges.
  auto list = [](int n) {
    std::vector<Point2D> vertices(static_cast<size_t>(n));
    return IndexedTriangleList2D(std::move(vertices), {});
  };
  using Edges = std::vector<uint16_t>;
  // One ring of four; the last edge closes it from 3 back to 0.
  CHECK(*MakeIndexedTriangleList2DEdgeIndices(list(4), {}, {}) == Edges{0, 1, 1, 2, 2, 3, 3, 0});
  // Unstroked edge 3 is the edge leaving vertex 3, the closing 3 to 0.
  CHECK(*MakeIndexedTriangleList2DEdgeIndices(list(4), {}, {3}) == Edges{0, 1, 1, 2, 2, 3});
  // Break 3 splits the vertices into rings [0, 3) and [3, 6), and each ring closes on its own
  // first vertex.
  CHECK(*MakeIndexedTriangleList2DEdgeIndices(list(6), {3}, {}) ==
        Edges{0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3});
  // Unstroked 0 drops edge 0 to 1, and unstroked 5 drops the closing edge 5 to 3 of the second
  // ring.
  CHECK(*MakeIndexedTriangleList2DEdgeIndices(list(6), {3}, {0, 5}) ==
        Edges{1, 2, 2, 0, 3, 4, 4, 5});
  // Break 5 lies past the 4 vertices, and breaks 4 then 2 descend; both give nothing.
  CHECK_FALSE(MakeIndexedTriangleList2DEdgeIndices(list(4), {5}, {}));
  CHECK_FALSE(MakeIndexedTriangleList2DEdgeIndices(list(6), {4, 2}, {}));
  // Indices above 65535 cannot be written in 16 bits: no edges rather than wrong ones.
  CHECK(MakeIndexedTriangleList2DEdgeIndices(list(65537), {}, {})->empty());
  // 65536 vertices is the most that fits: the closing edge runs from 65535 back to 0, as the last
  // two entries.
  const auto largest = MakeIndexedTriangleList2DEdgeIndices(list(65536), {}, {});
  REQUIRE(largest->size() == 2 * 65536);
  CHECK(largest->back() == 0);
  CHECK((*largest)[largest->size() - 2] == 65535);
}

TEST_CASE("Full coverage is two triangles over the tile") {
  auto coords = Coords(3, 2, 5);
  const auto list = MakeIndexedTriangleList2DWithFullTileCoverage(*coords);
  const Point2D sw = coords->southwestCorner(), ne = coords->northeastCorner();
  // The corners come in the order north-west, south-west, south-east, north-east.
  CHECK(list.vertices() == std::vector<Point2D>{{sw.x, ne.y}, sw, {ne.x, sw.y}, ne});
  // The indices form triangles (NW, SE, SW) and (NW, NE, SE), covering the tile once.
  CHECK(list.indices() == Indices{0, 2, 1, 0, 3, 2});
}

}  // namespace poly_polygon_decoding_cases
