#include "tileservice/tile_batch_response.h"

#include "base/internal_report.h"
#include "tileservice/tile_request.h"

const std::shared_ptr<const KRVTileResponse>& KRVTileResponse::empty() {
  static const std::optional<platform::Data> kNone;
  static const auto instance = std::make_shared<const KRVTileResponse>(nullptr, kNone);
  return instance;
}

const std::shared_ptr<const KRVTileResponse>& KRVTileResponse::failure() {
  static const std::optional<platform::Data> kNone;
  static const auto instance = std::make_shared<const KRVTileResponse>(nullptr, kNone);
  return instance;
}

const std::shared_ptr<const KRVTileResponse>& KRVTileResponse::damaged() {
  static const std::optional<platform::Data> kNone;
  static const auto instance = std::make_shared<const KRVTileResponse>(nullptr, kNone);
  return instance;
}

KRVTileBatchResponse::KRVTileBatchResponse(std::string serviceName, int32_t zoomShift,
                                           Requests requests)
    : serviceName_(std::move(serviceName)),
      zoomShift_(zoomShift),
      requests_(std::move(requests)),
      responses_(requests_.size()) {}

namespace {

bool SameParams(const KRVTileCoords::RequestParams& a, const KRVTileCoords::RequestParams& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace

std::shared_ptr<KRVTileRequest> KRVTileBatchResponse::tileRequestForWireTileCoords(
    const KRVTileCoords& wireCoords, size_t* outIndex) const {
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
    if (requests_[i].get() == &request) {
      completeTileRequest(i, std::move(response));
      return;
    }
  }
}

void KRVTileBatchResponse::completeRemainingRequests(const ResponsePtr& response) {
  for (auto& slot : responses_) {
    if (!slot) slot = response;
  }
}

void KRVTileBatchResponse::failEverything() {
  for (auto& slot : responses_) slot = KRVTileResponse::failure();
}

const std::vector<KRVTileBatchResponse::ResponsePtr>& KRVTileBatchResponse::responses() {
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
