/*
 * Checks both 128-bit types against the compiler's unsigned __int128 and __int128, over a fixed
 * table of boundary values plus seeded pseudo-random ones. Ref and Make convert between the two
 * representations, RefDecimal builds the expected decimal text, and Print formats one value under
 * chosen stream flags, width and fill. The cases cover arithmetic, shifts, ordering, division,
 * output in every base with padding, signed division and printing, and the fatal report for a zero
 * divisor.
 */
#include "base/int128.h"

#include <doctest/doctest.h>

#include <iomanip>
#include <random>
#include <sstream>
#include <vector>

#include "base/log_test_util.h"

namespace {

using u128 = unsigned __int128;

// The high word is shifted into the top 64 bits and the low word is OR-ed into the rest, so
// Ref(Make(v)) == v for every v.
u128 Ref(KRVx_uint128 v) { return (u128{v.high()} << 64) | v.low(); }
KRVx_uint128 Make(u128 v) {
  return KRVx_uint128(static_cast<uint64_t>(v >> 64), static_cast<uint64_t>(v));
}

// Decimal text of the compiler's 128-bit value, built digit by digit.
std::string RefDecimal(u128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v != 0) {
    // Each digit is prepended because the remainder yields the least significant digit first: 120
    // gives "0", then "20", then "120".
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

std::vector<u128> Table() {
  std::vector<u128> values = {0,
                              1,
                              2,
                              5,
                              7,
                              0xFFFFFFFFull,
                              u128{1} << 32,
                              ~uint64_t{0},
                              u128{1} << 64,
                              (u128{1} << 64) + 1,
                              (u128{1} << 127) - 1,
                              u128{1} << 127,
                              ~u128{0} - 1,
                              ~u128{0}};
  // A fixed seed makes the 40 extra values the same on every run, so a failure can be reproduced.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 40; ++i) {
    const u128 v = (u128{rng()} << 64) | rng();
    // Shifting right by 0 to 127 bits spreads the random values over every magnitude, so small,
    // one-word and two-word operands all occur.
    values.push_back(v >> (rng() % 128));
  }
  return values;
}

std::string Print(KRVx_uint128 v, std::ios_base::fmtflags flags, int width = 0, char fill = ' ') {
  std::ostringstream os;
  os.flags(flags);
  os.fill(fill);
  os.width(width);
  os << v;
  // Formatted output must reset the width to 0, as the standard inserters do; a leftover width
  // would pad the next write as well.
  CHECK(os.width() == 0);
  return os.str();
}

}  // namespace

TEST_CASE("uint128 arithmetic agrees with the compiler over extreme and random values") {
  const std::vector<u128> values = Table();
  // Every ordered pair of table values is tried, so each operator meets zero, one, the word
  // boundaries and the maximum on both sides.
  for (u128 a : values) {
    for (u128 b : values) {
      const KRVx_uint128 x = Make(a), y = Make(b);
      CAPTURE(RefDecimal(a));
      CAPTURE(RefDecimal(b));
      CHECK(Ref(x + y) == a + b);
      CHECK(Ref(x - y) == a - b);
      CHECK(Ref(x * y) == a * b);
      CHECK(Ref(x & y) == (a & b));
      CHECK(Ref(x | y) == (a | b));
      CHECK(Ref(x ^ y) == (a ^ b));
      CHECK((x < y) == (a < b));
      CHECK((x == y) == (a == b));
      // Division is compared only for a non-zero divisor, because a zero divisor is the fatal path
      // tested in the last case.
      if (b != 0) {
        KRVx_uint128 q, r;
        KRVx_uint128::DivModImpl(x, y, &q, &r);
        CHECK(Ref(q) == a / b);
        CHECK(Ref(r) == a % b);
        CHECK(Ref(x / y) == a / b);
        CHECK(Ref(x % y) == a % b);
      }
    }
    // The shifts 63, 64 and 65 straddle the word boundary, where the shift operators switch
    // between their in-word and cross-word branches.
    for (int shift : {0, 1, 31, 63, 64, 65, 127}) {
      CHECK(Ref(Make(a) << shift) == a << shift);
      CHECK(Ref(Make(a) >> shift) == a >> shift);
    }
    CHECK(Ref(~Make(a)) == ~a);
    CHECK(Ref(-Make(a)) == -a);
  }
}

