/*
 * Holds an indoor identifier as a cell number and a fingerprint, with a validity flag that only
 * the numeric constructors set. Equality and ordering use both numbers, while the hash uses the
 * fingerprint alone, so equal IDs always hash equal.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace krvcore::model {

// An indoor building or level: the same numbers and texts as a FeatureID, hashed by the
// fingerprint alone.
class IndoorID {
 public:
  IndoorID() = default;
  // A fingerprint on its own gets cell 0 and is still valid.
  explicit IndoorID(uint64_t fingerprint) : IndoorID(0, fingerprint) {}
  IndoorID(uint64_t cellId, uint64_t fingerprint)
      : cell_id_(cellId), fingerprint_(fingerprint), hash_(fingerprint), valid_(true) {}
  explicit IndoorID(const char* text);

  uint64_t cell_id() const { return cell_id_; }
  uint64_t fingerprint() const { return fingerprint_; }
  uint64_t hash() const { return hash_; }
  bool valid() const { return valid_; }

  std::string ServerString() const;
  std::string StringValue() const;

  bool operator==(const IndoorID& other) const {
    return cell_id_ == other.cell_id_ && fingerprint_ == other.fingerprint_;
  }
  bool operator!=(const IndoorID& other) const { return !(*this == other); }
  // Orders by cell, then by fingerprint: (1, 9) sorts before (2, 0).
  bool operator<(const IndoorID& other) const {
    return cell_id_ != other.cell_id_ ? cell_id_ < other.cell_id_
                                      : fingerprint_ < other.fingerprint_;
  }

 private:
  uint64_t cell_id_ = 0;
  uint64_t fingerprint_ = 0;
  uint64_t hash_ = 0;
  bool valid_ = false;
};

}  // namespace krvcore::model

template <>
struct std::hash<krvcore::model::IndoorID> {
  // Equal IDs share a fingerprint, so std::unordered containers put them in the same bucket.
  size_t operator()(const krvcore::model::IndoorID& id) const { return id.hash(); }
};
