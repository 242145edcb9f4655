/*
 * Parses, prints, hashes and compares feature identifiers made of a cell id and a fingerprint.
 * Text enters through GetCellIdAndFingerprintFromString, which both the text constructor and
 * MakeFeatureIDWithURLString use. A FeatureID stays the all-zero invalid default unless parsing
 * succeeds, and then the two-number constructor also fixes its hash. IdentifierStringValue and
 * IdentifierServerString print in the other direction, and their output parses back to the same
 * identifier.
 */
#include "model/feature_id.h"

#include <charconv>
#include <cinttypes>
#include <cstring>
#include <string_view>

#include "platform/foundation/text.h"

namespace krvcore::model {

namespace {

constexpr uint64_t kMask48 = 0x0000FFFFFFFFFFF0ull;

// Mixes both numbers into the value that std::hash returns. Worked example: cell 1 with
// fingerprint 2 gives a = 0 and b = h = 0x100000000. Shifted and masked this is 0x1000000000, and
// xor with the low fingerprint word 2 gives 0x1000000002.
uint64_t FeatureHash(uint64_t cellId, uint64_t fingerprint) {
  const uint64_t a = ((cellId >> 12) & kMask48) | (cellId >> 60);
  const uint64_t b = ((cellId & 0xFFFF) << 32) | (fingerprint >> 32);
  const uint64_t h = a ^ b;
  return (((h << 4) & kMask48) | (h >> 44)) ^ (fingerprint & 0xFFFFFFFF);
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// An unsigned number the way a text stream reads one: leading white space skipped, then
// digits of the base. Unlike a stream, a '-' is refused rather than wrapped round to a huge
// value. Returns the position after the number, or npos on failure.
size_t ReadUnsigned(std::string_view text, size_t pos, int base, uint64_t* out) {
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  // std::from_chars accepts no '+', so one is skipped here. A '-' makes it fail for an unsigned
  // value, and a value past 2^64 - 1 fails as out of range.
  if (pos < text.size() && text[pos] == '+') ++pos;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), value, base);
  if (ec != std::errc()) return std::string_view::npos;
  *out = value;
  return static_cast<size_t>(end - text.data());
}

}  // namespace

bool GetCellIdAndFingerprintFromString(const char* text, uint64_t* cellId, uint64_t* fingerprint) {
  if (!text || !*text) return false;
  const std::string_view all(text);
  // With no ':' anywhere, the text is read as a decimal fingerprint and the cell id output is left
  // untouched.
  if (all.find(':') == std::string_view::npos) {
    std::string_view part = all;
    const size_t first = part.find(',');
    if (first != std::string_view::npos) {
      const size_t second = part.find(',', first + 1);
      if (second == std::string_view::npos) return false;
      part = part.substr(second + 1);
    }
    // The length is checked before parsing, so 22 characters fail even when the number is small.
    if (part.empty() || part.size() > 21) return false;
    uint64_t value = 0;
    const size_t end = ReadUnsigned(part, 0, 10, &value);
    if (end == std::string_view::npos) return false;
    *fingerprint = value;
    // The fingerprint is already written when trailing text, as in "12a", makes this return false.
    return end == part.size();
  }
  // "0x", the cell id, one separator character, "0x", the fingerprint, nothing after.
  if (!all.starts_with("0x")) return false;
  uint64_t cell = 0;
  // from_chars takes no "0x" prefix, so reading starts after it; a bare "0x" followed by ':' fails
  // here.
  size_t pos = ReadUnsigned(all, 2, 16, &cell);
  if (pos == std::string_view::npos) return false;
  *cellId = cell;
  if (pos >= all.size()) return false;
  // The separator character is skipped without being checked; the ':' found above only selects
  // this branch.
  ++pos;
  if (all.substr(pos, 2) != "0x") return false;
  uint64_t value = 0;
  pos = ReadUnsigned(all, pos + 2, 16, &value);
  if (pos == std::string_view::npos) return false;
  *fingerprint = value;
  return pos == all.size();
}

FeatureID::FeatureID(uint64_t cellId, uint64_t fingerprint)
    : cell_id_(cellId),
      fingerprint_(fingerprint),
      hash_(FeatureHash(cellId, fingerprint)),
      valid_(true) {}

// The members keep their zero defaults and valid_ stays false unless the whole text parses;
// partial outputs land in locals and are dropped.
FeatureID::FeatureID(const char* text) {
  uint64_t cell = 0, fingerprint = 0;
  if (GetCellIdAndFingerprintFromString(text, &cell, &fingerprint))
    *this = FeatureID(cell, fingerprint);
}

std::string IdentifierStringValue(bool valid, uint64_t cellId, uint64_t fingerprint) {
  if (!valid) return "";
  // Lowercase hex without leading zeros, so fingerprint 12345 with cell 0 prints "0x0:0x3039".
  return platform::StringPrintf("0x%" PRIx64 ":0x%" PRIx64, cellId, fingerprint);
}

std::string IdentifierServerString(bool valid, uint64_t cellId, uint64_t fingerprint) {
  if (!valid) return "";
  // A zero cell id prints as a bare decimal fingerprint, which the decimal branch of the parser
  // reads back with cell id 0.
  if (cellId == 0) return platform::StringPrintf("%" PRIu64, fingerprint);
  return IdentifierStringValue(valid, cellId, fingerprint);
}

std::string FeatureID::ServerString() const {
  return IdentifierServerString(valid_, cell_id_, fingerprint_);
}

std::string FeatureID::StringValue() const {
  return IdentifierStringValue(valid_, cell_id_, fingerprint_);
}

bool FeatureID::IsEqualWithAllowedZeroCellID(const FeatureID& other) const {
  // When both cell ids are set, the stored hashes are compared rather than the fields.
  if (cell_id_ != 0 && other.cell_id_ != 0) return hash_ == other.hash_;
  return fingerprint_ == other.fingerprint_;
}

FeatureID MakeFeatureIDWithURLString(const char* url) {
  if (!url || !*url) return FeatureID();
  const std::string_view text(url);
  const size_t query = text.find('?');
  if (query == std::string_view::npos) return FeatureID();
  // Keys are searched for only from the '?' on, and "ftid=" wins over "cid=" wherever each
  // appears.
  size_t key = text.find("ftid=", query);
  size_t valueStart = key + 5;
  if (key == std::string_view::npos) {
    key = text.find("cid=", query);
    if (key == std::string_view::npos) return FeatureID();
    valueStart = key + 4;
  }
  const size_t valueEnd = text.find('&', valueStart);
  const std::string value(text.substr(valueStart, valueEnd == std::string_view::npos
                                                      ? std::string_view::npos
                                                      : valueEnd - valueStart));
  // The values of both keys go through the same parser, so either key accepts the decimal or the
  // hexadecimal form; a failed parse gives an invalid identifier.
  return FeatureID(value.c_str());
}

}  // namespace krvcore::model
