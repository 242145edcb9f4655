#include "vector/building_colors.h"

#include <doctest/doctest.h>

using krvcore::math::Vector3f;
namespace building_colors_cases {

using namespace krvcore::vector;

TEST_CASE("Building faces are lit by a light above and a low light from the north-west") {
  constexpr float kDiagonal = 0.70710677f;
  struct Case {
    const char* face;
    Vector3f normal;
    float factor;
  };
  const Case cases[] = {
      {"roof", {0, 0, 1}, 1.06f},
      {"wall facing the low light", {kDiagonal, -kDiagonal, 0}, 1.0f},
      {"wall facing away from it", {-kDiagonal, kDiagonal, 0}, 1.0f},
      {"wall at right angles to it", {kDiagonal, kDiagonal, 0}, 0.7f},
      {"wall of an east-west edge", {0, 1, 0}, 0.7f + 0.3f * kDiagonal},
      {"wall of a north-south edge", {-1, 0, 0}, 0.7f + 0.3f * kDiagonal},
      {"face without a normal", {0, 0, 0}, 0.7f},
  };
  for (const Case& c : cases) {
    CAPTURE(c.face);
    CHECK(FaceLightingFactor(c.normal) == doctest::Approx(c.factor).epsilon(1e-6));
  }
  // Channels are truncated and saturate; alpha is kept.
  // 1.06 in single precision is a little less: 200 and 100 give 211 and 105.
  CHECK(GenerateFaceColorLighting(0x80C86400, {0, 0, 1}) == 0x80D36900);
  CHECK(GenerateFaceColorLighting(0x80FAFAFA, {0, 0, 1}) == 0x80FFFFFF);
}

TEST_CASE("A wall's colour follows its edge's direction") {
  // From west to east and back: the normal points north or south, factor 0.912.
  const uint32_t lit = 0xA0B6B6B6;
  CHECK(FaceColorForEdge({0, 0, 0}, {2, 0, 0}, 0xA0C8C8C8) == lit);
  CHECK(FaceColorForEdge({2, 0, 0}, {0, 0, 0}, 0xA0C8C8C8) == lit);
  // A diagonal edge at right angles to the low light: 0.7.
  CHECK(FaceColorForEdge({0, 0, 0}, {1, -1, 0}, 0xA0C8C8C8) == 0xA08C8C8C);
  // Zero length: the zero normal, factor 0.7.
  CHECK(FaceColorForEdge({1, 1, 0}, {1, 1, 0}, 0xA0C8C8C8) == 0xA08C8C8C);
}

TEST_CASE("Fill alpha is capped at 160 and outlines are seven eighths as bright") {
  CHECK(FixFillColorAlpha(0xFF112233) == 0xA0112233);
  CHECK(FixFillColorAlpha(0x64112233) == 0x64112233);
  CHECK(GenerateStrokeColor(0xA0C8FF07) == 0xA0AFDF06);
}

}  // namespace building_colors_cases
