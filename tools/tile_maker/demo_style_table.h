#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/tile_maker/demo_map_style.h"

class KRVx_TVBCMultiZoomStyle;
class KRVx_TVBCMultiZoomStyleTable;

// The demo's styles as messages: one multi-zoom style per kind of shape, and the global style
// table the map server hands out for every map style at the demo's paint epoch.
namespace tile_maker {

// The edition of what the tile maker makes: its tiles and their styles. Whoever changes what it
// makes (a shape added, moved or styled anew, a zoom served or no longer), or the zoom tables
// the map server hands out with its tiles, bumps it by one in the same change.
//
// The map server keeps the tiles it made in a folder of their edition, so that it never serves
// one an earlier edition made. It hands the edition to clients as the paint epoch, which every
// vector tile carries as its major epoch (each epoch's style table has a URL of its own), and
// as the tile version of its replies, which clients keep as the tiles' data version: a client
// holding tiles of an earlier edition fetches them again once a reply names the new one. A map
// whose tiles are all on disk asks the server nothing for hours, though, so the demo keeps the
// SDK's data folder for one edition only (scripts/run-demo).
inline constexpr int32_t kTileMakerEdition = 2;
// The URL of the global style table of the current edition's paint epoch.
std::string DemoStyleTableURL();
// The map styles clients ask tables for: normal, hybrid, terrain and their variants.
inline constexpr int32_t kDemoMapStyles[] = {5, 7, 8, 10, 11, 12, 13};

inline constexpr int64_t DemoStyleId(int32_t index) {
  return static_cast<int64_t>(kDemoStyleIdBase + static_cast<uint64_t>(index));
}

std::shared_ptr<KRVx_TVBCMultiZoomStyle> DemoStyle(int32_t index, bool global);
std::shared_ptr<KRVx_TVBCMultiZoomStyleTable> DemoStyleTable(bool global);

}  // namespace tile_maker
