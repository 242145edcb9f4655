#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/data.h"
#include "tiles/tile.h"

class KRVTileRequest;

// What a reply says about one requested tile. The empty response (the held tile is unchanged),
// the failure response and the damaged response are shared instances recognised by identity.
class KRVTileResponse {
 public:
  KRVTileResponse(std::shared_ptr<KRVTile> tile, const std::optional<platform::Data>& cachableData)
      : tile_(std::move(tile)), cachableData_(cachableData) {}

  static const std::shared_ptr<const KRVTileResponse>& empty();
  static const std::shared_ptr<const KRVTileResponse>& failure();
  // A tile whose bytes failed their check: it fails like the failure response, but the server
  // is not taken to lack it.
  static const std::shared_ptr<const KRVTileResponse>& damaged();
  static std::shared_ptr<const KRVTileResponse> responseWithTile(
      std::shared_ptr<KRVTile> tile, const std::optional<platform::Data>& cachableData) {
    return std::make_shared<const KRVTileResponse>(std::move(tile), cachableData);
  }

  const std::shared_ptr<KRVTile>& tile() const { return tile_; }
  // The bytes to store on disk, or none.
  const std::optional<platform::Data>& cachableData() const { return cachableData_; }

 private:
  std::shared_ptr<KRVTile> tile_;
  std::optional<platform::Data> cachableData_;
};

// The answers to one batch, one slot per request, matched by the coordinates the server echoes.
// Wire coordinates carry the service's zoom shift, which the lookup takes off again.
class KRVTileBatchResponse {
 public:
  using Requests = std::vector<std::shared_ptr<KRVTileRequest>>;
  using ResponsePtr = std::shared_ptr<const KRVTileResponse>;

  KRVTileBatchResponse(std::string serviceName, int32_t zoomShift, Requests requests);

  // The first request with the unshifted zoom, x, y and equal (or both absent) request
  // parameters; reported and null when none matches.
  std::shared_ptr<KRVTileRequest> tileRequestForWireTileCoords(const KRVTileCoords& wireCoords,
                                                               size_t* outIndex = nullptr) const;
  // Ignores coordinates that match no request.
  void completeWireTileCoords(const KRVTileCoords& wireCoords, ResponsePtr response);
  void completeTileRequest(size_t index, ResponsePtr response);
  // The slot of the request's index in the batch.
  void completeRequest(const KRVTileRequest& request, ResponsePtr response);
  // Every still-empty slot takes the response.
  void completeRemainingRequests(const ResponsePtr& response);
  // Every slot, filled or not, takes the failure response.
  void failEverything();
  // Fills the empty slots with the failure response first.
  const std::vector<ResponsePtr>& responses();
  // The requests whose slot is still empty, in order.
  Requests tileRequestsWithoutResponses() const;
  const Requests& requests() const { return requests_; }

 private:
  const std::string serviceName_;
  const int32_t zoomShift_;
  const Requests requests_;
  std::vector<ResponsePtr> responses_;
};
