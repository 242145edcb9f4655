#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <iterator>
#include <set>

namespace krvcore::kerbline {

// One tile of a panorama's pyramid: zoom level, column, row; ordered in that order.
struct TileIndex {
  int32_t zoom = 0;
  int32_t x = 0;
  int32_t y = 0;

  friend auto operator<=>(const TileIndex&, const TileIndex&) = default;
};

using TileIndexSet = std::set<TileIndex>;
// Where set queries put the tiles they select.
using TileIndexInserter = std::insert_iterator<TileIndexSet>;

enum TileLoadedCriteria : int { kLoadedAny = 1, kNotLoaded = 2, kLoaded = 3 };
enum TileCameraCriteria : int { kCameraAny = 1, kInCamera = 2, kOffCamera = 3 };
enum TileOcclusionCriteria : int { kOcclusionAny = 1, kOccluded = 2, kNotOccluded = 3 };

}  // namespace krvcore::kerbline
