#pragma once

#include <cstdint>

namespace krvcore::math {

// Rounds half away from zero and saturates at the 32-bit limits; NaN gives -2147483648. Every
// conversion from a double to world units or microdegrees goes through this rule so that the
// same coordinate always lands on the same integer, whichever subsystem converts it.
int32_t Int32RoundSlow(double v);

inline int32_t Int32Round(double v) {
  // The common case (every in-range value) stays free of calls.
  if (v <= 2147483646.0 && v >= 0) return static_cast<int32_t>(v + 0.5);
  if (v >= -2147483647.0 && v < 0) return static_cast<int32_t>(v - 0.5);
  return Int32RoundSlow(v);
}

// Truncation toward zero that saturates at the target's limits and gives 0 for NaN, the way the
// 64-bit processors the engine was tuned on convert. A plain cast would be undefined for values
// out of range, and those do reach us (far-off camera corners, degenerate segments).
int32_t TruncateToInt32(double v);
int64_t TruncateToInt64(double v);

// The low 32 bits of the saturated 64-bit truncation: "truncated to 64 bits and kept in 32".
inline int32_t TruncateToInt64Low32(double v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(TruncateToInt64(v))));
}

// 32-bit wrapping arithmetic without signed overflow.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Shifts by any amount: left shifts past 31 give 0, arithmetic right shifts past 31 give the
// sign. A negative amount shifts the other way.
int32_t ShiftLeft(int32_t v, int amount);
int32_t ShiftRightArithmetic(int32_t v, int amount);

}  // namespace krvcore::math
