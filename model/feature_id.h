#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace krvcore::model {

// Reads a feature identifier text: a decimal fingerprint ("12345", or the part after the second
// ',' of "a,b,12345"), or the hexadecimal pair "0x<cell id>:0x<fingerprint>". Outputs are
// written only as far as parsing gets; callers zero them first. Nothing is reported on failure.
bool GetCellIdAndFingerprintFromString(const char* text, uint64_t* cellId, uint64_t* fingerprint);

// A map feature named by the servers: a cell id (0 when unknown) and a fingerprint. An invalid
// identifier is a marker, all zero, that prints as the empty text.
class FeatureID {
 public:
  FeatureID() = default;
  explicit FeatureID(uint64_t fingerprint) : FeatureID(0, fingerprint) {}
  FeatureID(uint64_t cellId, uint64_t fingerprint);
  explicit FeatureID(const char* text);

  uint64_t cell_id() const { return cell_id_; }
  uint64_t fingerprint() const { return fingerprint_; }
  uint64_t hash() const { return hash_; }
  bool valid() const { return valid_; }

  // The form sent back to servers: decimal for a zero cell id, else "0x%qx:0x%qx".
  std::string ServerString() const;
  std::string StringValue() const;

  // The valid flag and the hash take no part in equality or order.
  bool operator==(const FeatureID& other) const {
    return cell_id_ == other.cell_id_ && fingerprint_ == other.fingerprint_;
  }
  bool operator!=(const FeatureID& other) const { return !(*this == other); }
  bool operator<(const FeatureID& other) const {
    return cell_id_ != other.cell_id_ ? cell_id_ < other.cell_id_
                                      : fingerprint_ < other.fingerprint_;
  }
  // Tolerates a missing cell id: with either cell id 0 only the fingerprints count.
  bool IsEqualWithAllowedZeroCellID(const FeatureID& other) const;

 private:
  uint64_t cell_id_ = 0;
  uint64_t fingerprint_ = 0;
  uint64_t hash_ = 0;
  bool valid_ = false;
};

// The identifier in a link to a feature: the value of "ftid=" (hexadecimal pair) or, failing
// that, "cid=" (decimal fingerprint) after the '?'. Invalid when there is none.
FeatureID MakeFeatureIDWithURLString(const char* url);

// The hexadecimal text shared by both identifier types.
std::string IdentifierStringValue(bool valid, uint64_t cellId, uint64_t fingerprint);
std::string IdentifierServerString(bool valid, uint64_t cellId, uint64_t fingerprint);

}  // namespace krvcore::model

template <>
struct std::hash<krvcore::model::FeatureID> {
  size_t operator()(const krvcore::model::FeatureID& id) const { return id.hash(); }
};
