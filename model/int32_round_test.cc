/*
 * Checks the rounding, truncation and shift helpers against tables of inputs and expected outputs.
 * The tables include the edges where the inline fast path hands over to the checked one.
 */
#include "model/int32_round.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

using krvcore::math::Int32Round;
using krvcore::math::ShiftLeft;
using krvcore::math::ShiftRightArithmetic;
using krvcore::math::TruncateToInt32;

namespace {
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST_CASE("world rounding rounds half away from zero and saturates") {
  struct Case {
    double in;
    int32_t out;
  };
  // Values just past 2147483646 and -2147483647 leave the inline path of Int32Round and reach the
  // saturating path. There, 2147483646.7 rounds to 2147483647.2 and saturates.
  const Case cases[] = {
      {0.0, 0},
      {2.5, 3},
      {-2.5, -3},
      {-0.4, 0},
      {0.49, 0},
      {1.5, 2},
      {-1.5, -2},
      {2147483646.0, 2147483646},
      {2147483646.4, 2147483646},
      {2147483646.7, kMax},
      {2147483647.0, kMax},
      {1e300, kMax},
      {kInf, kMax},
      {-2147483647.0, -2147483647},
      {-2147483647.4, -2147483647},
      {-2147483647.6, kMin},
      {-2147483648.0, kMin},
      {-1e300, kMin},
      {-kInf, kMin},
      {std::numeric_limits<double>::quiet_NaN(), kMin},
      {-0.0, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.in);
    CHECK(Int32Round(c.in) == c.out);
  }
}

TEST_CASE("saturating truncation and wide shifts stay defined") {
  CHECK(TruncateToInt32(-3.9) == -3);
  CHECK(TruncateToInt32(3.9) == 3);
  CHECK(TruncateToInt32(1e20) == kMax);
  CHECK(TruncateToInt32(-1e20) == kMin);
  CHECK(TruncateToInt32(std::nan("")) == 0);
  CHECK(ShiftLeft(3, 2) == 12);
  // A set bit shifted into the sign position: -1 shifted by 31 leaves only the top bit.
  CHECK(ShiftLeft(-1, 31) == kMin);
  CHECK(ShiftLeft(5, 40) == 0);
  // A negative amount reverses the shift, so 16 shifted left by -2 equals 16 >> 2.
  CHECK(ShiftLeft(16, -2) == 4);
  CHECK(ShiftRightArithmetic(-16, 2) == -4);
  CHECK(ShiftRightArithmetic(-16, 40) == -1);
  CHECK(ShiftRightArithmetic(16, 40) == 0);
}
