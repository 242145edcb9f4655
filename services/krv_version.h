#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Order of two versions.
enum class KRVComparisonResult : int { Ascending = -1, Same = 0, Descending = 1 };

// A four-part version (major, minor, third, fourth), all zero when unset. A plain value: copies
// are independent.
class KRVVersion {
 public:
  static constexpr size_t kComponentCount = 4;

  KRVVersion() = default;
  // The version that setWithVersionString reads from text; zeros for no text.
  static KRVVersion versionWithString(std::optional<std::string_view> text);

  // Reads "major[.minor[.third[.fourth]]]": each part an integer, optionally signed, after
  // optional white space. Reading stops at the first part that is not there and keeps what was
  // read, so "4.27.0" gives 4, 27, 0, 0 and "abc" gives zeros. Out-of-range integers are clamped.
  void setWithVersionString(std::optional<std::string_view> text);

  // Raises NSRangeException for an index of 4 or more.
  int64_t componentAtIndex(size_t index) const;
  int64_t majorComponent() const { return components_[0]; }
  int64_t minorComponent() const { return components_[1]; }

  // Component by component over the first count components (count 0: the same).
  KRVComparisonResult compareVersion(const KRVVersion& other, size_t componentCount) const;
  KRVComparisonResult compare(const KRVVersion& other) const { return compareVersion(other, 4); }
  KRVComparisonResult compareMajorMinor(const KRVVersion& other) const {
    return compareVersion(other, 2);
  }
  KRVComparisonResult compareMajor(const KRVVersion& other) const {
    return compareVersion(other, 1);
  }

  // Whether moving from prior to this version passed the boundary: prior < boundary <= this.
  // A boundary with major component 0 and a missing prior version never cross.
  bool didCrossBoundaryVersion(const KRVVersion& boundary,
                               const std::optional<KRVVersion>& priorVersion) const;

  // The low 8 bits of each component, the first in the top byte.
  int32_t int32Value() const;
  // "%d.%d.%d.%d" of the four components.
  std::string stringValue() const;
  std::string description() const { return stringValue(); }
  size_t hash() const { return static_cast<size_t>(static_cast<uint32_t>(int32Value())); }

  bool operator==(const KRVVersion& other) const = default;

 private:
  std::array<int64_t, kComponentCount> components_{};
};
