#include "model/coordinate_functions.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "model/model_constants.h"
#include "model/spherical_math.h"
#include "platform/foundation/text.h"

const KRVCoordinate kKRVCoordinateInvalid = {DBL_MAX, DBL_MAX};
const double kKRVCoordinateEarthMeanRadiusMeters = 6371009.0;

bool KRVCoordinateIsInvalid(KRVCoordinate c) {
  return c.latitude == DBL_MAX || c.longitude == DBL_MAX;
}

namespace {

using krvcore::model::kRadiansPerDegree;

// The shared rule of the metric functions: 0 for two invalid inputs, NaN for one.
std::optional<double> InvalidPairResult(KRVCoordinate a, KRVCoordinate b) {
  const bool aInvalid = KRVCoordinateIsInvalid(a);
  const bool bInvalid = KRVCoordinateIsInvalid(b);
  if (aInvalid && bInvalid) return 0.0;
  if (aInvalid || bInvalid) return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

}  // namespace

double KRVCoordinatesDistance(KRVCoordinate a, KRVCoordinate b) {
  if (auto r = InvalidPairResult(a, b)) return *r;
  return krvcore::math::DistanceUnitRadius(
             a.latitude * kRadiansPerDegree, a.longitude * kRadiansPerDegree,
             b.latitude * kRadiansPerDegree, b.longitude * kRadiansPerDegree) *
         kKRVCoordinateEarthMeanRadiusMeters;
}

double KRVCoordinatesFastDistanceSquared(KRVCoordinate a, KRVCoordinate b) {
  if (auto r = InvalidPairResult(a, b)) return *r;
  double dLng = b.longitude - a.longitude;
  if (a.longitude * b.longitude < 0 && std::fabs(a.longitude) + std::fabs(b.longitude) > 180) {
    dLng = 360 - std::fabs(b.longitude - a.longitude);
  }
  const double dLngRad = dLng * kRadiansPerDegree;
  const double dLatRad = (b.latitude - a.latitude) * kRadiansPerDegree;
  const double c = std::cos((a.latitude + b.latitude) / 2 * kRadiansPerDegree);
  const double r = kKRVCoordinateEarthMeanRadiusMeters;
  return (dLatRad * dLatRad + (c * dLngRad) * (c * dLngRad)) * r * r;
}

double KRVCoordinatesInitialBearing(KRVCoordinate a, KRVCoordinate b) {
  if (auto r = InvalidPairResult(a, b)) return *r;
  return krvcore::math::InitialBearing(
      a.latitude * kRadiansPerDegree, a.longitude * kRadiansPerDegree,
      b.latitude * kRadiansPerDegree, b.longitude * kRadiansPerDegree);
}

bool KRVCoordinatesAreClose(KRVCoordinate a, KRVCoordinate b, double tolerance) {
  if (KRVCoordinateIsInvalid(a) || KRVCoordinateIsInvalid(b)) return false;
  return std::fabs(a.latitude - b.latitude) <= tolerance &&
         std::fabs(a.longitude - b.longitude) <= tolerance;
}

bool KRVCoordinatesAreEqual(KRVCoordinate a, KRVCoordinate b) {
  if (KRVCoordinateIsInvalid(a)) return KRVCoordinateIsInvalid(b);
  if (KRVCoordinateIsInvalid(b)) return false;
  return std::fabs(a.latitude - b.latitude) <= 2e-6 && std::fabs(a.longitude - b.longitude) <= 2e-6;
}

uint64_t KRVCoordinateHash(KRVCoordinate c) {
  if (KRVCoordinateIsInvalid(c)) return 1;
  const double v = c.latitude * 100 * 31 + c.longitude * 100;
  // Truncation toward zero to 64 bits; negative values keep their two's-complement pattern.
  // Values past the 64-bit range saturate and NaN hashes as 0, where a plain cast would be
  // undefined.
  if (std::isnan(v)) return 0;
  constexpr double kTwo63 = 9223372036854775808.0;
  if (v >= 2 * kTwo63) return std::numeric_limits<uint64_t>::max();
  if (v >= kTwo63) return static_cast<uint64_t>(v - kTwo63) + (uint64_t{1} << 63);
  if (v < -kTwo63) return uint64_t{1} << 63;
  return static_cast<uint64_t>(static_cast<int64_t>(v));
}

std::string KRVCoordinateToString(KRVCoordinate c) {
  if (KRVCoordinateIsInvalid(c)) return "(invalid coord)";
  return platform::StringPrintf("(%f, %f)", c.latitude, c.longitude);
}

void KRVCoordinateEncodeToCoder(KRVCoordinate c, platform::Value& coder, std::string_view key) {
  coder.set(std::string(key) + "Lat", c.latitude);
  coder.set(std::string(key) + "Long", c.longitude);
}

KRVCoordinate KRVCoordinateDecodeFromCoder(const platform::Value& coder, std::string_view key) {
  const platform::Value* lat = coder.find(std::string(key) + "Lat");
  const platform::Value* lng = coder.find(std::string(key) + "Long");
  if (!lat || !lng || !lat->isNumber() || !lng->isNumber()) return kKRVCoordinateInvalid;
  return {lat->doubleValue(), lng->doubleValue()};
}

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void SkipSpace(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
}

// The power of ten of the leading significant digit of an unsigned decimal text (digits, an
// optional point, an optional exponent), saturated far beyond any double's range. Only its sign
// matters: a text too large for a double has a large positive order, one too small a negative.
int64_t DecimalOrder(std::string_view number) {
  constexpr int64_t kFar = int64_t{1} << 40;
  size_t i = 0;
  int64_t order = -1;
  bool seen = false;
  for (; i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])); ++i) {
    if (seen || number[i] != '0') {
      seen = true;
      order = std::min(order + 1, kFar);
    }
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])); ++i) {
      if (!seen && number[i] == '0') order = std::max(order - 1, -kFar);
      if (number[i] != '0') seen = true;
    }
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    int64_t exponent = 0;
    for (; i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])); ++i) {
      exponent = std::min(exponent * 10 + (number[i] - '0'), kFar);
    }
    order += negative ? -exponent : exponent;
  }
  return order;
}

