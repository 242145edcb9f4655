/*
 * Holds the answers to one batch of tile requests, one slot per request, where null marks a slot
 * with no answer yet. Replies find their slot by echoed wire coordinates, by index or by request
 * identity. responses() turns every still-null slot into the shared failure marker before handing
 * the slots out. The empty, failure and damaged markers are separate heap objects that are never
 * freed, so callers can tell them apart by pointer.
 */
#include "tileservice/tile_batch_response.h"

#include "base/internal_report.h"
#include "tileservice/tile_request.h"

namespace {

// The three marker responses are never destroyed: a worker thread may still complete a batch
// with one while the process runs its exit handlers, and a destroyed marker would be freed memory.
const std::shared_ptr<const KRVTileResponse>& NewMarkerResponse() {
  static const std::optional<platform::Data> kNone;  // copied: only the markers outlive exit
  return *new std::shared_ptr<const KRVTileResponse>(
      std::make_shared<const KRVTileResponse>(nullptr, kNone));
}

}  // namespace

const std::shared_ptr<const KRVTileResponse>& KRVTileResponse::empty() {
  // The function-local static calls NewMarkerResponse once for each accessor, so each marker is
  // one distinct object for the whole process.
  static const auto& instance = NewMarkerResponse();
  return instance;
}

const std::shared_ptr<const KRVTileResponse>& KRVTileResponse::failure() {
  static const auto& instance = NewMarkerResponse();
  return instance;
}

const std::shared_ptr<const KRVTileResponse>& KRVTileResponse::damaged() {
  static const auto& instance = NewMarkerResponse();
  return instance;
}

// responses_ is sized from requests_ after requests_ has been moved in. This works only because
// requests_ is declared before responses_; reordering those members would size the slots from an
// empty vector.
KRVTileBatchResponse::KRVTileBatchResponse(std::string serviceName, int32_t zoomShift,
                                           Requests requests)
    : serviceName_(std::move(serviceName)),
      zoomShift_(zoomShift),
      requests_(std::move(requests)),
      responses_(requests_.size()) {}

namespace {

bool SameParams(const KRVTileCoords::RequestParams& a, const KRVTileCoords::RequestParams& b) {
  // Two absent parameter sets count as equal; an absent set and a present one do not.
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace

std::shared_ptr<KRVTileRequest> KRVTileBatchResponse::tileRequestForWireTileCoords(
    const KRVTileCoords& wireCoords, size_t* outIndex) const {
  // Example: with a zoom shift of 1, wire zoom 15 is compared against requested zoom 14.
  const int32_t zoom = wireCoords.zoom() - zoomShift_;
  for (size_t i = 0; i < requests_.size(); ++i) {
    const KRVTileCoords& coords = *requests_[i]->tileCoords();
    if (coords.zoom() == zoom && coords.x() == wireCoords.x() && coords.y() == wireCoords.y() &&
        SameParams(coords.requestParams(), wireCoords.requestParams())) {
      if (outIndex) *outIndex = i;
      return requests_[i];
    }
  }
  std::string batch;
  for (const auto& request : requests_) {
    batch += (batch.empty() ? "" : ", ") + request->tileCoords()->stringValue();
  }
  KRV_REPORT_ERROR_INTERNAL("%s: Lookup of wire coords %s not found in batch (%s)",
                            serviceName_.c_str(), wireCoords.stringValue().c_str(), batch.c_str());
  return nullptr;
}

void KRVTileBatchResponse::completeWireTileCoords(const KRVTileCoords& wireCoords,
                                                  ResponsePtr response) {
  size_t index = 0;
  if (tileRequestForWireTileCoords(wireCoords, &index)) {
    completeTileRequest(index, std::move(response));
  }
}

void KRVTileBatchResponse::completeTileRequest(size_t index, ResponsePtr response) {
  if (index < responses_.size()) responses_[index] = std::move(response);
}

void KRVTileBatchResponse::completeRequest(const KRVTileRequest& request, ResponsePtr response) {
  for (size_t i = 0; i < requests_.size(); ++i) {
    // Matching is by object identity, not by coordinates, so a request that is not in this batch
    // changes nothing.
    if (requests_[i].get() == &request) {
      completeTileRequest(i, std::move(response));
      return;
    }
  }
}

void KRVTileBatchResponse::completeRemainingRequests(const ResponsePtr& response) {
  for (auto& slot : responses_) {
    // Filled slots are kept, so only tiles that have no answer yet take the response.
    if (!slot) slot = response;
  }
}

void KRVTileBatchResponse::failEverything() {
  for (auto& slot : responses_) slot = KRVTileResponse::failure();
}

const std::vector<KRVTileBatchResponse::ResponsePtr>& KRVTileBatchResponse::responses() {
  // After this call no slot is null, so a later tileRequestsWithoutResponses returns nothing.
  completeRemainingRequests(KRVTileResponse::failure());
  return responses_;
}

KRVTileBatchResponse::Requests KRVTileBatchResponse::tileRequestsWithoutResponses() const {
  Requests without;
  for (size_t i = 0; i < requests_.size(); ++i) {
    if (!responses_[i]) without.push_back(requests_[i]);
  }
  return without;
}
