/*
 * Exercises the map decoders against blobs built by the test support header: header parsing in
 * both framings, lazy decoding, and neutral answers for malformed, uninflatable and oversized
 * input. It also covers the base map's invalidity, the direction-to-cell arithmetic, and the
 * panorama map's identifiers and points. Each map is built from a freshly deflated blob and
 * queried only through its public accessors, so the tests also check that the first query triggers
 * decoding.
 */
#include "panoramas/kerbline_data_map.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "panoramas/kerbline_angles.h"
#include "panoramas/kerbline_depth_map.h"
#include "panoramas/kerbline_map_test_support.h"
#include "panoramas/kerbline_pano_map.h"

using kerbline_test::Blob;
using kerbline_test::Framing;
using kerbline_test::MapBlob;
using krvcore::math::Vector2f;
using krvcore::math::Vector4f;

namespace {

using krvcore::kerbline::kKerblinePi;
using krvcore::kerbline::kKerblineTwoPi;

// A 4 x 2 depth map: row 0 names planes 0 1 2 3, row 1 names 3 2 1 0; plane i = (i, 10i, 100i, 1).
MapBlob DepthBlob() {
  MapBlob blob;
  blob.numberOfItems = 4;
  blob.width = 4;
  blob.height = 2;
  blob.cells = {0, 1, 2, 3, 3, 2, 1, 0};
  for (int i = 0; i < 4; ++i) {
    for (float v : {float(i), 10.0f * i, 100.0f * i, 1.0f}) blob.AddFloat(v);
  }
  return blob;
}

// Twenty-one copies of one letter plus the item's digit make 22 bytes, the stored identifier
// length, for items below 10.
std::string PanoID(int item) { return std::string(21, 'a' + item) + std::to_string(item); }

// A 4 x 1 panorama map over items 0..n-1; cell x names item x; item i has point (i, -i).
MapBlob PanoBlob(int n) {
  MapBlob blob;
  blob.numberOfItems = n;
  blob.width = 4;
  blob.height = 1;
  blob.cells = {0, 1, 2, 3};
  // All identifiers come before all points, matching the reader's order; item 0 has neither.
  for (int i = 1; i < n; ++i) blob.AddText(PanoID(i));
  for (int i = 1; i < n; ++i) {
    blob.AddFloat(float(i));
    blob.AddFloat(-float(i));
  }
  return blob;
}

}  // namespace

TEST_CASE("a depth map decodes its header, cells and planes in either framing") {
  for (Framing framing : {Framing::kZlib, Framing::kGzip}) {
    CAPTURE(int(framing));
    MapBlob blob = DepthBlob();
    SUBCASE("data offset 8") {}
    SUBCASE("a data offset of 12 skips four bytes") { blob.dataOffset = 12; }
    // With offset 12, four filler bytes sit between header and cells, and decoding must skip them.
    KRVKerblineDepthMap map(Blob(blob, framing));
    // Nothing is decoded until the first query.
    CHECK(map.width() == 0);
    CHECK_FALSE(map.isUnpacked());
    // Cell (1, 0) names item 1, whose plane is (1, 10, 100, 1).
    CHECK(map.planeEquationAtX(1, 0) == Vector4f{1, 10, 100, 1});
    CHECK(map.isValid());
    CHECK(map.width() == 4);
    CHECK(map.height() == 2);
    // Cell (0, 1) is byte 4 of the grid, item 3.
    CHECK(map.planeEquationAtX(0, 1) == Vector4f{3, 30, 300, 1});
    // Cell (2, 1) is byte 6, item 1.
    CHECK(map.indexAtX(2, 1) == 1);
    CHECK(map.indexAtX(1, 0) == 1);
    // Cells outside the grid answer the item of cell (0, 0).
    CHECK(map.indexAtX(4, 0) == 0);
    CHECK(map.indexAtX(-1, 1) == 0);
    CHECK(map.indexAtX(0, 2) == 0);
  }
}

