// Reading a reply: the content type and version, then each request of the body in order, and
// the bookkeeping once the reply is over.

#include "base/internal_report.h"
#include "services/braid_connection.h"
#include "services/braid_errors.h"
#include "services/braid_streaming_body.h"
#include "services/braid_streaming_reply.h"
#include "services/java_data_input.h"

namespace {

using NotEnoughData = krvcore::utils::DataInputProvider::NotEnoughDataException;

platform::Error BadResponse() { return KRVBRAIDMakeError(kKRVBRAIDErrorBadResponse); }

}  // namespace

void KRVBRAIDConnection::readReply(krvcore::utils::JavaDataInput& input,
                                   std::optional<platform::Error> error,
                                   KRVBRAIDStreamingReply& reply,
                                   const std::shared_ptr<KRVBRAIDStreamingBody>& body,
                                   bool asConnectionCheck,
                                   const std::function<void(bool)>& serverCallback) {
  auto self = shared_from_this();
  if (!error) {
    const std::optional<platform::HTTPHeaderFields> headers = reply.responseHeaders();
    if (!headers || headers->value("Content-Type") != "application/binary") {
      error = BadResponse();
    } else {
      try {
        if (input.ReadShort() != kProtocolVersion) error = BadResponse();
      } catch (const NotEnoughData&) {
        error = BadResponse();
      }
    }
  }

  for (const Request& request : body->requests()) {
    if (!error) {
      if (!readRequest(request, input)) error = BadResponse();
      continue;
    }
    request->asyncRequestFailed(*error, self);
  }
  if (serverCallback) {
    const bool ok = !error;
    platform::DispatchQueue::main()->async([serverCallback, ok] { serverCallback(ok); });
  }

  reply.waitForCompletionWithTimeout(kCompletionWaitSeconds);
  body->releaseRequests();
  if (!error && !input.IsAtEnd()) {
    KRVReportErrorInternal(true, nullptr, nullptr, 0, nullptr,
                           "Failed to read all the data in non error case");
  }
  incomingByteCount_ += static_cast<int64_t>(input.BytesConsumed());
  if (!asConnectionCheck) --connectionsInProgress_;
  lastRequestCompletedTime_ = timingClock_->currentTimeMillis();
  // Requests held back while this POST ran (the cookie gate) go out now, even when the
  // client-properties handler ran before the count above came down.
  if (!asConnectionCheck && pendingRequestCount() > 0) startConnectionsIfNeeded();
}

bool KRVBRAIDConnection::readRequest(const Request& request, krvcore::utils::JavaDataInput& input) {
  auto self = shared_from_this();
  try {
    const int16_t echoed = input.ReadShort();
    if (echoed != static_cast<int16_t>(request->requestID())) {
      request->asyncRequestFailed(BadResponse(), self);
      return false;
    }
  } catch (const NotEnoughData&) {
    request->asyncRequestFailed(BadResponse(), self);
    return false;
  }
  try {
    return request->asyncReadResponse(input, self);
  } catch (const std::exception&) {
    // Its reader gave up halfway: the stream is out of step, and the request still gets its
    // one answer.
    request->asyncRequestFailed(BadResponse(), self);
    return false;
  }
}
