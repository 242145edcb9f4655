#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.h"
#include "tools/tile_maker/tile_geometry.h"

class KRVx_TVBCClientVectorTile;

// Made-up indoor buildings: a rectangular footprint and its levels. The base tiles carry each
// footprint as an area with the building's indoor metadata; the indoor tiles of one level hold
// that level's background (in the level's own colour), one room outline and one point of
// interest named after the level.
namespace tile_maker {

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

// Adds the footprint area of every building that reaches the tile.
void AddIndoorFootprints(const std::vector<IndoorBuilding>& buildings, const TileFrame& frame,
                         KRVx_TVBCClientVectorTile* tile);

// The indoor tile of one level: null when no building has the level or the coordinates are not
// served; a tile without features where the level's building misses the tile.
std::shared_ptr<KRVx_TVBCClientVectorTile> MakeIndoorTile(
    const std::vector<IndoorBuilding>& buildings, int zoom, int x, int y,
    std::string_view levelID);

}  // namespace tile_maker
