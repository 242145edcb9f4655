#pragma once

#include <cstdint>
#include <iosfwd>

// Unsigned 128-bit integer: the low word, then the high word. Arithmetic is modulo 2^128;
// ordering compares the high words first, then the low words.
class KRVx_uint128 {
 public:
  constexpr KRVx_uint128() = default;
  constexpr KRVx_uint128(uint64_t low) : lo_(low) {}  // NOLINT: implicit on purpose
  constexpr KRVx_uint128(uint64_t high, uint64_t low) : lo_(low), hi_(high) {}

  constexpr uint64_t low() const { return lo_; }
  constexpr uint64_t high() const { return hi_; }

  friend constexpr bool operator==(KRVx_uint128 a, KRVx_uint128 b) {
    return a.lo_ == b.lo_ && a.hi_ == b.hi_;
  }
  friend constexpr bool operator<(KRVx_uint128 a, KRVx_uint128 b) {
    return a.hi_ != b.hi_ ? a.hi_ < b.hi_ : a.lo_ < b.lo_;
  }
  friend constexpr bool operator>(KRVx_uint128 a, KRVx_uint128 b) { return b < a; }
  friend constexpr bool operator<=(KRVx_uint128 a, KRVx_uint128 b) { return !(b < a); }
  friend constexpr bool operator>=(KRVx_uint128 a, KRVx_uint128 b) { return !(a < b); }

  constexpr KRVx_uint128& operator+=(KRVx_uint128 b) {
    const uint64_t lo = lo_ + b.lo_;
    hi_ += b.hi_ + (lo < lo_ ? 1 : 0);
    lo_ = lo;
    return *this;
  }
  constexpr KRVx_uint128& operator-=(KRVx_uint128 b) {
    const uint64_t borrow = lo_ < b.lo_ ? 1 : 0;
    lo_ -= b.lo_;
    hi_ -= b.hi_ + borrow;
    return *this;
  }
  KRVx_uint128& operator*=(KRVx_uint128 b);
  KRVx_uint128& operator/=(KRVx_uint128 divisor);
  KRVx_uint128& operator%=(KRVx_uint128 divisor);

  // Shifts by 128 or more give 0.
  constexpr KRVx_uint128& operator<<=(int n) {
    if (n >= 128) {
      hi_ = lo_ = 0;
    } else if (n >= 64) {
      hi_ = lo_ << (n - 64);
      lo_ = 0;
    } else if (n > 0) {
      hi_ = (hi_ << n) | (lo_ >> (64 - n));
      lo_ <<= n;
    }
    return *this;
  }
  constexpr KRVx_uint128& operator>>=(int n) {
    if (n >= 128) {
      hi_ = lo_ = 0;
    } else if (n >= 64) {
      lo_ = hi_ >> (n - 64);
      hi_ = 0;
    } else if (n > 0) {
      lo_ = (lo_ >> n) | (hi_ << (64 - n));
      hi_ >>= n;
    }
    return *this;
  }
  constexpr KRVx_uint128& operator&=(KRVx_uint128 b) {
    lo_ &= b.lo_;
    hi_ &= b.hi_;
    return *this;
  }
  constexpr KRVx_uint128& operator|=(KRVx_uint128 b) {
    lo_ |= b.lo_;
    hi_ |= b.hi_;
    return *this;
  }
  constexpr KRVx_uint128& operator^=(KRVx_uint128 b) {
    lo_ ^= b.lo_;
    hi_ ^= b.hi_;
    return *this;
  }
  constexpr KRVx_uint128 operator~() const { return KRVx_uint128(~hi_, ~lo_); }
  constexpr KRVx_uint128 operator-() const { return KRVx_uint128() - *this; }
  constexpr KRVx_uint128& operator++() { return *this += 1; }
  constexpr KRVx_uint128& operator--() { return *this -= 1; }

  friend constexpr KRVx_uint128 operator+(KRVx_uint128 a, KRVx_uint128 b) { return a += b; }
  friend constexpr KRVx_uint128 operator-(KRVx_uint128 a, KRVx_uint128 b) { return a -= b; }
  friend KRVx_uint128 operator*(KRVx_uint128 a, KRVx_uint128 b) { return a *= b; }
  friend KRVx_uint128 operator/(KRVx_uint128 a, KRVx_uint128 b) { return a /= b; }
  friend KRVx_uint128 operator%(KRVx_uint128 a, KRVx_uint128 b) { return a %= b; }
  friend constexpr KRVx_uint128 operator<<(KRVx_uint128 a, int n) { return a <<= n; }
  friend constexpr KRVx_uint128 operator>>(KRVx_uint128 a, int n) { return a >>= n; }
  friend constexpr KRVx_uint128 operator&(KRVx_uint128 a, KRVx_uint128 b) { return a &= b; }
  friend constexpr KRVx_uint128 operator|(KRVx_uint128 a, KRVx_uint128 b) { return a |= b; }
  friend constexpr KRVx_uint128 operator^(KRVx_uint128 a, KRVx_uint128 b) { return a ^= b; }

