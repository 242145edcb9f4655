/*
 * Checks the stamp sampling against an independent double-precision Hermite evaluation. It then
 * checks whole rows from ExtrudeStampedPolyline: spacing across points, the early exits for
 * unusable stamp sizes, too many stamps or too few points, and the switch to six vertices per
 * stamp when a row cannot use 16-bit indices. Rows are read back through Stamps, which rebuilds
 * each stamp's centre from its indexed vertices.
 */
#include "vector/stamped_spline_polyline.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vector/textured_polyline_extrusion.h"

using krvcore::math::Vector2f;
namespace stamped_spline_polyline_cases {

using namespace krvcore::vector;

namespace {

// The cubic Hermite curve through p0 and p1 with tangents t0 and t1 at parameter t.
Vector2f Hermite(Vector2f p0, Vector2f p1, Vector2f t0, Vector2f t1, double t) {
  // The same basis as the code under test, but in double, so agreement within 1e-5 checks the
  // float sampling rather than reusing it.
  const double a = 2 * t * t * t - 3 * t * t + 1, b = t * t * t - 2 * t * t + t;
  const double c = 3 * t * t - 2 * t * t * t, d = t * t * t - t * t;
  return {static_cast<float>(a * p0.x + b * t0.x + c * p1.x + d * t1.x),
          static_cast<float>(a * p0.y + b * t0.y + c * p1.y + d * t1.y)};
}

float Distance(Vector2f a, Vector2f b) { return (a - b).Length(); }

struct Stamps {
  std::vector<TexturedVertex> vertices;
  std::vector<uint16_t> indices;
  // The centre of each indexed square.
  std::vector<Vector2f> Centres() const {
    std::vector<Vector2f> centres;
    // Valid only for indexed output with four vertices per stamp: vertices i and i + 2 are
    // backRight and frontLeft, opposite corners, whose midpoint is the centre.
    for (size_t i = 0; i + 3 < vertices.size(); i += 4) {
      centres.push_back((vertices[i].position + vertices[i + 2].position) * 0.5f);
    }
    return centres;
  }
};

// Texture extent 1, so every corner's texture coordinate is 0 or 1 in each axis.
Stamps Stamp(const std::vector<Vector2f>& points, float r) {
  Stamps out;
  ExtrudeStampedPolyline(points, r, 1.0f, &out.vertices, &out.indices);
  return out;
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST_CASE("stamp centres lie on the Hermite curve, at least one stamp size apart") {
  const Vector2f p0{0, 0}, p1{60, 20}, t0{3, -4}, t1{1, 2};
  const float len = Distance(p0, p1), r = 1.5f;
  std::vector<Vector2f> centres;
  // The largest float as the starting last, as ExtrudeStampedPolyline passes, so the first sample
  // is kept; expected gets the same effect from its empty check.
  Vector2f last{3.4028235e38f, 3.4028235e38f};
  StampCardinalSplineSegment(p0, p1, t0, t1, len, r, &last, false, &centres);

  // The same sampling done independently: 3 len / r steps, a sample kept when it lies 2 r or
  // more from the last one kept.
  const int steps = static_cast<int>(3 * len / r);
  std::vector<Vector2f> expected;
  for (int i = 0; i <= steps; ++i) {
    const Vector2f q = Hermite(p0, p1, t0, t1, static_cast<double>(i) / steps);
    if (expected.empty() || Distance(q, expected.back()) >= 2 * r) expected.push_back(q);
  }
  REQUIRE(centres.size() == expected.size());
  for (size_t i = 0; i < centres.size(); ++i) {
    CHECK(centres[i].x == doctest::Approx(expected[i].x).epsilon(1e-5));
    CHECK(centres[i].y == doctest::Approx(expected[i].y).epsilon(1e-5));
  }
  // The segment leaves last at its final kept centre, ready for the next segment.
  CHECK(last == centres.back());

  SUBCASE("a segment shorter than a third of the spacing has no samples") {
    std::vector<Vector2f> none;
    Vector2f far{1e30f, 1e30f};
    // len 0.4 with spacing 1.5 gives int(0.8) = 0 steps, so nothing is appended and far stays
    // unchanged even with adjust set.
    StampCardinalSplineSegment({0, 0}, {0.4f, 0}, {}, {}, 0.4f, 1.5f, &far, true, &none);
    CHECK(none.empty());
    CHECK(far == Vector2f{1e30f, 1e30f});
  }

  SUBCASE("on the last segment the j-th centre moves j / count of the gap to the end") {
    std::vector<Vector2f> plain, adjusted;
    Vector2f plainLast{3.4028235e38f, 3.4028235e38f}, start = plainLast;
    // The same segment is sampled twice, once plain and once adjusted, so the expected shift can
    // be built from the plain centres.
    StampCardinalSplineSegment({0, 0}, {9, 1}, {}, {}, Distance({0, 0}, {9, 1}), 1, &plainLast,
                               false, &plain);
    StampCardinalSplineSegment({0, 0}, {9, 1}, {}, {}, Distance({0, 0}, {9, 1}), 1, &start, true,
                               &adjusted);
    REQUIRE(plain.size() >= 3);
    REQUIRE(adjusted.size() == plain.size());
    const float gap = Distance({9, 1}, plain.back());
    // A gap well above zero keeps the comparison from passing with no movement at all.
    CHECK(gap > 0.1f);
    const Vector2f chord = Vector2f{9, 1} * (1 / Distance({0, 0}, {9, 1}));
    for (size_t j = 0; j < plain.size(); ++j) {
      const Vector2f moved = plain[j] + (static_cast<float>(j) / plain.size()) * gap * chord;
      CHECK(adjusted[j].x == doctest::Approx(moved.x));
      CHECK(adjusted[j].y == doctest::Approx(moved.y));
    }
    // After adjusting, the shared last follows the moved final centre, not the unmoved sample.
    CHECK(start == adjusted.back());
  }
}

TEST_CASE("stamped rows keep their spacing across points and end near the last point") {
  // Adding 1e-7 is below both the float resolution near 10.5 and the 1e-6 length cutoff, so the
  // final segment is skipped and no adjustment runs. The row ends where the segment before it
  // stops, which is within 2 of (10.5, 12): that end sample is kept unless a centre already lies
  // nearer than 2.
  const Stamps row = Stamp({{0, 0}, {10, 0}, {10.5f, 0.2f}, {10.5f, 12}, {1e-7f + 10.5f, 12}}, 1);
  const std::vector<Vector2f> centres = row.Centres();
  REQUIRE(centres.size() >= 8);
  for (size_t i = 1; i < centres.size(); ++i) {
    // Neighbouring centres are at least 2 r apart; Approx absorbs float error.
    CHECK(Distance(centres[i], centres[i - 1]) >= doctest::Approx(2.0).epsilon(1e-4));
  }
  // Indexed output: six indices per stamp.
  CHECK(row.indices.size() == centres.size() * 6);
  for (uint16_t index : row.indices) CHECK(index < row.vertices.size());
  // The point at (10.5, 0.2) lies too close to the stamp at (10, 0) for one of its own.
  for (const Vector2f& c : centres) CHECK(Distance(c, {10.5f, 0.2f}) > 0.01f);
  CHECK(Distance(centres.back(), {10.5f, 12}) < 2.0f);
}

TEST_CASE("stamped rows without a usable stamp size or beyond the stamp budget draw nothing") {
  for (float r : {0.0f, -1.0f, kNaN, kInf}) {
    CAPTURE(r);
    // NaN fails r > 0 and infinity fails the isfinite check, so all four sizes draw nothing.
    const Stamps row = Stamp({{0, 0}, {100, 0}}, r);
    CHECK(row.vertices.empty());
    CHECK(row.indices.empty());
  }
  // The estimate of about 1e9 stamps exceeds kMaxStampsPerRow, so the row is refused.
  CHECK(Stamp({{0, 0}, {1e9f, 0}}, 1).vertices.empty());
  // A single point has no segment.
  CHECK(Stamp({{5, 5}}, 1).vertices.empty());
  // A repeated point has no length and no stamps.
  CHECK(Stamp({{5, 5}, {5, 5}}, 1).vertices.empty());
}

TEST_CASE("stamped rows too long for 16-bit indices are written as six vertices a stamp") {
  // An estimate of 20002 stamps needs 80012 vertices, more than 65535, and the vertex vector
  // starts empty, so the output is unindexed.
  const Stamps row = Stamp({{0, 0}, {20000, 0}}, 1);
  CHECK(row.indices.empty());
  // Unindexed output consists of whole stamps of six vertices each.
  REQUIRE(row.vertices.size() % 6 == 0);
  CHECK(row.vertices.size() / 6 > 20000 / 2.5);
  // Front-left, front-right, back-right, back-right, back-left, front-left.
  CHECK(row.vertices[0].texCoord == Vector2f{1, 0});
  // With t3 = 1 the corners read frontLeft (1, 0), frontRight (0, 0), backRight (0, 1) and
  // backLeft (1, 1). Vertices 3 and 5 repeat backRight and frontLeft.
  CHECK(row.vertices[1].texCoord == Vector2f{0, 0});
  CHECK(row.vertices[2].texCoord == Vector2f{0, 1});
  CHECK(row.vertices[3].position == row.vertices[2].position);
  CHECK(row.vertices[4].texCoord == Vector2f{1, 1});
  CHECK(row.vertices[5].position == row.vertices[0].position);

  SUBCASE("indices already being collected keep the row indexed") {
    Stamps more;
    // Four vertices and three indices are already present; the non-empty indices keep the row
    // indexed even though the vertex vector is not empty.
    more.vertices.resize(4);
    more.indices = {0, 1, 2};
    ExtrudeStampedPolyline(std::vector<Vector2f>{{0, 0}, {20, 0}}, 1.0f, 1.0f, &more.vertices,
                           &more.indices);
    CHECK(more.vertices.size() > 4);
    // Six new indices per four new vertices.
    CHECK(more.indices.size() == 3 + (more.vertices.size() - 4) / 4 * 6);
  }
}

}  // namespace stamped_spline_polyline_cases
