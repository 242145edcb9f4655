#pragma once

#include <cstdint>
#include <memory>

#include "tools/tile_maker/demo_map_style.h"

class KRVx_TVBCMultiZoomStyle;
class KRVx_TVBCMultiZoomStyleTable;

// The demo's styles as messages: one multi-zoom style per kind of shape, and the global style
// table the map server hands out for every map style at the demo's paint epoch.
namespace tile_maker {

inline constexpr int32_t kDemoStyleEpoch = 1;
inline constexpr const char kDemoStyleTableURL[] = "https://demo.invalid/styles/demo-1.mzst";
// The map styles clients ask tables for: normal, hybrid, terrain and their variants.
inline constexpr int32_t kDemoMapStyles[] = {5, 7, 8, 10, 11, 12, 13};

inline constexpr int64_t DemoStyleId(int32_t index) {
  return static_cast<int64_t>(kDemoStyleIdBase + static_cast<uint64_t>(index));
}

std::shared_ptr<KRVx_TVBCMultiZoomStyle> DemoStyle(int32_t index, bool global);
std::shared_ptr<KRVx_TVBCMultiZoomStyleTable> DemoStyleTable(bool global);

}  // namespace tile_maker
