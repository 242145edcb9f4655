#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/net/input_stream.h"
#include "services/braid_request_group.h"

class KRVBRAIDConnection;

// The body of one POST as the URL session reads it. The first read takes the group's requests
// and builds the payload, so that requests sent between scheduling and transmission still ride
// along; the connection reference is dropped once that is done. A body whose requests the
// reply took first (a fetch that failed before sending) sends nothing.
class KRVBRAIDStreamingBody : public platform::InputStream {
 public:
  // ignoreRequests: a connection check, which carries only the requests the connection adds.
  KRVBRAIDStreamingBody(std::shared_ptr<KRVBRAIDConnection> connection,
                        KRVBRAIDRequestGroupID groupID, bool ignoreRequests);

  ReadResult read(uint8_t* buffer, size_t capacity) override;
  // The payload is in memory: it never has to wait.
  void setReadableHandler(std::function<void()>) override {}

  // The requests of this body in reply order, taken from the group now if the body was never
  // read.
  std::vector<std::shared_ptr<KRVBRAIDConnectionRequest>> requests();
  // Lets go of the requests and the connection once the reply has been read.
  void releaseRequests();

 private:
  void takeRequestsLocked();

  std::mutex mutex_;
  std::shared_ptr<KRVBRAIDConnection> connection_;
  const KRVBRAIDRequestGroupID groupID_;
  const bool ignoreRequests_;
  std::optional<std::vector<std::shared_ptr<KRVBRAIDConnectionRequest>>> requests_;
  std::optional<platform::Data> payload_;
  size_t offset_ = 0;
};
