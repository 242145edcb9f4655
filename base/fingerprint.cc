/*
 * Computes FarmHash's 32-, 64- and 128-bit fingerprints of a byte range. Each public function
 * picks a routine by input length, and each routine fetches words with memcpy and mixes them with
 * shared rotate, multiply and xor-shift helpers. Short inputs read overlapping words from the
 * front and the back instead of padding, so no routine reads outside the given length. The style
 * helpers feed a string view's bytes to the 64-bit form and print it as a store name.
 */
#include "base/fingerprint.h"

#include <cstring>

#include "base/string_printf.h"

namespace KRVx_farmhash {
namespace {

// These mixing constants are shared by all three widths; changing any of them changes every
// fingerprint and every name built from one.
constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;
constexpr uint32_t c1 = 0xcc9e2d51;
constexpr uint32_t c2 = 0x1b873593;

using Pair64 = std::pair<uint64_t, uint64_t>;

// Words are little-endian on every platform the system runs on; unaligned reads are fine.
inline uint64_t Fetch64(const char* p) {
  uint64_t result;
  // memcpy copies the word in machine byte order, with no alignment requirement and no aliasing
  // through the char pointer.
  std::memcpy(&result, p, sizeof result);
  return result;
}

inline uint32_t Fetch32(const char* p) {
  uint32_t result;
  std::memcpy(&result, p, sizeof result);
  return result;
}

inline uint32_t Rotate32(uint32_t value, int shift) {
  // The zero shift is split out because shifting a 32-bit value by 32 is undefined; Rotate64
  // guards 64 the same way.
  return shift == 0 ? value : (value >> shift) | (value << (32 - shift));
}

inline uint64_t Rotate64(uint64_t value, int shift) {
  return shift == 0 ? value : (value >> shift) | (value << (64 - shift));
}

inline uint32_t Fmix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

inline uint32_t Mur(uint32_t a, uint32_t h) {
  a *= c1;
  a = Rotate32(a, 17);
  a *= c2;
  h ^= a;
  h = Rotate32(h, 19);
  return h * 5 + 0xe6546b64;
}

inline uint64_t ShiftMix(uint64_t value) { return value ^ (value >> 47); }

inline uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t mul) {
  uint64_t a = (u ^ v) * mul;
  a ^= a >> 47;
  uint64_t b = (v ^ a) * mul;
  b ^= b >> 47;
  b *= mul;
  return b;
}

inline uint64_t HashLen16(uint64_t u, uint64_t v) { return HashLen16(u, v, 0x9ddfea08eb382d69ULL); }

// Shared by the 64- and 128-bit forms: both use the same short-input hash.
uint64_t HashLen0to16(const char* s, size_t len) {
  // For 8 to 16 bytes it reads the first and last words, which overlap under 16; len 10 reads
  // bytes 0-7 and 2-9.
  if (len >= 8) {
    const uint64_t mul = k2 + len * 2;
    const uint64_t a = Fetch64(s) + k2;
    const uint64_t b = Fetch64(s + len - 8);
    const uint64_t c = Rotate64(b, 37) * mul + a;
    const uint64_t d = (Rotate64(a, 25) + b) * mul;
    return HashLen16(c, d, mul);
  }
  // For 4 to 7 bytes it reads the first and last 32-bit words, which also overlap; len 5 reads
  // bytes 0-3 and 1-4.
  if (len >= 4) {
    const uint64_t mul = k2 + len * 2;
    const uint64_t a = Fetch32(s);
    return HashLen16(len + (a << 3), Fetch32(s + len - 4), mul);
  }
  // For 1 to 3 bytes it takes the first, middle and last byte; len 1 uses byte 0 three times and
  // len 3 uses bytes 0, 1 and 2. Length 0 reads nothing.
  if (len > 0) {
    const uint8_t a = static_cast<uint8_t>(s[0]);
    const uint8_t b = static_cast<uint8_t>(s[len >> 1]);
    const uint8_t c = static_cast<uint8_t>(s[len - 1]);
    const uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
    const uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
    return ShiftMix(y * k2 ^ z * k0) * k2;
  }
  return k2;
}

Pair64 WeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a,
                              uint64_t b) {
  a += w;
  b = Rotate64(b + a + z, 21);
  const uint64_t c = a;
  a += x;
  a += y;
  b += Rotate64(a, 44);
  return {a + z, b + c};
}

Pair64 WeakHashLen32WithSeeds(const char* s, uint64_t a, uint64_t b) {
  return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a, b);
}

}  // namespace

