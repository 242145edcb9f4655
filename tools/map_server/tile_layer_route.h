#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

// The demo's tiles for an application URL tile layer: a translucent grid, one cell per tile,
// each naming its zoom, x and y, served on loopback at /tilelayer/{z}/{x}/{y}.png.
namespace map_server {

inline constexpr int32_t kTileLayerTileEdge = 256;
inline constexpr int32_t kTileLayerMaxZoom = 21;
inline constexpr char kTileLayerPathPrefix[] = "/tilelayer/";

// The PNG of the grid tile; empty for coordinates outside the grid (zoom outside 0 to 21, x or y
// outside 0 to 2^zoom - 1).
std::string TileLayerTilePNG(int32_t zoom, int32_t x, int32_t y);

// A loopback HTTP server answering GET /tilelayer/{z}/{x}/{y}.png with the grid tile, 404 outside
// the grid or for any other path. It may answer every request with another status on purpose,
// for the client's failure paths.
class TileLayerServer {
 public:
  TileLayerServer();
  ~TileLayerServer();
  TileLayerServer(const TileLayerServer&) = delete;
  TileLayerServer& operator=(const TileLayerServer&) = delete;

  // Binds 127.0.0.1 on a port of the kernel's choice and serves on a thread of its own.
  void start();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>/tilelayer/<z>/<x>/<y>.png".
  std::string urlFor(int64_t zoom, int64_t x, int64_t y) const;
  // 0: answer normally.
  void setFaultStatus(int status) { faultStatus_ = status; }
  size_t requestCount() const { return requests_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> faultStatus_{0};
  std::atomic<size_t> requests_{0};
};

}  // namespace map_server