  // Writes both results. A zero divisor is a fatal check.
  static void DivModImpl(KRVx_uint128 dividend, KRVx_uint128 divisor, KRVx_uint128* quotient_ret,
                         KRVx_uint128* remainder_ret);

 private:
  uint64_t lo_ = 0;
  uint64_t hi_ = 0;
};

inline constexpr KRVx_uint128 KRVx_kuint128max(~uint64_t{0}, ~uint64_t{0});

constexpr uint64_t KRVx_Uint128Low64(KRVx_uint128 v) { return v.low(); }
constexpr uint64_t KRVx_Uint128High64(KRVx_uint128 v) { return v.high(); }

// Writes the value in the stream's base (show-base and upper-case honoured) and pads to the
// stream's width, in one write.
std::ostream& operator<<(std::ostream& out, KRVx_uint128 v);

// Signed 128-bit integer in two's complement over the same two words. Division truncates
// towards zero; the most negative value divided by -1 wraps to itself.
class KRVx_int128 {
 public:
  constexpr KRVx_int128() = default;
  constexpr KRVx_int128(int64_t v)  // NOLINT: implicit on purpose
      : bits_(v < 0 ? ~uint64_t{0} : 0, static_cast<uint64_t>(v)) {}
  constexpr KRVx_int128(int64_t high, uint64_t low) : bits_(static_cast<uint64_t>(high), low) {}
  static constexpr KRVx_int128 FromBits(KRVx_uint128 bits) {
    KRVx_int128 v;
    v.bits_ = bits;
    return v;
  }

  constexpr KRVx_uint128 bits() const { return bits_; }
  constexpr int64_t high() const { return static_cast<int64_t>(bits_.high()); }
  constexpr uint64_t low() const { return bits_.low(); }
  constexpr bool is_negative() const { return high() < 0; }
  // |v| as an unsigned value; the most negative value gives 2^127.
  constexpr KRVx_uint128 magnitude() const { return is_negative() ? -bits_ : bits_; }

  friend constexpr bool operator==(KRVx_int128 a, KRVx_int128 b) { return a.bits_ == b.bits_; }
  friend constexpr bool operator<(KRVx_int128 a, KRVx_int128 b) {
    return a.high() != b.high() ? a.high() < b.high() : a.low() < b.low();
  }
  friend constexpr bool operator>(KRVx_int128 a, KRVx_int128 b) { return b < a; }
  friend constexpr bool operator<=(KRVx_int128 a, KRVx_int128 b) { return !(b < a); }
  friend constexpr bool operator>=(KRVx_int128 a, KRVx_int128 b) { return !(a < b); }

  constexpr KRVx_int128 operator-() const { return FromBits(-bits_); }
  friend constexpr KRVx_int128 operator+(KRVx_int128 a, KRVx_int128 b) {
    return FromBits(a.bits_ + b.bits_);
  }
  friend constexpr KRVx_int128 operator-(KRVx_int128 a, KRVx_int128 b) {
    return FromBits(a.bits_ - b.bits_);
  }
  friend KRVx_int128 operator*(KRVx_int128 a, KRVx_int128 b) { return FromBits(a.bits_ * b.bits_); }
  // A zero divisor is the same fatal check as for the unsigned type.
  friend KRVx_int128 operator/(KRVx_int128 a, KRVx_int128 b);
  friend KRVx_int128 operator%(KRVx_int128 a, KRVx_int128 b);
  KRVx_int128& operator+=(KRVx_int128 b) { return *this = *this + b; }
  KRVx_int128& operator-=(KRVx_int128 b) { return *this = *this - b; }
  KRVx_int128& operator*=(KRVx_int128 b) { return *this = *this * b; }
  KRVx_int128& operator/=(KRVx_int128 b) { return *this = *this / b; }
  KRVx_int128& operator%=(KRVx_int128 b) { return *this = *this % b; }

 private:
  KRVx_uint128 bits_;
};

inline constexpr KRVx_int128 KRVx_kint128max(INT64_MAX, ~uint64_t{0});
inline constexpr KRVx_int128 KRVx_kint128min(INT64_MIN, 0);

// Decimal with a leading '-' for negative values; in hexadecimal and octal the two's-complement
// bits are written, as the stream does for the built-in signed types.
std::ostream& operator<<(std::ostream& out, KRVx_int128 v);