namespace farmhashmk {
namespace {

// Each byte enters b by multiply-and-add and b is xored into c, so byte order matters; length 0
// leaves b at 0 and c at 9 and still mixes in the length.
uint32_t Hash32Len0to4(const char* s, size_t len) {
  uint32_t b = 0;
  uint32_t c = 9;
  for (size_t i = 0; i < len; ++i) {
    // Bytes are mixed as signed values, as the published function does.
    const signed char v = static_cast<signed char>(s[i]);
    b = b * c1 + static_cast<uint32_t>(static_cast<int32_t>(v));
    c ^= b;
  }
  return Fmix(Mur(b, Mur(static_cast<uint32_t>(len), c)));
}

uint32_t Hash32Len5to12(const char* s, size_t len) {
  uint32_t a = static_cast<uint32_t>(len), b = static_cast<uint32_t>(len) * 5, c = 9, d = b;
  a += Fetch32(s);
  b += Fetch32(s + len - 4);
  // (len >> 1) & 4 gives offset 0 for lengths 5 to 7 and 4 for lengths 8 to 12, so the third word
  // always lies inside the input; len 12 reads bytes 4-7.
  c += Fetch32(s + ((len >> 1) & 4));
  return Fmix(Mur(c, Mur(b, Mur(a, d))));
}

uint32_t Hash32Len13to24(const char* s, size_t len) {
  // Six words are spread over the input; the first starts at len/2 - 4, which is 2 for len 13, so
  // no read starts before s or ends past len.
  uint32_t a = Fetch32(s - 4 + (len >> 1));
  const uint32_t b = Fetch32(s + 4);
  const uint32_t c = Fetch32(s + len - 8);
  const uint32_t d = Fetch32(s + (len >> 1));
  const uint32_t e = Fetch32(s);
  const uint32_t f = Fetch32(s + len - 4);
  uint32_t h = d * c1 + static_cast<uint32_t>(len);
  a = Rotate32(a, 12) + f;
  h = Mur(c, h) + a;
  a = Rotate32(a, 3) + c;
  h = Mur(e, h) + a;
  a = Rotate32(a + f, 12) + d;
  h = Mur(b, h) + a;
  return Fmix(h);
}

}  // namespace

uint32_t Hash32(const char* s, size_t len) {
  if (len <= 24) {
    if (len <= 4) return Hash32Len0to4(s, len);
    if (len <= 12) return Hash32Len5to12(s, len);
    return Hash32Len13to24(s, len);
  }
  // Above 24 bytes, the five words of the last 20 bytes seed h, g and f, and then the loop walks
  // 20-byte blocks from the start.
  uint32_t h = static_cast<uint32_t>(len), g = c1 * static_cast<uint32_t>(len), f = g;
  const uint32_t a0 = Rotate32(Fetch32(s + len - 4) * c1, 17) * c2;
  const uint32_t a1 = Rotate32(Fetch32(s + len - 8) * c1, 17) * c2;
  const uint32_t a2 = Rotate32(Fetch32(s + len - 16) * c1, 17) * c2;
  const uint32_t a3 = Rotate32(Fetch32(s + len - 12) * c1, 17) * c2;
  const uint32_t a4 = Rotate32(Fetch32(s + len - 20) * c1, 17) * c2;
  h ^= a0;
  h = Rotate32(h, 19);
  h = h * 5 + 0xe6546b64;
  h ^= a2;
  h = Rotate32(h, 19);
  h = h * 5 + 0xe6546b64;
  g ^= a1;
  g = Rotate32(g, 19);
  g = g * 5 + 0xe6546b64;
  g ^= a3;
  g = Rotate32(g, 19);
  g = g * 5 + 0xe6546b64;
  f += a4;
  f = Rotate32(f, 19) + 113;
  // (len - 1) / 20 blocks are read, at least one and never past the end: len 25 reads bytes 0-19
  // and len 45 bytes 0-39, with bytes 40-44 covered by the tail words above.
  size_t iterations = (len - 1) / 20;
  do {
    const uint32_t a = Fetch32(s);
    const uint32_t b = Fetch32(s + 4);
    const uint32_t c = Fetch32(s + 8);
    const uint32_t d = Fetch32(s + 12);
    const uint32_t e = Fetch32(s + 16);
    h += a;
    g += b;
    f += c;
    h = Mur(d, h) + e;
    g = Mur(c, g) + a;
    f = Mur(b + e * c1, f) + d;
    f += g;
    g += f;
    s += 20;
  } while (--iterations != 0);
  g = Rotate32(g, 11) * c1;
  g = Rotate32(g, 17) * c1;
  f = Rotate32(f, 11) * c1;
  f = Rotate32(f, 17) * c1;
  h = Rotate32(h + g, 19);
  h = h * 5 + 0xe6546b64;
  h = Rotate32(h, 17) * c1;
  h = Rotate32(h + f, 19);
  h = h * 5 + 0xe6546b64;
  h = Rotate32(h, 17) * c1;
  return h;
}

}  // namespace farmhashmk