TEST_CASE("malformed maps answer neutral values") {
  MapBlob blob = DepthBlob();
  bool reportsReadFailure = false;
  // A header size or offset below 8 is rejected before any short read, so no failure text is
  // recorded.
  SUBCASE("header size 7") { blob.headerSize = 7; }
  SUBCASE("data offset 7") { blob.dataOffset = 7; }
  SUBCASE("fewer plane bytes than 16 N") {
    // Dropping one byte cuts the last float of plane 3 short.
    blob.itemData.resize(blob.itemData.size() - 1);
    reportsReadFailure = true;
  }
  SUBCASE("fewer cells than W x H") {
    blob.itemData.clear();
    // Five cells for a 4 × 2 grid run out while the cells are being read.
    blob.cells.resize(5);
    reportsReadFailure = true;
  }
  KRVKerblineDepthMap map(Blob(blob));
  int x = -1, y = -1;
  CHECK_FALSE(map.getIndicesForYaw(0, 0, &x, &y));
  CHECK(map.isUnpacked());
  CHECK_FALSE(map.isValid());
  CHECK(map.indexAtX(1, 0) == 0);
  CHECK(map.planeEquationAtX(1, 0) == Vector4f{});
  if (reportsReadFailure) {
    REQUIRE(map.readFailure());
    CHECK(*map.readFailure() ==
          "Read beyond end of KRVKerblineDepthMap data: DataInputProviderNotEnoughDataException.");
  } else {
    CHECK_FALSE(map.readFailure());
  }
}

TEST_CASE("a blob that does not inflate stays invalid without inflating again") {
  // Bytes that do not inflate.
  const std::vector<uint8_t> garbage = {0x78, 0x9c, 0xff, 0xff, 0x00, 0x01};
  KRVKerblineDepthMap map{platform::Data(garbage.data(), garbage.size())};
  CHECK(map.planeEquationAtX(0, 0) == Vector4f{});
  // The failure is remembered: the blob is decoded once, invalid.
  CHECK(map.isUnpacked());
  // A second query answers the stored result; the failure text stays empty because inflation, not
  // reading, failed.
  CHECK_FALSE(map.ensureUnpackedAndValid());
  CHECK_FALSE(map.readFailure());
}

TEST_CASE("a blob inflating beyond the map cap is invalid") {
  MapBlob blob = kerbline_test::UniformDepthBlob(4, 2, 0, 0, 1, 1);
  // The item data alone pushes the inflated size one byte past the cap.
  blob.itemData.resize(kKRVKerblineMapMaxInflatedBytes + 1, 0);
  KRVKerblineDepthMap map(Blob(blob));
  CHECK_FALSE(map.ensureUnpackedAndValid());
  CHECK(map.isUnpacked());
}

TEST_CASE("a plain data map is never valid") {
  // The base reader reports invalid, so even a well-formed depth blob fails here.
  KRVKerblineDataMap map(Blob(DepthBlob()));
  CHECK_FALSE(map.ensureUnpackedAndValid());
  CHECK(map.indexAtX(1, 0) == 0);
}

TEST_CASE("directions map to grid cells") {
  MapBlob blob = DepthBlob();
  // A 10 × 5 grid makes each expected cell a simple fraction of the width and height.
  blob.width = 10;
  blob.height = 5;
  blob.cells.assign(50, 0);
  KRVKerblineDepthMap map(Blob(blob));
  struct Case {
    float yaw, pitch;
    int x, y;
  };
  // Yaw 2π wraps to 0. Three turns plus 1 radian leaves 1, giving x = 1. Minus seven turns plus
  // 0.2 leaves 0.2, under a tenth of a turn, so x = 0. Pitches beyond ±π/2 clamp to the first or
  // last row.
  const Case cases[] = {
      {-kKerblinePi / 2, 0, static_cast<int>(0.75f * 10), 5 / 2},
      {kKerblineTwoPi, -kKerblinePi / 2, 0, 4},
      {0, kKerblinePi / 2, 0, 0},
      {0, 3.0f, 0, 0},   // above straight up
      {0, -3.0f, 0, 4},  // below straight down
      {kKerblinePi, 0.1f, 5, 2},
      {3 * kKerblineTwoPi + 1.0f, 0, static_cast<int>(1.0f / kKerblineTwoPi * 10), 2},
      {-7 * kKerblineTwoPi + 0.2f, 0, 0, 2},
  };
  for (const Case& c : cases) {
    CAPTURE(c.yaw);
    CAPTURE(c.pitch);
    int x = -1, y = -1;
    REQUIRE(map.getIndicesForYaw(c.yaw, c.pitch, &x, &y));
    CHECK(x == c.x);
    CHECK(y == c.y);
  }
  SUBCASE("angles that are not finite have no cell") {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The outputs start at 7 to show that a rejected angle leaves them untouched.
    int x = 7, y = 7;
    for (auto [yaw, pitch] : {std::pair{nan, 0.0f}, {inf, 0.0f}, {-inf, 0.0f}, {0.0f, nan}}) {
      CHECK_FALSE(map.getIndicesForYaw(yaw, pitch, &x, &y));
    }
    CHECK(x == 7);
    CHECK(y == 7);
  }
}

