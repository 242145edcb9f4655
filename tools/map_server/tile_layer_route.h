#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace braid_server {
class BraidTestServer;
}

// The demo's tiles for an application URL tile layer: a translucent grid, one cell per tile,
// each naming its zoom, x and y, served at /tilelayer/{z}/{x}/{y}.png by the map server's own
// loopback listener.
namespace map_server {

inline constexpr int32_t kTileLayerTileEdge = 256;
inline constexpr int32_t kTileLayerMaxZoom = 21;
inline constexpr char kTileLayerPathPrefix[] = "/tilelayer/";

// The PNG of the grid tile; empty for coordinates outside the grid (zoom outside 0 to 21, x or y
// outside 0 to 2^zoom - 1).
std::string TileLayerTilePNG(int32_t zoom, int32_t x, int32_t y);

// "http://127.0.0.1:<port>/tilelayer/<z>/<x>/<y>.png" on a server the route is installed on.
std::string TileLayerURL(const braid_server::BraidTestServer& server, int64_t zoom, int64_t x,
                         int64_t y);

// GET /tilelayer/{z}/{x}/{y}.png answered with the grid tile, 404 outside the grid. It may answer
// every request with another status on purpose, for the client's failure paths.
class TileLayerRoute {
 public:
  // Registers the route before the server starts. The server's handler reaches this object: stop
  // the server (destroy it) before this goes.
  void install(braid_server::BraidTestServer& server);
  // 0: answer normally.
  void setFaultStatus(int status) { faultStatus_ = status; }
  size_t requestCount() const { return requests_; }

 private:
  std::atomic<int> faultStatus_{0};
  std::atomic<size_t> requests_{0};
};

}  // namespace map_server
