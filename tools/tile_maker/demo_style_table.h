#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/tile_maker/demo_map_style.h"

class KRVx_TVBCMultiZoomStyle;
class KRVx_TVBCMultiZoomStyleTable;

// The demo's styles as messages: one multi-zoom style per kind of shape, and the global style
// tables the map server hands out at the demo's paint epoch, one for each look a map style draws
// in. The tiles of the types drawn with global styles carry none of these: the client draws them
// with the table of its map style, so the same tile is a normal map's or a hybrid map's.
namespace tile_maker {

// The edition of what the tile maker makes: its tiles and their styles. Whoever changes what it
// makes (a shape added, moved or styled anew, a zoom served or no longer), or the zoom tables
// the map server hands out with its tiles, bumps it by one in the same change.
//
// The map server keeps the tiles it made in a folder of their edition, so that it never serves
// one an earlier edition made. It hands the edition to clients as the paint epoch, which every
// vector tile carries as its major epoch (each epoch's style tables have URLs of their own), and
// as the tile version of its replies, which clients keep as the tiles' data version: a client
// holding tiles of an earlier edition fetches them again once a reply names the new one. A map
// whose tiles are all on disk asks the server nothing for hours, though, so the demo keeps the
// SDK's data folder for one edition only (scripts/run-demo).
inline constexpr int32_t kTileMakerEdition = 3;

// The map styles clients ask tables for: night navigation (5), transit and bicycling (7), normal
// (8), muted under traffic (10), hybrid (11), terrain (12) and navigation (13).
inline constexpr int32_t kDemoMapStyles[] = {5, 7, 8, 10, 11, 12, 13};
inline constexpr int32_t kMapStyleHybrid = 11;
inline constexpr int32_t kMapStyleTerrain = 12;

// The map's own look, and the look over imagery of the hybrid and terrain maps, whose vector
// layer lies over satellite or terrain imagery.
enum class DemoLook { kMap, kOverImagery };
DemoLook DemoLookForMapStyle(int32_t mapStyle);

// The URL of a look's global style table at the current edition's paint epoch.
std::string DemoStyleTableURL(DemoLook look);

inline constexpr int64_t DemoStyleId(int32_t index) {
  return static_cast<int64_t>(kDemoStyleIdBase + static_cast<uint64_t>(index));
}

// A style of the map's own look, or of the look over imagery.
std::shared_ptr<KRVx_TVBCMultiZoomStyle> DemoStyle(int32_t index, bool global,
                                                   DemoLook look = DemoLook::kMap);
// Every style of a look, as the global table of the map styles that draw in it.
std::shared_ptr<KRVx_TVBCMultiZoomStyleTable> DemoStyleTable(DemoLook look);

}  // namespace tile_maker
