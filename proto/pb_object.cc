/*
 * Implements the comparison, hashing, printing and numeric conversions of the boxed values that
 * object arrays hold. Equality needs the same dynamic type and an equal stored value. A boxed
 * number's narrower conversions go through longLongValue or doubleValue, and doubles outside the
 * 64-bit range are clamped before any cast.
 */
#include "proto/pb_object.h"

bool PBBoxedData::isEqual(const PBObject& other) const {
  auto* data = dynamic_cast<const PBBoxedData*>(&other);
  return data != nullptr && data->value_ == value_;
}

std::string PBBoxedData::description() const {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "<";
  for (size_t i = 0; i < value_.size(); ++i) {
    // A space goes before every fourth byte after the first, so the five bytes 01 02 03 04 05
    // print as "<01020304 05>".
    if (i > 0 && i % 4 == 0) text += ' ';
    uint8_t byte = value_.bytes()[i];
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  text += '>';
  return text;
}

bool PBBoxedString::isEqual(const PBObject& other) const {
  auto* string = dynamic_cast<const PBBoxedString*>(&other);
  return string != nullptr && string->value_ == value_;
}

#include <cmath>

#include "platform/foundation/text.h"

namespace {

// Clamps before casting, because converting a NaN or out-of-range double to int64_t is undefined.
// The two literals round to plus and minus 2^63 as doubles, so 2^63 itself maps to INT64_MAX.
int64_t SaturatingInt64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(value);
}

}  // namespace

int64_t PBBoxedNumber::longLongValue() const {
  return std::visit(
      [](auto v) -> int64_t {
        if constexpr (std::is_same_v<decltype(v), double>) {
          return SaturatingInt64(v);
        } else {
          return static_cast<int64_t>(v);
        }
      },
      value_);
}

uint64_t PBBoxedNumber::unsignedLongLongValue() const {
  if (auto* u = std::get_if<uint64_t>(&value_)) return *u;
  if (auto* d = std::get_if<double>(&value_)) {
    // The literal rounds to 2^64 as a double, so 2^64 and above clamp to UINT64_MAX.
    if (*d >= 18446744073709551615.0) return UINT64_MAX;
    if (*d >= 0) return static_cast<uint64_t>(*d);
  }
  // Negative doubles, bools and int64_t values land here and wrap as unsigned: -1.0 gives
  // UINT64_MAX.
  return static_cast<uint64_t>(longLongValue());
}

double PBBoxedNumber::doubleValue() const {
  return std::visit([](auto v) { return static_cast<double>(v); }, value_);
}

bool PBBoxedNumber::isEqual(const PBObject& other) const {
  auto* number = dynamic_cast<const PBBoxedNumber*>(&other);
  // std::variant equality compares the held alternative first, so an int64_t 1 and a uint64_t 1
  // are unequal.
  return number != nullptr && number->value_ == value_;
}

// Equal numbers hash alike; a double 1.5 truncates and shares the hash of an integer 1.
uint64_t PBBoxedNumber::hash() const { return static_cast<uint64_t>(longLongValue()); }

std::string PBBoxedNumber::description() const {
  return std::visit(
      [](auto v) -> std::string {
        using T = decltype(v);
        if constexpr (std::is_same_v<T, bool>) {
          return v ? "1" : "0";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return platform::StringPrintf("%lld", static_cast<long long>(v));
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          return platform::StringPrintf("%llu", static_cast<unsigned long long>(v));
        } else {
          return platform::FormatDouble(v);
        }
      },
      value_);
}
