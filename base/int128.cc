#include "base/int128.h"

#include <iomanip>
#include <ios>
#include <ostream>
#include <sstream>
#include <string>

#include "base/logging.h"

namespace {

// 0-based position of the highest set bit of a non-zero word, found by halving the search width
// and finishing with a table of the highest bit of a 4-bit value.
int Fls64(uint64_t n) {
  int pos = 0;
  for (int width = 32; width >= 4; width /= 2) {
    if (n >> width != 0) {
      n >>= width;
      pos += width;
    }
  }
  static constexpr int kFls4[16] = {-1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
  return pos + kFls4[n & 0xF];
}

int Fls128(KRVx_uint128 n) {
  if (n.high() != 0) return 64 + Fls64(n.high());
  return Fls64(n.low());
}

// The full product of two 64-bit words, from 32-bit halves.
KRVx_uint128 Multiply64(uint64_t a, uint64_t b) {
  const uint64_t a_lo = a & 0xFFFFFFFF, a_hi = a >> 32;
  const uint64_t b_lo = b & 0xFFFFFFFF, b_hi = b >> 32;
  const uint64_t lo_lo = a_lo * b_lo;
  const uint64_t hi_lo = a_hi * b_lo;
  const uint64_t lo_hi = a_lo * b_hi;
  const uint64_t hi_hi = a_hi * b_hi;
  const uint64_t cross = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFF) + lo_hi;
  const uint64_t low = (cross << 32) | (lo_lo & 0xFFFFFFFF);
  const uint64_t high = hi_hi + (hi_lo >> 32) + (cross >> 32);
  return KRVx_uint128(high, low);
}

}  // namespace

KRVx_uint128& KRVx_uint128::operator*=(KRVx_uint128 b) {
  KRVx_uint128 product = Multiply64(lo_, b.lo_);
  product.hi_ += lo_ * b.hi_ + hi_ * b.lo_;
  return *this = product;
}

void KRVx_uint128::DivModImpl(KRVx_uint128 dividend, KRVx_uint128 divisor,
                              KRVx_uint128* quotient_ret, KRVx_uint128* remainder_ret) {
  if (divisor == 0) {
    LogMessageFatal("base/int128.cc", 60).stream()
        << "Division or mod by zero: dividend.hi=" << dividend.hi_ << ", lo=" << dividend.lo_;
  }
  if (divisor > dividend) {
    *quotient_ret = 0;
    *remainder_ret = dividend;
    return;
  }
  if (divisor == dividend) {
    *quotient_ret = 1;
    *remainder_ret = 0;
    return;
  }
  KRVx_uint128 denominator = divisor;
  KRVx_uint128 quotient = 0;
  const int shift = Fls128(dividend) - Fls128(denominator);
  denominator <<= shift;
  // Long division, one quotient bit per round from the highest possible down.
  for (int i = 0; i <= shift; ++i) {
    quotient <<= 1;
    if (dividend >= denominator) {
      dividend -= denominator;
      quotient |= 1;
    }
    denominator >>= 1;
  }
  *quotient_ret = quotient;
  *remainder_ret = dividend;
}

KRVx_uint128& KRVx_uint128::operator/=(KRVx_uint128 divisor) {
  KRVx_uint128 quotient, remainder;
  DivModImpl(*this, divisor, &quotient, &remainder);
  return *this = quotient;
}

KRVx_uint128& KRVx_uint128::operator%=(KRVx_uint128 divisor) {
  KRVx_uint128 quotient, remainder;
  DivModImpl(*this, divisor, &quotient, &remainder);
  return *this = remainder;
}

namespace {

// The digits of v in the stream's base, with the base prefix when show-base is on.
std::string FormatDigits(KRVx_uint128 v, std::ios_base::fmtflags flags) {
  // The largest power of the base below 2^64, and its digit count.
  KRVx_uint128 div;
  int div_base_log;
  switch (flags & std::ios::basefield) {
    case std::ios::hex:
      div = 0x1000000000000000;  // 16^15
      div_base_log = 15;
      break;
    case std::ios::oct:
      div = 0x8000000000000000;  // 8^21
      div_base_log = 21;
      break;
    default:
      div = 10000000000000000000u;  // 10^19
      div_base_log = 19;
      break;
  }
  std::ostringstream os;
  os.flags(flags & (std::ios::basefield | std::ios::showbase | std::ios::uppercase));

  KRVx_uint128 high = v;
  KRVx_uint128 low;
  KRVx_uint128::DivModImpl(high, div, &high, &low);
  KRVx_uint128 mid;
  KRVx_uint128::DivModImpl(high, div, &high, &mid);
  if (high.low() != 0) {
    os << high.low();
    os << std::noshowbase << std::setfill('0');
    os.width(div_base_log);
    os << mid.low();
    os.width(div_base_log);
  } else if (mid.low() != 0) {
    os << mid.low();
    os << std::noshowbase << std::setfill('0');
    os.width(div_base_log);
  }
  os << low.low();
  return os.str();
}

// Pads to the stream's width (resetting it) and writes the text in one go.
std::ostream& WritePadded(std::ostream& out, std::string text) {
  const std::streamsize width = out.width(0);
  if (static_cast<size_t>(width) > text.size()) {
    const size_t count = static_cast<size_t>(width) - text.size();
    const char fill = out.fill();
    if ((out.flags() & std::ios::adjustfield) == std::ios::left) {
      text.append(count, fill);
    } else {
      text.insert(0, count, fill);
    }
  }
  return out << text;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, KRVx_uint128 v) {
  return WritePadded(out, FormatDigits(v, out.flags()));
}

KRVx_int128 operator/(KRVx_int128 a, KRVx_int128 b) {
  const KRVx_uint128 q = a.magnitude() / b.magnitude();
  return KRVx_int128::FromBits(a.is_negative() != b.is_negative() ? -q : q);
}

KRVx_int128 operator%(KRVx_int128 a, KRVx_int128 b) {
  const KRVx_uint128 r = a.magnitude() % b.magnitude();
  return KRVx_int128::FromBits(a.is_negative() ? -r : r);
}

std::ostream& operator<<(std::ostream& out, KRVx_int128 v) {
  const std::ios_base::fmtflags flags = out.flags();
  const std::ios_base::fmtflags base = flags & std::ios::basefield;
  if (base == std::ios::hex || base == std::ios::oct) {
    return WritePadded(out, FormatDigits(v.bits(), flags));
  }
  std::string sign;
  if (v.is_negative()) {
    sign = "-";
  } else if (flags & std::ios::showpos) {
    sign = "+";
  }
  std::string digits = FormatDigits(v.magnitude(), flags);
  // Internal adjustment puts the fill between the sign and the digits, as for built-in types.
  const std::streamsize width = out.width();
  if ((flags & std::ios::adjustfield) == std::ios::internal &&
      static_cast<size_t>(width) > sign.size() + digits.size()) {
    out.width(0);
    digits.insert(0, static_cast<size_t>(width) - sign.size() - digits.size(), out.fill());
  }
  return WritePadded(out, sign + digits);
}
