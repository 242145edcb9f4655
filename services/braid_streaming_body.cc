/*
 * Builds the body of one POST lazily. The first read, or the first requests() call, takes the
 * group's requests from the connection once. A read then serializes them into a payload and hands
 * it out in slices. All of this happens under one mutex, so the session's reads and the reply's
 * calls never interleave.
 */
#include "services/braid_streaming_body.h"

#include <algorithm>
#include <cstring>

#include "services/braid_connection.h"

KRVBRAIDStreamingBody::KRVBRAIDStreamingBody(std::shared_ptr<KRVBRAIDConnection> connection,
                                             KRVBRAIDRequestGroupID groupID, bool ignoreRequests)
    : connection_(std::move(connection)),
      groupID_(std::move(groupID)),
      ignoreRequests_(ignoreRequests) {}

void KRVBRAIDStreamingBody::takeRequestsLocked() {
  // A set requests_, even an empty one, marks the take as done, so the group is never drained
  // twice.
  if (requests_) return;
  requests_.emplace();
  if (!ignoreRequests_ && connection_) {
    *requests_ = connection_->requestsForStreamingBodyForGroupID(groupID_);
  }
}

platform::InputStream::ReadResult KRVBRAIDStreamingBody::read(uint8_t* buffer, size_t capacity) {
  std::lock_guard lock(mutex_);
  if (!payload_) {
    if (requests_ || !connection_) {
      // The reply failed before the session read the body: there is nothing left to send.
      payload_ = platform::Data();
    } else {
      takeRequestsLocked();
      payload_ = connection_->buildServerPayloadForRequests(*requests_);
    }
    // The connection is no longer needed once the payload exists; every later read uses payload_
    // and offset_ only.
    connection_.reset();
  }
  // End comes back on every read past the end, and on the first read of an empty payload.
  if (offset_ >= payload_->size()) return {Status::End, 0};
  const size_t length = std::min(capacity, payload_->size() - offset_);
  std::memcpy(buffer, payload_->bytes() + offset_, length);
  offset_ += length;
  return {Status::Bytes, length};
}

std::vector<std::shared_ptr<KRVBRAIDConnectionRequest>> KRVBRAIDStreamingBody::requests() {
  std::lock_guard lock(mutex_);
  takeRequestsLocked();
  return *requests_;
}

void KRVBRAIDStreamingBody::releaseRequests() {
  std::lock_guard lock(mutex_);
  // Cleared rather than reset, so a later requests() returns an empty list instead of taking from
  // the group again.
  if (requests_) requests_->clear();
  connection_.reset();
}