namespace farmhashna {
namespace {

uint64_t HashLen17to32(const char* s, size_t len) {
  // Reads the first 16 and last 16 bytes, which overlap under 32; mul grows with len, so the same
  // words at different lengths hash differently.
  const uint64_t mul = k2 + len * 2;
  const uint64_t a = Fetch64(s) * k1;
  const uint64_t b = Fetch64(s + 8);
  const uint64_t c = Fetch64(s + len - 8) * mul;
  const uint64_t d = Fetch64(s + len - 16) * k2;
  return HashLen16(Rotate64(a + b, 43) + Rotate64(c, 30) + d, a + Rotate64(b + k2, 18) + c, mul);
}

uint64_t HashLen33to64(const char* s, size_t len) {
  const uint64_t mul = k2 + len * 2;
  // Reads the first and last 32 bytes and chains the first HashLen16 result, z, into the second
  // half.
  const uint64_t a = Fetch64(s) * k2;
  const uint64_t b = Fetch64(s + 8);
  const uint64_t c = Fetch64(s + len - 8) * mul;
  const uint64_t d = Fetch64(s + len - 16) * k2;
  const uint64_t y = Rotate64(a + b, 43) + Rotate64(c, 30) + d;
  const uint64_t z = HashLen16(y, a + Rotate64(b + k2, 18) + c, mul);
  const uint64_t e = Fetch64(s + 16) * mul;
  const uint64_t f = Fetch64(s + 24);
  const uint64_t g = (y + Fetch64(s + len - 32)) * mul;
  const uint64_t h = (z + Fetch64(s + len - 24)) * mul;
  return HashLen16(Rotate64(e + f, 43) + Rotate64(g, 30) + h, e + Rotate64(f + a, 18) + g, mul);
}

}  // namespace

uint64_t Hash64(const char* s, size_t len) {
  constexpr uint64_t seed = 81;
  if (len <= 16) return HashLen0to16(s, len);
  if (len <= 32) return HashLen17to32(s, len);
  if (len <= 64) return HashLen33to64(s, len);

  uint64_t x = seed;
  uint64_t y = seed * k1 + 113;
  uint64_t z = ShiftMix(y * k2 + 113) * k2;
  Pair64 v{0, 0};
  Pair64 w{0, 0};
  x = x * k2 + Fetch64(s);

  // Blocks of 64 bytes; the last 1 to 64 bytes are taken from the end of the input.
  const char* end = s + ((len - 1) / 64) * 64;
  // end is where the final 1 to 64 bytes begin and last64 where the final 64 begin. len 65 gives
  // end s+64 and last64 s+1, and len 128 gives both s+64, so the closing block may overlap bytes
  // already mixed.
  const char* last64 = end + ((len - 1) & 63) - 63;
  do {
    x = Rotate64(x + y + v.first + Fetch64(s + 8), 37) * k1;
    y = Rotate64(y + v.second + Fetch64(s + 48), 42) * k1;
    x ^= w.second;
    y += v.first + Fetch64(s + 40);
    z = Rotate64(z + w.first, 33) * k1;
    v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
    w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
    std::swap(z, x);
    s += 64;
  } while (s != end);
  // The closing multiplier depends on z's low byte, and the count of trailing bytes is added to
  // w.first before the last block.
  const uint64_t mul = k1 + ((z & 0xff) << 1);
  s = last64;
  w.first += ((len - 1) & 63);
  v.first += w.first;
  w.first += v.first;
  x = Rotate64(x + y + v.first + Fetch64(s + 8), 37) * mul;
  y = Rotate64(y + v.second + Fetch64(s + 48), 42) * mul;
  x ^= w.second * 9;
  y += v.first * 9 + Fetch64(s + 40);
  z = Rotate64(z + w.first, 33) * mul;
  v = WeakHashLen32WithSeeds(s, v.second * mul, x + w.first);
  w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
  std::swap(z, x);
  return HashLen16(HashLen16(v.first, w.first, mul) + ShiftMix(y) * k0 + z,
                   HashLen16(v.second, w.second, mul) + x, mul);
}

}  // namespace farmhashna

