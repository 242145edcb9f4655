/*
 * Adapts three optional callbacks to the connection request interface. The serialize and read
 * handlers are fixed at construction, while the failed handler can be replaced at any time and is
 * read and written under mutex_. Each override forwards to its handler or falls back: writing
 * nothing, answering true without reading, or ignoring the failure. The requestWithID overloads
 * build through make_shared, and the data overload wraps the given bytes in a serialize handler.
 */
#include "services/braid_blocks_request.h"

KRVBRAIDBlocksRequest::KRVBRAIDBlocksRequest(int32_t requestID, SerializeHandler serializeHandler,
                                             ReadHandler readHandler)
    : KRVBRAIDConnectionRequest(requestID),
      serializeHandler_(std::move(serializeHandler)),
      readHandler_(std::move(readHandler)) {}

std::shared_ptr<KRVBRAIDBlocksRequest> KRVBRAIDBlocksRequest::requestWithID(
    int32_t requestID, SerializeHandler serializeHandler) {
  return std::make_shared<KRVBRAIDBlocksRequest>(requestID, std::move(serializeHandler), nullptr);
}

std::shared_ptr<KRVBRAIDBlocksRequest> KRVBRAIDBlocksRequest::requestWithID(
    int32_t requestID, SerializeHandler serializeHandler, ReadHandler readHandler) {
  return std::make_shared<KRVBRAIDBlocksRequest>(requestID, std::move(serializeHandler),
                                                 std::move(readHandler));
}

std::shared_ptr<KRVBRAIDBlocksRequest> KRVBRAIDBlocksRequest::requestWithID(
    int32_t requestID, const platform::Data& requestData, ReadHandler readHandler) {
  SerializeHandler serialize;
  // Empty data leaves serialize empty, so asyncSerializeRequestData writes nothing at all instead
  // of calling a handler.
  if (!requestData.empty()) {
    // The lambda captures requestData by value, so the payload written is the one given at
    // creation.
    serialize = [requestData](krvcore::utils::JavaDataOutput& writer) {
      writer.WriteData(requestData);
    };
  }
  return requestWithID(requestID, std::move(serialize), std::move(readHandler));
}

KRVBRAIDBlocksRequest::FailedHandler KRVBRAIDBlocksRequest::asyncRequestFailedHandler() const {
  std::lock_guard lock(mutex_);
  return failedHandler_;
}

void KRVBRAIDBlocksRequest::setAsyncRequestFailedHandler(FailedHandler handler) {
  std::lock_guard lock(mutex_);
  failedHandler_ = std::move(handler);
}

void KRVBRAIDBlocksRequest::asyncSerializeRequestData(
    krvcore::utils::JavaDataOutput& writer, const std::shared_ptr<KRVBRAIDConnectionProtocol>&) {
  if (serializeHandler_) serializeHandler_(writer);
}

bool KRVBRAIDBlocksRequest::asyncReadResponse(krvcore::utils::JavaDataInput& reader,
                                              const std::shared_ptr<KRVBRAIDConnectionProtocol>&) {
  // A request built without a read handler consumes no bytes and reports the stream as still in
  // step.
  return readHandler_ ? readHandler_(reader) : true;
}

void KRVBRAIDBlocksRequest::asyncRequestFailed(const platform::Error& error,
                                               const std::shared_ptr<KRVBRAIDConnectionProtocol>&) {
  // The handler is fetched under the lock and called after the lock is released, so a handler that
  // calls setAsyncRequestFailedHandler does not wait on mutex_.
  FailedHandler handler = asyncRequestFailedHandler();
  if (handler) handler(error);
}