// A decimal floating-point number: optional sign, digits with an optional point, an optional
// exponent. Infinities and NaN texts are not numbers here.
std::optional<double> ScanDouble(std::string_view text, size_t& pos) {
  SkipSpace(text, pos);
  size_t start = pos;
  bool negative = false;
  if (start < text.size() && (text[start] == '+' || text[start] == '-')) {
    negative = text[start] == '-';
    ++start;
  }
  if (start >= text.size() ||
      !(std::isdigit(static_cast<unsigned char>(text[start])) || text[start] == '.')) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value,
                                         std::chars_format::general);
  if (ec == std::errc::invalid_argument) return std::nullopt;
  // Out-of-range texts read as the nearest representable value, as the scanner did. The
  // conversion leaves the value untouched then, so the text itself says which way it went.
  if (ec == std::errc::result_out_of_range) {
    const std::string_view number(text.data() + start,
                                  static_cast<size_t>(end - text.data()) - start);
    value = DecimalOrder(number) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  pos = static_cast<size_t>(end - text.data());
  return negative ? -value : value;
}

}  // namespace

KRVCoordinate KRVCoordinateFromCommaSeparatedString(std::string_view text) {
  size_t pos = 0;
  const std::optional<double> latitude = ScanDouble(text, pos);
  if (!latitude) return kKRVCoordinateInvalid;
  SkipSpace(text, pos);
  if (pos >= text.size() || text[pos] != ',') return kKRVCoordinateInvalid;
  ++pos;
  const std::optional<double> longitude = ScanDouble(text, pos);
  if (!longitude) return kKRVCoordinateInvalid;
  SkipSpace(text, pos);
  if (pos != text.size()) return kKRVCoordinateInvalid;
  return {*latitude, *longitude};
}
