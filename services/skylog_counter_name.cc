#include "services/skylog_counter_name.h"

#include <array>

namespace {

using CounterTable = std::array<std::string, kKRVSkylogCounterCount>;

// The counters the SDK reports keep their names; the table's other entries belong to counters of
// the maker's other applications, which the SDK never reports, and carry their numbers only.
const CounterTable& Table() {
  static const CounterTable* table = [] {
    auto* names = new CounterTable;
    for (int32_t i = 0; i < kKRVSkylogCounterCount; ++i) {
      (*names)[i] = "Counter" + std::to_string(i);
    }
    (*names)[kKRVSkylogCounterFrameTime] = "FrameTime";
    (*names)[kKRVSkylogCounterKerblineFrameTime] = "KerblineFrameTime";
    (*names)[kKRVSkylogCounterKerblinePrepareFailureCount] = "KerblinePrepareFailureCount";
    (*names)[kKRVSkylogCounterKerblinePrepareTime] = "KerblinePrepareTime";
    (*names)[kKRVSkylogCounterTilePrepTime] = "TilePrepTime";
    (*names)[kKRVSkylogCounterTileUnpackTime] = "TileUnpackTime";
    return names;
  }();
  return *table;
}

}  // namespace

std::optional<std::string> KRVSkylogCounterName(int32_t counter) {
  if (counter < 0 || counter >= kKRVSkylogCounterCount) return std::nullopt;
  return Table()[static_cast<size_t>(counter)];
}
