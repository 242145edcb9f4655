#pragma once

// The map server's tile request (108) on the local BRAID server, for tests and local tools
// (header only). Each batch is answered from tile payloads set by the caller: vector payloads
// are built with the project's tile writer, raw-deflated and enciphered as the server sends
// them; image payloads go out as they are.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fetcher/data_zlib_additions.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/tile.pb.h"
#include "proto/pb_mutable_array.h"
#include "tileservice/tile_crypt.h"
#include "tools/braid_server/braid_test_server.h"

namespace tileservice_test {

// A vector tile message as the server sends it: raw-deflated, then enciphered with the loaded
// key (the cipher's fast variant is its own inverse).
inline platform::Data VectorTilePayload(const KRVx_TVBCClientVectorTile& tile) {
  auto deflated = KRVx_qxb_dataByRawDeflatingData(tile.data());
  return krvcore::cachestorage::KRVTileCrypt::ObfuscationFast(*deflated, 0);
}

class MapTileTestServer {
 public:
  // Zoom, x, y as the tile message carries them (the service's zoom shift included).
  using WireKey = std::tuple<int32_t, int32_t, int32_t>;

  // One tile message of a request as received.
  struct ReceivedTile {
    WireKey key;
    int32_t pertileEpoch = -1;
  };
  struct ReceivedBatch {
    int32_t fetchType = 0;
    uint32_t tileSize = 0;
    std::vector<int32_t> tileOptions;
    int32_t paintEpoch = 0;
    std::vector<ReceivedTile> tiles;
  };

  // Answers request 108 on the server from now on.
  void install(braid_server::BraidTestServer& server) {
    server.setMessageHandler(
        108, [state = state_](const std::string& message) { return state->answer(message); });
  }

  void setTile(WireKey key, platform::Data payload) {
    std::lock_guard lock(state_->mutex);
    state_->tiles[key] = std::move(payload);
  }
  // The reply names these coordinates with no bytes (a failed tile).
  void setEmptyTile(WireKey key) { setTile(key, platform::Data()); }
  // The reply leaves these coordinates out (the held tile is unchanged).
  void omitTile(WireKey key) {
    std::lock_guard lock(state_->mutex);
    state_->omitted.insert(key);
  }
  // The reply's tile message carries this per-tile epoch instead of the request's.
  void setTileEpoch(WireKey key, int32_t epoch) {
    std::lock_guard lock(state_->mutex);
    state_->epochs[key] = epoch;
  }
  void setTileEdition(uint32_t edition) {
    std::lock_guard lock(state_->mutex);
    state_->edition = edition;
  }
  void setResponseCode(int32_t code) {
    std::lock_guard lock(state_->mutex);
    state_->responseCode = code;
  }
  // Called with each batch as it arrives, before it is answered (on the server's thread).
  void setBatchObserver(std::function<void(const ReceivedBatch&)> observer) {
    std::lock_guard lock(state_->mutex);
    state_->observer = std::move(observer);
  }
  std::vector<ReceivedBatch> batches() const {
    std::lock_guard lock(state_->mutex);
    return state_->batches;
  }
  // How often the coordinates were asked for, over all batches.
  size_t requestCount(WireKey key) const {
    std::lock_guard lock(state_->mutex);
    size_t count = 0;
    for (const auto& batch : state_->batches) {
      for (const auto& tile : batch.tiles) count += tile.key == key ? 1 : 0;
    }
    return count;
  }

 private:
  struct State {
    std::string answer(const std::string& message) {
      std::optional<platform::Error> error;
      auto request =
          KRVx_PXHMapTileRequestProto::parseFromData(platform::Data::fromString(message), &error);
      auto reply = KRVx_PXHMapTileResponseProto::message();
      std::lock_guard lock(mutex);
      reply->header()->setResponseCode(
          static_cast<KRVx_PXHMapTileResponseHeader_ResponseCode>(responseCode));
      reply->header()->setTileEdition(edition);
      if (!request) return reply->data().toString();
      ReceivedBatch batch;
      if (auto header = request->header()) {
        batch.fetchType = header->fetchType();
        batch.tileSize = header->tileSize();
        for (uint64_t i = 0; i < header->tileOptionArray_Count(); ++i) {
          batch.tileOptions.push_back(header->tileOptionArray()->int32AtIndex(i));
        }
        batch.paintEpoch = header->paintEpoch();
      }
      if (request->mapTileArray_Count() > 0) {
        for (const auto& object : request->mapTileArray()->objects()) {
          const auto& tile = static_cast<const KRVx_PXHMapTileProto&>(*object);
          WireKey key(tile.zoomLevel(), tile.tileIndexX(), tile.tileIndexY());
          batch.tiles.push_back(ReceivedTile{key, tile.pertileEpoch()});
          if (omitted.count(key)) continue;
          auto found = tiles.find(key);
          if (found == tiles.end()) continue;
          auto entry = KRVx_PXHMapTileDataProto::message();
          auto echoed = std::static_pointer_cast<KRVx_PXHMapTileProto>(tile.copy());
          if (auto epoch = epochs.find(key); epoch != epochs.end()) {
            echoed->setPertileEpoch(epoch->second);
          }
          entry->setMapTile(echoed);
          if (found->second.size() > 0) entry->setTileData(found->second);
          reply->mapTileArray()->addObject(entry);
        }
      }
      if (observer) observer(batch);
      batches.push_back(std::move(batch));
      return reply->data().toString();
    }

    mutable std::mutex mutex;
    std::map<WireKey, platform::Data> tiles;
    std::set<WireKey> omitted;
    std::map<WireKey, int32_t> epochs;
    uint32_t edition = 7;
    int32_t responseCode = 0;
    std::vector<ReceivedBatch> batches;
    std::function<void(const ReceivedBatch&)> observer;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tileservice_test