TEST_CASE("a panorama map answers identifiers and points of its items") {
  for (Framing framing : {Framing::kZlib, Framing::kGzip}) {
    CAPTURE(int(framing));
    KRVKerblinePanoMap map(Blob(PanoBlob(4), framing));
    // Cell 0 names item 0, whose empty identifier counts as no panorama.
    CHECK_FALSE(map.panoIDAtX(0, 0));
    CHECK(map.panoIDAtX(2, 0) == PanoID(2));
    CHECK(map.panoPointAtX(3, 0) == Vector2f{3, -3});
    CHECK(map.panoPointAtX(0, 0) == Vector2f{});
    CHECK(map.panoPointForPanoID(PanoID(3)) == Vector2f{3, -3});
    // The empty identifier matches item 0 and answers its zero point.
    CHECK(map.panoPointForPanoID("") == Vector2f{});
    CHECK(map.panoPointForPanoID("unknown") == Vector2f{});
    // Item 0's empty identifier plus the three read from the blob.
    CHECK(map.panoIDs().size() == 4);
  }
  SUBCASE("one item stores nothing and names nobody") {
    // With one item only the reserved item 0 exists, so cells 1 to 3 name items beyond the tables.
    KRVKerblinePanoMap map(Blob(PanoBlob(1)));
    REQUIRE(map.ensureUnpackedAndValid());
    for (int x = 0; x < 4; ++x) {
      CHECK_FALSE(map.panoIDAtX(x, 0));
      CHECK(map.panoPointAtX(x, 0) == Vector2f{});
    }
  }
  SUBCASE("no items keeps item 0") {
    // Zero items still leaves item 0's empty identifier and zero point, because the point count is
    // clamped at zero.
    KRVKerblinePanoMap map(Blob(PanoBlob(0)));
    REQUIRE(map.ensureUnpackedAndValid());
    CHECK(map.panoIDs() == std::vector<std::string>{""});
    CHECK(map.panoPoints().size() == 1);
  }
  SUBCASE("an identifier that is not UTF-8 makes the map invalid") {
    MapBlob blob = PanoBlob(3);
    // Byte 5 lies inside the first 22-byte identifier and makes it invalid UTF-8; this is a
    // rejection, not a short read.
    blob.itemData[5] = 0xFF;
    KRVKerblinePanoMap map(Blob(blob));
    CHECK_FALSE(map.ensureUnpackedAndValid());
    CHECK_FALSE(map.panoIDAtX(1, 0));
    CHECK_FALSE(map.readFailure());
  }
  SUBCASE("missing points are a read beyond the end") {
    MapBlob blob = PanoBlob(3);
    // Removing four bytes leaves the last point's second float short, so the read fails and the
    // failure text names the panorama map.
    blob.itemData.resize(blob.itemData.size() - 4);
    KRVKerblinePanoMap map(Blob(blob));
    CHECK(map.panoPointForPanoID(PanoID(1)) == Vector2f{});
    REQUIRE(map.readFailure());
    CHECK(map.readFailure()->find("KRVKerblinePanoMap") != std::string::npos);
  }
}
