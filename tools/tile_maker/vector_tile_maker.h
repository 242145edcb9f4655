#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "tools/tile_maker/geodata.h"

class KRVx_TVBCClientVectorTile;
class KRVx_TVBCLabelRenderOp;

// Makes the client vector tile of one tile coordinate from the demo's geodata.
//
// A base map tile carries none of the demo's styles (nor do search-result and indoor tiles, whose
// types are drawn with global styles too): its shapes name them by id, and the client draws them
// with the global style table of its map style, in the map's own look or the look over imagery
// (demo_style_table.h). It holds, bottom to top: the sea as one area covering the tile, land as
// areas triangulated here (outline edges on the coast; the edges where a shape was cut at the
// tile's boundary are marked unstroked), settlements as small
// round areas sized by population, country borders as lines, cities as points of interest
// (name and a rank from the population), and the indoor buildings' footprints with their default
// levels' floor plans (indoor_buildings.h). Vertices are tile-local absolute zig-zag varints at the
// finest resolution (4,096 units per tile edge), simplified to a quarter pixel at the tile's
// zoom. Zooms outside 0...kMaxZoom, and coordinates outside the zoom's grid, make no tile.
namespace tile_maker {

inline constexpr int kMaxZoom = 18;

// Whether the coordinates name a tile the makers serve: zoom 0...maxZoom, x and y in its grid.
inline bool IsServedTile(int zoom, int x, int y, int maxZoom = kMaxZoom) {
  if (zoom < 0 || zoom > maxZoom) return false;
  const int64_t count = int64_t{1} << zoom;
  return x >= 0 && y >= 0 && x < count && y < count;
}

class VectorTileMaker {
 public:
  explicit VectorTileMaker(std::shared_ptr<const Geodata> geodata) : geodata_(std::move(geodata)) {}

  std::shared_ptr<KRVx_TVBCClientVectorTile> Make(int zoom, int x, int y) const;
  // The message's bytes (not deflated, not enciphered); empty when there is no tile.
  platform::Data MakeBytes(int zoom, int x, int y) const;

  // The traffic layer: a line along every border and coast, each shape in the made-up speed
  // class TrafficSpeedClass gives it (borders first, then the rings of the land in order). Its
  // tile type takes no global styles, so its tiles carry the demo's styles as their own.
  std::shared_ptr<KRVx_TVBCClientVectorTile> MakeTraffic(int zoom, int x, int y) const;
  static int32_t TrafficSpeedClass(size_t shapeIndex);
  // The search results of a query: the name of every city in the tile whose name is the query,
  // ignoring ASCII case, as a search-result label (whatever its population); none for an empty
  // query.
  std::shared_ptr<KRVx_TVBCClientVectorTile> MakeSearchResults(int zoom, int x, int y,
                                                               const std::string& query) const;

  // A tile of these coordinates with nothing in it (for the layers the demo has no data for).
  static platform::Data EmptyTileBytes(int zoom, int x, int y);
  // The same as a message, for makers of other layers to fill.
  static std::shared_ptr<KRVx_TVBCClientVectorTile> EmptyTileMessage(int zoom, int x, int y);
  // A point of interest that shows the text at a tile-local point, in one of the demo's styles
  // (by its id).
  static std::shared_ptr<KRVx_TVBCLabelRenderOp> PointLabelOp(int32_t x, int32_t y,
                                                              const std::string& text,
                                                              int32_t style);

  // The cities a tile of this zoom shows: those with at least this population.
  static int64_t MinimumPopulation(int zoom);
  // The rank a city's point of interest gets: larger for larger cities.
  static int32_t RankForPopulation(int64_t population);
  // The feature id of a city's point of interest, which makes it tappable: the GeoNames id as the
  // cell id, and the id mixed by the 64-bit golden-ratio multiplier as the fingerprint, so that
  // neither half is 0. A city without an id (0) has none.
  struct CityFeatureID {
    uint64_t cellId = 0;
    uint64_t fprint = 0;
  };
  static std::optional<CityFeatureID> FeatureIDForCity(int64_t geonamesId);
  // The settlement circle's radius in pixels.
  static double SettlementRadiusPixels(int64_t population);

 private:
  std::shared_ptr<const Geodata> geodata_;
};

}  // namespace tile_maker