namespace farmhashcc {
namespace {

// This handles 128-bit inputs under 128 bytes. Up to 16 bytes it reuses the short 64-bit hash and
// reads a word only when len is at least 8.
Pair64 CityMurmur(const char* s, size_t len, Pair64 seed) {
  uint64_t a = seed.first;
  uint64_t b = seed.second;
  uint64_t c = 0;
  uint64_t d = 0;
  if (len <= 16) {
    a = ShiftMix(a * k1) * k1;
    c = b * k1 + HashLen0to16(s, len);
    d = ShiftMix(a + (len >= 8 ? Fetch64(s) : c));
  } else {
    // The last 16 bytes go into c and d here, before the loop walks the front of the input.
    c = HashLen16(Fetch64(s + len - 8) + k1, a);
    d = HashLen16(b + len, c + Fetch64(s + len - 16));
    a += d;
    // 16-byte steps while bytes remain beyond the first 16; the tail was mixed in above.
    size_t remaining = len - 16;
    do {
      a ^= ShiftMix(Fetch64(s) * k1) * k1;
      a *= k1;
      b ^= a;
      c ^= ShiftMix(Fetch64(s + 8) * k1) * k1;
      c *= k1;
      d ^= c;
      s += 16;
      // remaining counts down to zero without wrapping: len 17 takes one step over bytes 0-15 and
      // len 33 two steps over bytes 0-31, so no step reads past len.
      remaining = remaining > 16 ? remaining - 16 : 0;
    } while (remaining > 0);
  }
  a = HashLen16(a, c);
  b = HashLen16(d, b);
  return {a ^ b, HashLen16(b, a)};
}

}  // namespace

// From 128 bytes on, each pass of the main loop consumes 128 bytes as two 64-byte rounds; shorter
// inputs go to CityMurmur.
Pair64 CityHash128WithSeed(const char* s, size_t len, Pair64 seed) {
  if (len < 128) return CityMurmur(s, len, seed);

  Pair64 v, w;
  uint64_t x = seed.first;
  uint64_t y = seed.second;
  uint64_t z = len * k1;
  v.first = Rotate64(y ^ k1, 49) * k1 + Fetch64(s);
  v.second = Rotate64(v.first, 42) * k1 + Fetch64(s + 8);
  w.first = Rotate64(y + z, 35) * k1 + x;
  w.second = Rotate64(x + Fetch64(s + 88), 53) * k1;

  do {
    for (int half = 0; half < 2; ++half) {
      x = Rotate64(x + y + v.first + Fetch64(s + 8), 37) * k1;
      y = Rotate64(y + v.second + Fetch64(s + 48), 42) * k1;
      x ^= w.second;
      y += v.first + Fetch64(s + 40);
      z = Rotate64(z + w.first, 33) * k1;
      v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
      w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
      std::swap(z, x);
      s += 64;
    }
    len -= 128;
  } while (len >= 128);
  x += Rotate64(v.first + z, 49) * k0;
  y = y * k0 + Rotate64(w.second, 37);
  z = z * k0 + Rotate64(w.first, 27);
  w.first *= 9;
  v.first *= k0;
  // Up to four 32-byte chunks from the end of what is left.
  for (size_t tail_done = 0; tail_done < len;) {
    // Chunks run back from the end of what is left. When that is not a multiple of 32, the last
    // chunk starts before s and rereads consumed bytes, which exist because at least 128 were
    // consumed. With 40 left it reads s+8 to s+39, then s-24 to s+7; with 0 left the loop is
    // skipped.
    tail_done += 32;
    y = Rotate64(x + y, 42) * k0 + v.second;
    w.first += Fetch64(s + len - tail_done + 16);
    x = x * k0 + w.first;
    z += w.second + Fetch64(s + len - tail_done);
    w.second += v.first;
    v = WeakHashLen32WithSeeds(s + len - tail_done, v.first + z, v.second);
    v.first *= k0;
  }
  x = HashLen16(x, v.first);
  y = HashLen16(y + z, w.first);
  return {HashLen16(x + v.second, w.second) + y, HashLen16(x + w.second, y + v.second)};
}

}  // namespace farmhashcc

uint32_t Fingerprint32(const char* bytes, size_t length) {
  return farmhashmk::Hash32(bytes, length);
}

uint64_t Fingerprint64(const char* bytes, size_t length) {
  return farmhashna::Hash64(bytes, length);
}

std::pair<uint64_t, uint64_t> Fingerprint128(const char* bytes, size_t length) {
  // Under 16 bytes the whole input is hashed with fixed seeds. From 16 on, the first two words
  // become the seed and only the rest is hashed, so exactly 16 bytes hash an empty remainder.
  if (length < 16) return farmhashcc::CityHash128WithSeed(bytes, length, {k0, k1});
  return farmhashcc::CityHash128WithSeed(bytes + 16, length - 16,
                                         {Fetch64(bytes), Fetch64(bytes + 8) + k0});
}

}  // namespace KRVx_farmhash

uint64_t FingerprintForStyle(std::string_view paintText) {
  // The string_view overload passes data and size, so no terminating zero is hashed.
  return KRVx_farmhash::Fingerprint64(paintText);
}

std::string StyledMapStoreName(std::string_view paintText) {
  // %llx prints no leading zeros, so a fingerprint whose top hex digit is zero gives fewer than 16
  // digits; 0xabc gives StyledMapabc.
  return krvcore::utils::krvutils::KRVx_StringPrintf(
      "StyledMap%llx", static_cast<unsigned long long>(FingerprintForStyle(paintText)));
}