TEST_CASE("uint128 division edge cases and ordering by high word") {
  KRVx_uint128 q, r;
  KRVx_uint128::DivModImpl(KRVx_kuint128max, 1, &q, &r);
  CHECK(q == KRVx_kuint128max);
  CHECK(r == 0);
  KRVx_uint128::DivModImpl(KRVx_uint128(3, 9), KRVx_uint128(3, 9), &q, &r);
  CHECK(q == 1);
  CHECK(r == 0);
  KRVx_uint128::DivModImpl(5, 7, &q, &r);
  CHECK(q == 0);
  CHECK(r == 5);
  CHECK(KRVx_uint128(1, 0) > KRVx_uint128(0, ~uint64_t{0}));
  CHECK(Ref(KRVx_kuint128max) == ~u128{0});
}

TEST_CASE("uint128 prints in every base with padding and prefixes") {
  const std::vector<u128> values = Table();
  for (u128 a : values) {
    CHECK(Print(Make(a), std::ios::dec) == RefDecimal(a));
  }
  SUBCASE("two-part decimal and hexadecimal with show-base") {
    CHECK(Print(KRVx_uint128(1, 0), std::ios::dec) == "18446744073709551616");
    CHECK(Print(KRVx_uint128(1, 0), std::ios::hex) == "10000000000000000");
    CHECK(Print(KRVx_kuint128max, std::ios::hex | std::ios::showbase) ==
          "0x" + std::string(32, 'f'));
    CHECK(Print(KRVx_kuint128max, std::ios::hex | std::ios::showbase | std::ios::uppercase) ==
          "0X" + std::string(32, 'F'));
    // 128 bits make 42 full octal digits plus 2 leftover bits, so the maximum is "3" followed by
    // 42 sevens.
    CHECK(Print(KRVx_kuint128max, std::ios::oct) == "3" + std::string(42, '7'));
    // For 2^70, 70 = 23 * 3 + 1, so the single leftover bit gives a leading "2" followed by 23
    // zeros.
    CHECK(Print(KRVx_uint128(0, 1) << 70, std::ios::oct) == "2" + std::string(23, '0'));
  }
  SUBCASE("padding to the stream width") {
    CHECK(Print(12345, std::ios::dec | std::ios::left, 30, '*') == "12345" + std::string(25, '*'));
    CHECK(Print(12345, std::ios::dec | std::ios::right, 30, '*') == std::string(25, '*') + "12345");
    // With no sign or prefix to split around, internal padding puts all the fill before the
    // digits, the same as right alignment.
    CHECK(Print(12345, std::ios::dec | std::ios::internal, 30) == std::string(25, ' ') + "12345");
    CHECK(Print(0, std::ios::dec) == "0");
  }
}

TEST_CASE("int128 agrees with the compiler signed type") {
  using i128 = __int128;
  std::vector<i128> values;
  for (u128 v : Table()) values.push_back(static_cast<i128>(v));
  for (i128 a : values) {
    const KRVx_int128 x = KRVx_int128::FromBits(Make(static_cast<u128>(a)));
    for (i128 b : values) {
      const KRVx_int128 y = KRVx_int128::FromBits(Make(static_cast<u128>(b)));
      CHECK(Ref((x + y).bits()) == static_cast<u128>(a + b));
      // The reference product is taken in unsigned arithmetic, where wrapping is defined, and its
      // low 128 bits match the signed product.
      CHECK(Ref((x * y).bits()) == static_cast<u128>(static_cast<u128>(a) * static_cast<u128>(b)));
      CHECK((x < y) == (a < b));
      // The most negative value divided by -1 has no __int128 result, so that one pair is left out
      // of the division checks.
      const bool overflow = a == static_cast<i128>(u128{1} << 127) && b == -1;
      if (b != 0 && !overflow) {
        CHECK(Ref((x / y).bits()) == static_cast<u128>(a / b));
        CHECK(Ref((x % y).bits()) == static_cast<u128>(a % b));
      }
    }
    std::ostringstream os;
    os << x;
    const std::string expected =
        a < 0 ? "-" + RefDecimal(static_cast<u128>(0) - static_cast<u128>(a)) : RefDecimal(a);
    CHECK(os.str() == expected);
  }
  std::ostringstream os;
  // Internal fill goes between the sign and the digits: a width of 8 holding "-" and "42" leaves
  // room for five zeros.
  os << std::setw(8) << std::internal << std::setfill('0') << KRVx_int128(-42);
  CHECK(os.str() == "-0000042");
}

TEST_CASE("uint128 division by zero writes its fatal line and aborts") {
  // RunInChild reports whether the body aborted and what it wrote to stderr. The expected line
  // names both words of the dividend, hi=1 and lo=2.
  const auto outcome = base_test::RunInChild([] {
    KRVx_uint128 x(1, 2);
    x /= KRVx_uint128(0);
  });
  CHECK(outcome.aborted);
  CHECK(outcome.stderr_text ==
        "[FATAL]native : int128.cc:60 Division or mod by zero: dividend.hi=1, lo=2\n");
}
