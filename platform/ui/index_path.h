#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <set>

namespace platform {

// "No such index": an index path whose item is this names its whole section.
inline constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

// The place of an element in a sectioned collection: section, then item. Ordered by section,
// then item, so a section's elements sort together.
struct IndexPath {
  int64_t section = 0;
  int64_t item = 0;

  static IndexPath forItem(int64_t item, int64_t section) { return {section, item}; }
  // The index path that names a whole section in batch updates.
  static IndexPath forSection(int64_t section) { return {section, kNotFound}; }
  bool namesSection() const { return item == kNotFound; }

  auto operator<=>(const IndexPath&) const = default;
};

// A sorted set of indices (sections, for the most part).
using IndexSet = std::set<int64_t>;

}  // namespace platform
