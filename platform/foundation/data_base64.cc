/*
 * Encodes and decodes standard base64 for Data. Encoding packs each three bytes into a 24-bit
 * number and emits four six-bit indices into the alphabet, padding a final one or two bytes with
 * "=". Decoding reverses this through a 256-entry table built at compile time, where -1 marks
 * bytes outside the alphabet; padding and white space are handled apart.
 */
#include <array>

#include "platform/foundation/data.h"

namespace platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  // Every byte starts invalid, then each alphabet character gets its index 0 to 63, so '=' and
  // white space stay at -1.
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}

constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string Data::base64String() const {
  std::string out;
  // Four characters per three bytes, rounded up: 4 bytes give 8.
  out.reserve((length_ + 2) / 3 * 4);
  const uint8_t* p = bytes();
  size_t i = 0;
  for (; i + 3 <= length_; i += 3) {
    uint32_t n = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out.push_back(kAlphabet[n >> 18]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  // One leftover byte fills two characters plus "==", and two leftover bytes fill three plus "=":
  // "f" gives "Zg==" and "fo" gives "Zm8=".
  if (size_t rest = length_ - i) {
    uint32_t n = p[i] << 16;
    if (rest == 2) n |= p[i + 1] << 8;
    out.push_back(kAlphabet[n >> 18]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<Data> Data::fromBase64(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int count = 0;    // sextets in the current quantum
  int padding = 0;  // '=' seen
  for (char c : text) {
    if (IsSpace(c)) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int8_t v = kDecode[static_cast<uint8_t>(c)];
    // Any sextet after "=" fails, so "Zm=9" is refused.
    if (v < 0 || padding > 0) return std::nullopt;  // bad character, or data after padding
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(bits >> 16));
      out.push_back(static_cast<uint8_t>(bits >> 8));
      out.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // A final quantum of 2 or 3 sextets carries 1 or 2 bytes; padding, when present, must complete
  // it to four characters.
  if (count == 1) return std::nullopt;
  // "Zm9v=" has count 0 with padding and fails. "Zm8=" has 3 + 1 = 4 and is accepted; padding is
  // optional, so "Zm8" also decodes.
  if (padding > 0 && (count == 0 || count + padding != 4)) return std::nullopt;
  if (count == 2) {
    // Two sextets hold 12 bits: the top 8 form the byte and the low 4 are dropped. Three sextets
    // hold 18 bits, giving two bytes and dropping 2 bits.
    out.push_back(static_cast<uint8_t>(bits >> 4));
  } else if (count == 3) {
    out.push_back(static_cast<uint8_t>(bits >> 10));
    out.push_back(static_cast<uint8_t>(bits >> 2));
  }
  return Data(std::move(out));
}

}  // namespace platform
