#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.h"
#include "tools/tile_maker/tile_geometry.h"

class KRVx_TVBCClientVectorTile;

// Made-up indoor buildings: a rectangular footprint and its levels. A level's floor plan is its
// background (the footprint, in the level's own colour, outlined), one room in the middle
// (outlined) and one point of interest named after the level, each feature tied to the level
// by an indoor relation. The base tiles carry each footprint as an area with the building's
// indoor metadata, and the default level's floor plan: a map draws that level from the base
// tiles up to their deepest zoom. The indoor tiles of one level hold that level's floor plan, to
// zooms beyond the base map's.
namespace tile_maker {

// The deepest zoom of the indoor tiles; the base map's ends at kMaxZoom.
inline constexpr int kMaxIndoorZoom = 21;
// The rooms' outline (ARGB), one pixel wide.
inline constexpr uint32_t kIndoorRoomOutlineColor = 0xFF5A5A5A;
// The room's inset from each side of the footprint, as a share of the footprint's size.
inline constexpr double kIndoorRoomInset = 0.3;

struct IndoorLevel {
  std::string id;  // the server's text form of the level's id
  std::string name;
  std::string shortName;
  int32_t numberE3 = 0;
  uint32_t backgroundArgb = 0xFFFFFFFF;
};

struct IndoorBuilding {
  std::string id;
  std::string name;
  double west = 0, south = 0, east = 0, north = 0;  // the footprint, degrees
  std::vector<IndoorLevel> levels;
  int32_t defaultLevelIndex = 0;

  const IndoorLevel* FindLevel(std::string_view levelID) const;
};

// The demo's one building: a station hall in Tokyo (35.7 N, 139.7 E in the README's example).
std::vector<IndoorBuilding> DemoIndoorBuildings();

// Adds, for every building that reaches the base tile, its footprint area and its default
// level's floor plan (with the plan's styles appended to the tile's style table).
void AddIndoorBuildings(const std::vector<IndoorBuilding>& buildings, const TileFrame& frame,
                        KRVx_TVBCClientVectorTile* tile);

// Whether the coordinates name an indoor tile: zoom 0...kMaxIndoorZoom, x and y in its grid.
bool IsServedIndoorTile(int zoom, int x, int y);

// The indoor tile of one level: null when no building has the level or the coordinates are not
// served; a tile without features where the level's building misses the tile.
std::shared_ptr<KRVx_TVBCClientVectorTile> MakeIndoorTile(
    const std::vector<IndoorBuilding>& buildings, int zoom, int x, int y,
    std::string_view levelID);

}  // namespace tile_maker
