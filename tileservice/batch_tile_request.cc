/*
 * Wraps a protocol-buffer request so that a batch of tile requests travels as one message on the
 * BRAID connection. The message is built at the first serialization from the array it shares with
 * the service, and the batch is closed at that moment or on failure.
 */
#include "tileservice/batch_tile_request.h"

#include "tileservice/braid_tile_service.h"

KRVBatchTileRequest::KRVBatchTileRequest(std::shared_ptr<KRVBRAIDTileService> service,
                                         std::shared_ptr<Requests> tileRequests)
    : KRVBRAIDConnectionRequest(service->braidRequestID()),
      service_(std::move(service)),
      tileRequests_(std::move(tileRequests)),
      inner_(KRVBRAIDProtobufferRequest::requestWithID(
          service_->braidRequestID(), nullptr, service_->braidRequestResponseProtoClass(),
          service_->workQueue(),
          // The array is read when the reply comes, after the batch was closed.
          [service = std::weak_ptr<KRVBRAIDTileService>(service_), requests = tileRequests_](
              KRVx_PBMessagePtr response, std::optional<platform::Error> error) {
            if (auto live = service.lock()) {
              live->handleServerResponse(std::move(response), std::move(error), *requests, false);
            }
          })) {
  setAllowsCellularAccess(service_->allowsCellularAccess());
}

void KRVBatchTileRequest::asyncSerializeRequestData(
    krvcore::utils::JavaDataOutput& writer,
    const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) {
  // The message is built only once. The batch is closed first, so no request joins the array after
  // the message is made from it.
  if (!inner_->protobuffer()) {
    service_->stopAddingToRequest(this);
    int32_t fetchType = service_->fetchTypeForTileRequests(*tileRequests_);
    inner_->setProtobuffer(service_->requestProtoBufForTileRequests(*tileRequests_, fetchType));
  }
  inner_->asyncSerializeRequestData(writer, connection);
}

bool KRVBatchTileRequest::asyncReadResponse(
    krvcore::utils::JavaDataInput& reader,
    const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) {
  return inner_->asyncReadResponse(reader, connection);
}

void KRVBatchTileRequest::asyncRequestFailed(
    const platform::Error& error, const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) {
  // The batch is closed on failure too, so later requests open a new batch instead of joining a
  // failed one.
  service_->stopAddingToRequest(this);
  inner_->asyncRequestFailed(error, connection);
}
