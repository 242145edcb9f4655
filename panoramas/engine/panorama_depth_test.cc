/*
 * Checks PanoramaDepth::ClampedDepthAt against depth maps built by UniformDepthBlob from one plane
 * (a, b, c, d). Finite positive distances pass through, capped at the maximum. Zero, negative and
 * NaN distances, a junk blob, a NaN yaw and a null map all give the maximum.
 */
#include "panoramas/engine/panorama_depth.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "panoramas/kerbline_depth_map.h"
#include "panoramas/kerbline_map_test_support.h"

namespace krvcore::kerbline {

TEST_CASE("depth along a direction comes from the cell's plane, clamped to the maximum") {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Looking straight ahead (yaw 0, pitch 0) the denominator is -b, so t = d / -b.
  struct Case {
    const char* name;
    float a, b, c, d;
    float expected;
  };
  // With b = 1 and d = 5 the denominator is −1 and t = −5, which is behind the eye.
  const Case cases[] = {
      {"a wall 5 m ahead", 0, -1, 0, 5, 5},
      {"a plane through the eye (t = 0)", 0, -1, 0, 0, 100},
      {"a plane parallel to the ray (t = NaN)", 0, 0, 0, 0, 100},
      {"a NaN plane", nan, nan, nan, nan, 100},
      {"a wall beyond the maximum (t = 250)", 0, -1, 0, 250, 100},
      {"a plane behind the eye (t < 0)", 0, 1, 0, 5, 100},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    auto map = std::make_shared<KRVKerblineDepthMap>(
        kerbline_test::Blob(kerbline_test::UniformDepthBlob(8, 4, c.a, c.b, c.c, c.d)));
    PanoramaDepth depth(map);
    CHECK(depth.ClampedDepthAt(0, 0, 100) == c.expected);
  }
  SUBCASE("the ground 2 m below, seen 30° down") {
    auto map = std::make_shared<KRVKerblineDepthMap>(
        kerbline_test::Blob(kerbline_test::UniformDepthBlob(8, 4, 0, 0, -1, 2)));
    PanoramaDepth depth(map);
    const float down = -0.5235988f;
    // Here the denominator reduces to c·sin(pitch) = −1·sin(−30°) = 0.5, so t = 2 / 0.5 = 4.
    CHECK(depth.ClampedDepthAt(1.0f, down, 100) == doctest::Approx(2 / std::sin(0.5235988f)));
    // sin(0.3) ≈ 0.296 makes the denominator about −0.296 and t ≈ −6.8, which is behind the eye.
    CHECK(depth.ClampedDepthAt(1.0f, 0.3f, 100) == 100);  // looking up never meets it
  }
  SUBCASE("a direction the map cannot place answers the maximum") {
    auto broken = std::make_shared<KRVKerblineDepthMap>(platform::Data("junk", 4));
    CHECK(PanoramaDepth(broken).ClampedDepthAt(0, 0, 100) == 100);
    auto map = std::make_shared<KRVKerblineDepthMap>(
        kerbline_test::Blob(kerbline_test::UniformDepthBlob(8, 4, 0, -1, 0, 5)));
    CHECK(PanoramaDepth(map).ClampedDepthAt(nan, 0, 100) == 100);
    // A null map is checked before any lookup, so the given maximum, here 42, comes back
    // unchanged.
    CHECK(PanoramaDepth(nullptr).ClampedDepthAt(0, 0, 42) == 42);
  }
}

}  // namespace krvcore::kerbline
