/*
 * Implements the checked paths of the integer conversions and shifts. Each one tests for NaN and
 * for out-of-range input before the cast, because a plain cast of such a value is undefined.
 */
#include "model/int32_round.h"

#include <cmath>
#include <limits>

namespace krvcore::math {

int32_t Int32RoundSlow(double v) {
  if (std::isnan(v)) return std::numeric_limits<int32_t>::min();
  // The rounding happens before the range checks, so 2147483646.7 becomes 2147483647.2 and then
  // saturates.
  const double r = std::signbit(v) ? v - 0.5 : v + 0.5;
  if (std::isinf(r)) {
    return r > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
  }
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  // At this point r lies strictly inside the range, so truncating it rounds half away from zero:
  // -2.5 becomes -3.0, then -3.
  return static_cast<int32_t>(std::trunc(r));
}

int32_t TruncateToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int64_t TruncateToInt64(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is exactly representable; anything at or above it saturates.
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int32_t ShiftLeft(int32_t v, int amount) {
  if (amount < 0) return ShiftRightArithmetic(v, -amount);
  if (amount > 31) return 0;
  // Shifting as unsigned keeps defined the bits that leave the top: -1 shifted by 31 gives
  // INT32_MIN.
  return static_cast<int32_t>(static_cast<uint32_t>(v) << amount);
}

int32_t ShiftRightArithmetic(int32_t v, int amount) {
  if (amount < 0) return ShiftLeft(v, -amount);
  if (amount > 31) return v < 0 ? -1 : 0;
  return v >> amount;
}

}  // namespace krvcore::math
