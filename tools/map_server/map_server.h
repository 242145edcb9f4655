#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/braid_server/client_parameters_handler.h"
#include "tools/braid_server/resource_handler.h"
#include "tools/map_server/panorama_streets.h"
#include "tools/map_server/tile_layer_route.h"
#include "tools/tile_maker/geodata.h"
#include "tools/tile_maker/raster_tile_painter.h"
#include "tools/tile_maker/vector_tile_maker.h"

namespace braid_server {
class BraidTestServer;
}

// The demo's map server: answers, on the local BRAID server, the requests a map view sends.
//
// Map tiles (108) are made on demand by the tile maker: vector tiles for the vector tile types
// (raw-deflated and enciphered with the loaded tile key, as clients expect: base map tiles
// with a key of their own, the other layers with the one-byte scramble; traffic tiles hold
// lines of their own along borders and coasts, search-result tiles the cities the request's
// query names), imagery for the image types, kept in the server's cache directory, in a folder
// of the tile maker's edition, under names built only from the validated type and coordinates
// (search results are made each time); reverse geocoding (50) answers the nearest city with its
// country; user events (125) and billing points (7) are accepted; client parameters (75) name
// the paint epoch (the tile maker's edition) and its style table for every map style (the map's
// own look, or for the hybrid and terrain map styles the look over imagery) and give every
// served tile type its zoom table (the indoor tiles' reaching deeper than the base map's), and
// style tables (39) answer them. The SDK's update check (a GET of its version path) is
// answered with this build's SDK version. An application URL tile layer's grid tiles are served
// at /tilelayer/{z}/{x}/{y}.png. Panoramas (40) come from made-up streets made on demand
// (panorama_streets.h). Every request is logged in one line.
namespace map_server {

struct MapServerStats {
  size_t tileRequests = 0;      // tiles asked for, over all batches
  size_t tilesMade = 0;         // tiles the tile maker made
  size_t tilesFromCache = 0;    // tiles read from the cache directory
  size_t maxTilesInFlight = 0;  // most tiles being answered at one moment
  size_t tilesFlipped = 0;      // tiles sent with their bytes flipped on purpose
};

class MapServer {
 public:
  // cacheDirectory: where made tiles are kept (created when missing), in its folder of the
  // current edition; what earlier editions left in it is removed. Empty: kept nowhere.
  MapServer(std::shared_ptr<const tile_maker::Geodata> geodata, std::string cacheDirectory);

  // The name of the cache directory's folder of the current edition's tiles.
  static std::string cacheEditionFolderName();

  // The server's handlers reach this object: stop the server (destroy it) before this goes.
  void install(braid_server::BraidTestServer& server);

  MapServerStats stats() const;
  // The URL tile layer's route (its fault status and request count).
  TileLayerRoute& tileLayerRoute() { return tileLayer_; }
  // The made-up streets of panoramas.
  PanoramaStreets& panoramaStreets() { return panoramaStreets_; }
  std::vector<std::string> log() const;
  // Log lines are also written to standard output when set.
  void setEcho(bool echo);
  // From the next tile answer on, after `spared` good ones, every tile's bytes go out with
  // bits flipped (they no longer pass the client's check); false answers well again.
  void setFlipTileBytes(bool flip, size_t spared = 0);

  // The tile payload as it goes out: enciphered vector bytes or PNG bytes; empty when the type
  // is not served or the coordinates lie outside the grid. Vector bytes are enciphered for a
  // reply of the edition; the short form takes the type's own edition.
  std::string tilePayload(int32_t tileType, int32_t zoom, int32_t x, int32_t y);
  std::string tilePayload(int32_t tileType, int32_t zoom, int32_t x, int32_t y, int32_t edition);
  // The edition of replies to a tile type: the base map's names the tile cipher's minimum
  // protocol version, so its tiles are enciphered with keys of their own; other layers' is older.
  // The tile version of both is the tile maker's edition.
  static int32_t editionForTileType(int32_t tileType);
  // The enciphered indoor tile of the level a request names; a tile without features for a
  // level no building has, nothing for coordinates outside the grid. Made each time (small,
  // and the level id is outside input that no cache file name is built from).
  std::string indoorTilePayload(int32_t zoom, int32_t x, int32_t y, const std::string& levelID,
                                int32_t edition);
  // The enciphered search-results tile of a query (the cities of that name in the tile); made
  // each time, since the query is outside input.
  std::string searchResultsPayload(int32_t zoom, int32_t x, int32_t y, const std::string& query,
                                   int32_t edition);
  // The reverse-geocoding response message for a request message.
  std::string reverseGeocode(const std::string& requestMessage);
  std::string answerTiles(const std::string& requestMessage);

  // The nearest city of at least minimumPopulation, or null.
  const tile_maker::City* nearestCity(double lat, double lng) const;

 private:
  void record(const std::string& line);

  std::shared_ptr<const tile_maker::Geodata> geodata_;
  tile_maker::VectorTileMaker vectorMaker_;
  tile_maker::RasterTilePainter rasterPainter_;
  std::string cacheDirectory_;  // the current edition's folder; empty: tiles are not kept
  braid_server::ClientParametersHandler clientParameters_;
  braid_server::ResourceHandler resources_;
  TileLayerRoute tileLayer_;
  PanoramaStreets panoramaStreets_;

  mutable std::mutex mutex_;
  MapServerStats stats_;
  size_t inFlight_ = 0;
  bool flipTileBytes_ = false;
  size_t flipSpared_ = 0;
  std::vector<std::string> log_;
  bool echo_ = false;
};

}  // namespace map_server
