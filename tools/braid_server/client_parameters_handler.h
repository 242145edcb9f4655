#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace braid_server {

class BraidTestServer;

// The epoch resources of the paint group: the current paint epoch and the style table URL of
// each map style.
struct EpochResourcesSettings {
  int32_t epoch = 0;
  std::vector<std::pair<int32_t, std::string>> styleTables;  // (map style, URL)
  std::string configVersion;
};

// The serialised epoch resources message.
std::string EncodeEpochResources(const EpochResourcesSettings& settings);

// One zoom table of the tile zoom progression group, for these tile flags everywhere: one tile
// zoom per camera zoom from 0 to maxTileZoom; camera zooms beyond it, up to 21, show the tiles of
// maxTileZoom.
struct ZoomTableSettings {
  std::vector<int32_t> tileFlags;
  int32_t maxTileZoom = 21;
};

// Request 75: client parameters. Answers one group per group the request lists: the paint group
// (37) with its epoch resources, the enable-features group (2) with the unified wire format flag
// when that is set, the tile zoom progression group (5) when it has zoom tables, every other
// group as unchanged (its type without a hash). A request that lists no groups gets those two.
class ClientParametersHandler {
 public:
  ClientParametersHandler();

  // Answers request 75 of the server from now on; the server may outlive the handler object.
  void install(BraidTestServer& server);
  // nullopt: the paint group goes out without epoch resources.
  void setEpochResources(std::optional<EpochResourcesSettings> settings);
  // nullopt: no enable-features group.
  void setUnifiedWireFormatTiles(std::optional<bool> enabled);
  // The tile zoom progression group (5): these zoom tables, the base zoom table complete.
  // Empty: the group goes out unchanged.
  void setZoomTables(std::vector<ZoomTableSettings> tables);
  size_t requestCount() const;

  // The response message for a request message.
  std::string handle(const std::string& requestMessage);

 private:
  struct State {
    mutable std::mutex mutex;
    std::optional<EpochResourcesSettings> epochResources;
    std::optional<bool> unifiedWireFormatTiles;
    std::vector<ZoomTableSettings> zoomTables;
    size_t requestCount = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace braid_server
