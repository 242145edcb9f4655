// Vertex blobs of every encoding and resolution decode to world points; garbage never wraps.

#include "tiles/vertex_decoder.h"

#include <doctest/doctest.h>

#include "tiles/vector_tile_test_support.h"

using krvcore::model::Point2D;
using krvcore::model::Point3D;
using krvcore::model::VertexDecoder;
namespace vertex_decoder_cases {

using namespace vector_tile_test;

namespace {

// Decodes through the counted path, one NextWorldPoint2D at a time, and reports the decoder's drop
// count when asked.
std::vector<Point2D> Decode(const platform::Data& blob, const KRVWireContext& context,
                            size_t* dropped = nullptr) {
  VertexDecoder decoder(blob.bytes(), blob.size(), krvcore::model::kVertexType2D, context);
  std::vector<Point2D> points;
  Point2D p;
  while (decoder.NextWorldPoint2D(&p)) points.push_back(p);
  if (dropped) *dropped = decoder.dropped_count();
  return points;
}

}  // namespace

TEST_CASE("Local vertices become world points by resolution and zoom") {
  struct Case {
    const char* name;
    int32_t zoom;
    int32_t encoding;
    int32_t resolution;
    platform::Data blob;
    std::vector<Local> expectedOffsets;  // from the tile's north-west corner, y southward
  };
  // Resolution 2 has shift 2, so (1, 1) becomes (4, 4); fixed16 reads five values as two whole
  // vertices; deltas give 10, then 10 + 5. At zoom 21, resolution 6 has shift -3, and the expected
  // offsets match a total right shift of 6: x 63 gives 0 and 64 gives 1, while y becomes the edge
  // 32768 minus 63, shifted to 511, one unit below a north edge 512 units up.
  const Case cases[] = {
      {"resolution 1 at zoom 18 is one unit per local unit",
       18,
       1,
       1,
       VarIntPoints({{3, 5}}),
       {{3, 5}}},
      {"resolution 2 at zoom 18 shifts by 2", 18, 1, 2, VarIntPoints({{1, 1}}), {{4, 4}}},
      {"fixed16 ignores a trailing half vertex",
       18,
       2,
       1,
       Fixed16Blob({1, 2, 3, 4, 9}),
       {{1, 2}, {3, 4}}},
      {"deltas accumulate from zero",
       18,
       3,
       1,
       VarIntPoints({{10, 0}, {5, 5}}),
       {{10, 0}, {15, 5}}},
      {"resolution 6 at zoom 21 drops the low bits",
       21,
       1,
       6,
       VarIntPoints({{63, 63}, {64, 0}}),
       {{0, 1}, {1, 0}}},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    auto coords = Coords(c.zoom, 100, 200);
    const auto points = Decode(c.blob, Context(coords, c.encoding, c.resolution));
    REQUIRE(points.size() == c.expectedOffsets.size());
    // Offsets are measured from these corners because the decoder flips y against the tile edge,
    // so local y grows southward from the north edge.
    const Point2D ne = coords->northeastCorner();
    const Point2D sw = coords->southwestCorner();
    for (size_t i = 0; i < points.size(); ++i) {
      CHECK(points[i].x == sw.x + c.expectedOffsets[i].first);
      CHECK(points[i].y == ne.y - c.expectedOffsets[i].second);
    }
  }
}

TEST_CASE("Vertex counts follow the encoding") {
  // Zigzag turns the values into 2, 400, 5, 140000 and 10, which take 1, 2, 1, 3 and 1 bytes:
  // eight bytes ending five varints, two 2D vertices, or one 3D vertex with two varints left over.
  const auto blob = VarIntBlob({1, 200, -3, 70000, 5});
  CHECK(VertexDecoder::CountVarInts(blob.bytes(), blob.size()) == 5);
  CHECK(VertexDecoder::FindVertexCount(blob.bytes(), blob.size(), krvcore::model::kVertexType2D,
                                       1) == 2);
  CHECK(VertexDecoder::FindVertexCount(blob.bytes(), blob.size(), krvcore::model::kVertexType3D,
                                       3) == 1);
  // Fixed16 counts use only the length: 10 / (2 * 2) and 12 / (2 * 3) both give 2.
  CHECK(VertexDecoder::FindVertexCount(blob.bytes(), 10, krvcore::model::kVertexType2D, 2) == 2);
  CHECK(VertexDecoder::FindVertexCount(blob.bytes(), 12, krvcore::model::kVertexType3D, 2) == 2);
  // An encoding with no case counts nothing.
  CHECK(VertexDecoder::FindVertexCount(blob.bytes(), blob.size(), krvcore::model::kVertexType2D,
                                       0) == 0);
  CHECK(VertexDecoder::ResolutionShift(4) == -1);
  CHECK(VertexDecoder::ResolutionShift(0) == 0);
}

TEST_CASE("Varints are counted across long blobs") {
  // Long enough that the count runs over several blocks: every byte ending a varint (600 of one
  // byte), and one varint ending in every third byte.
  const std::vector<uint8_t> ends(600, 0x01);
  CHECK(VertexDecoder::CountVarInts(ends.data(), ends.size()) == 600);
  std::vector<uint8_t> mixed(1000, 0x81);
  // A 0x01 every third byte from index 2 ends 333 varints, with 0x81 bytes continuing them; 600
  // bytes span blocks of 255, 255 and 90, so each one-byte block sum stays in range.
  for (size_t i = 2; i < mixed.size(); i += 3) mixed[i] = 0x01;
  CHECK(VertexDecoder::CountVarInts(mixed.data(), mixed.size()) == 333);
}

TEST_CASE("Vertices that would leave the world are dropped, not wrapped") {
  SUBCASE("a large local value at zoom 0 shifted by 20") {
    size_t dropped = 0;
    // Resolution 2 at zoom 0 shifts by 20: 32767 local units are 2^35 world units, far outside.
    const auto points =
        Decode(Fixed16Blob({32767, 0, 1, 1}), Context(Coords(0, 0, 0), 2, 2), &dropped);
    // The first vertex lands 2^35 past the corner, outside plus or minus 2^30, and is dropped
    // instead of wrapping into 32 bits; (1, 1) lands 2^20 east of a corner at -2^29.
    CHECK(dropped == 1);
    REQUIRE(points.size() == 1);
    CHECK(points[0].x == -(1 << 29) + (1 << 20));
  }
  SUBCASE("running delta sums far beyond 32 bits") {
    size_t dropped = 0;
    const int32_t big = 2000000000;
    // Each delta decodes as 2e9, whose zigzag 4e9 still fits the low 32 bits, so the sums 2e9, 4e9
    // and 6e9 all pass 2^30 and every vertex is dropped.
    const auto points = Decode(VarIntPoints({{big, 0}, {big, 0}, {big, 0}}),
                               Context(Coords(18, 0, 0), 3, 1), &dropped);
    CHECK(points.empty());
    CHECK(dropped == 3);
  }
  SUBCASE("a varint longer than ten bytes ends the blob") {
    size_t dropped = 0;
    std::vector<uint8_t> bytes = {0x02};
    // Thirteen bytes end two varints, so one vertex is counted; x reads 1, but y runs past ten
    // 0xFF bytes, so the read fails and that counted vertex is dropped.
    bytes.insert(bytes.end(), 11, 0xFF);
    bytes.push_back(0x00);
    const auto points =
        Decode(platform::Data(std::move(bytes)), Context(Coords(18, 0, 0)), &dropped);
    CHECK(points.empty());
    CHECK(dropped == 1);
  }
}

TEST_CASE("Three-dimensional vertices keep z unflipped and scaled") {
  auto coords = Coords(17, 0, 0);  // scale shift 1
  const KRVWireContext context = Context(coords, 1, 1);
  // At shift 1, x 2 becomes 4, y 4 becomes 8 measured down from the north edge, and z 6 becomes 12
  // without a flip.
  const auto blob = VarIntBlob({2, 4, 6});
  const auto points =
      krvcore::model::MakePoint3DVectorFromVertexData(blob.bytes(), blob.size(), context);
  REQUIRE(points.size() == 1);
  CHECK(points[0].x == coords->southwestX() + 4);
  CHECK(points[0].y == coords->northeastCorner().y - 8);
  CHECK(points[0].z == 12);
}

TEST_CASE("World-based blobs hold latitude and longitude in 10^-7 degrees") {
  // The expected point shows that this context takes the lat/lng path, eight bytes per vertex.
  const KRVWireContext context(2, nullptr);
  std::vector<uint8_t> bytes;
  for (int32_t v : {100000000, -200000000}) {  // 10 degrees north, 20 degrees west
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  bytes.push_back(0xFF);  // a partial vertex is ignored
  const auto points =
      krvcore::model::MakePoint2DVectorFromVertexData(bytes.data(), bytes.size(), context);
  REQUIRE(points.size() == 1);
  CHECK(points[0] == Point2D::MakeWithLatLong(10.0, -20.0));
  // Four bytes are less than one eight-byte vertex, so the first-vertex helper falls back to the
  // default point.
  CHECK(krvcore::model::MakePoint2DFromUWFData(bytes.data(), 4, context) == Point2D{});
}

TEST_CASE("Decoding in one pass gives the points and drops of the counted decoding") {
  // A blob of leading bytes, a run of 0xFF continuation bytes and trailing bytes, for unfinished
  // and over-long varints.
  auto bytesOf = [](std::vector<uint8_t> head, int ff, std::vector<uint8_t> tail) {
    head.insert(head.end(), static_cast<size_t>(ff), 0xFF);
    head.insert(head.end(), tail.begin(), tail.end());
    return platform::Data(std::move(head));
  };
  struct Case {
    const char* name;
    int32_t encoding;
    int32_t zoom;
    platform::Data blob;
  };
  const int32_t big = 2000000000;
  // The cases cover each way a read can stop or skip: a leftover varint, a clamped delta sum
  // between good vertices, an unfinished varint at the end, an over-long varint with or without
  // data after it, a vertex leaving the world, and no encoding.
  const Case cases[] = {
      {"plain varints", 1, 18, VarIntPoints({{3, 5}, {4000, 70000}, {-2, 9}})},
      {"an odd varint left over", 1, 18, VarIntBlob({1, 2, 3, 4, 5})},
      {"deltas with a vertex out of range between", 3, 18,
       VarIntPoints({{10, 10}, {big, 0}, {-big, 0}, {5, 5}})},
      {"a trailing unfinished varint", 3, 18, bytesOf({0x02, 0x04, 0x06}, 3, {})},
      {"a too-long varint, more vertices after it", 1, 18,
       bytesOf({0x02, 0x04, 0x06}, 11, {0x00, 0x02, 0x04, 0x06, 0x08, 0x0A})},
      {"a too-long varint as the first value", 3, 18, bytesOf({}, 12, {0x00, 0x02, 0x04})},
      {"fixed16 with a vertex leaving the world at zoom 0", 2, 0,
       Fixed16Blob({1, 2, 32767, 0, 3, 4, 5})},
      {"no encoding", 0, 18, VarIntBlob({1, 2})},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    for (auto type : {krvcore::model::kVertexType2D, krvcore::model::kVertexType3D}) {
      // Zoom 0 pairs with resolution 2, so the fixed16 case reaches a shift of 20 that drops its
      // out-of-world vertex; both decoders get the same bytes and context.
      const KRVWireContext context = Context(Coords(c.zoom, 0, 0), c.encoding, c.zoom ? 1 : 2);
      VertexDecoder counted(c.blob.bytes(), c.blob.size(), type, context);
      VertexDecoder onePass(c.blob.bytes(), c.blob.size(), type, context);
      if (type == krvcore::model::kVertexType2D) {
        // The one-pass output starts with a sentinel point, which shows that appending keeps
        // existing contents and that the return value counts only new points.
        std::vector<Point2D> expected, actual{{7, 7}};
        Point2D p;
        while (counted.NextWorldPoint2D(&p)) expected.push_back(p);
        CHECK(onePass.AppendWorldPoints2D(&actual) == expected.size());
        expected.insert(expected.begin(), Point2D{7, 7});
        CHECK(actual == expected);
      } else {
        std::vector<Point3D> expected, actual;
        Point3D p;
        while (counted.NextWorldPoint3D(&p)) expected.push_back(p);
        CHECK(onePass.AppendWorldPoints3D(&actual) == expected.size());
        REQUIRE(actual.size() == expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
          CHECK((actual[i].x == expected[i].x && actual[i].y == expected[i].y &&
                 actual[i].z == expected[i].z));
        }
      }
      // Drops and vertex counts must agree as well, including the whole vertices counted past a
      // failed read.
      CHECK(onePass.dropped_count() == counted.dropped_count());
      CHECK(onePass.vertex_count() == counted.vertex_count());
    }
  }
}

}  // namespace vertex_decoder_cases
