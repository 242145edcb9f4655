// The demo's map server. Usage:
//   map_server <node_modules folder> <cache folder> [port]
// Binds 127.0.0.1 only, prints "tile maker edition <number>", "map server at <batch URL>" and the
// URL of the tile layer's first tile once it listens, then one line per request, until SIGINT or
// SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "tileservice/tile_cipher_keys.h"
#include "tileservice/tile_crypt.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/map_server/map_server.h"
#include "tools/tile_maker/demo_style_table.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <node_modules folder> <cache folder> [port]\n", argv[0]);
    return 2;
  }
  std::shared_ptr<const tile_maker::Geodata> geodata;
  try {
    geodata = std::make_shared<tile_maker::Geodata>(tile_maker::Geodata::Load(argv[1]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "map_server: cannot read the geodata: %s\n", e.what());
    return 1;
  }
  // The demo's tiles are enciphered with the build's key file: the test keys, never a
  // production key.
  krvcore::cachestorage::KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, KRVx_rwv_k2_bin_len);
  map_server::MapServer maps(geodata, argv[2]);
  maps.setEcho(true);
  braid_server::BraidTestServer server;
  maps.install(server);
  server.start(argc > 3 ? std::atoi(argv[3]) : 0);
  std::printf("tile maker edition %d\n", tile_maker::kTileMakerEdition);
  std::printf("map server at %s\n", server.batchURL().c_str());
  std::printf("tile layer tiles at %s\n", map_server::TileLayerURL(server, 0, 0, 0).c_str());
  std::fflush(stdout);
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  // One line per batch with its request ids; the handlers log the tiles and the other requests.
  size_t reported = 0;
  while (!stopRequested) {
    server.waitForBatchCount(reported + 1, 0.2);
    const std::vector<braid_server::Batch> batches = server.batches();
    for (; reported < batches.size(); ++reported) {
      std::string ids;
      for (int id : batches[reported].requestIDs()) ids += " " + std::to_string(id);
      std::printf("batch %zu: requests%s\n", reported + 1, ids.c_str());
    }
    std::fflush(stdout);
  }
  const map_server::MapServerStats stats = maps.stats();
  std::printf("tiles asked for %zu, made %zu, from the cache folder %zu, at most %zu in flight\n",
              stats.tileRequests, stats.tilesMade, stats.tilesFromCache, stats.maxTilesInFlight);
  return 0;
}
