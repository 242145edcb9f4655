#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace krvcore::model {

// The multi-zoom style number tile data assigns to a feature, with the type of render operation
// it is looked up for (2 for label groups). The style tables define its special values.
struct StyleID {
  int64_t style_id = 0;
  uint64_t type = 0;

  friend auto operator<=>(const StyleID&, const StyleID&) = default;

  // "<style id>_<type>", for example "42_2".
  std::string StringValue() const;
};

}  // namespace krvcore::model

template <>
struct std::hash<krvcore::model::StyleID> {
  size_t operator()(const krvcore::model::StyleID& id) const {
    return std::hash<int64_t>()(id.style_id) * 31 + std::hash<uint64_t>()(id.type);
  }
};
