#pragma once

// A connection for request tests (header only): it records what is sent and queued through it
// instead of batching, which is all a request ever asks of its connection.

#include <memory>
#include <mutex>
#include <vector>

#include "services/braid_connection_protocol.h"
#include "services/braid_connection_request.h"

namespace services_test {

class RecordingConnection : public KRVBRAIDConnectionProtocol {
 public:
  void sendRequest(std::shared_ptr<KRVBRAIDConnectionRequest> request) override {
    std::lock_guard lock(mutex_);
    sent_.push_back(std::move(request));
  }
  void enqueueRequest(std::shared_ptr<KRVBRAIDConnectionRequest> request) override {
    std::lock_guard lock(mutex_);
    enqueued_.push_back(std::move(request));
  }
  size_t sentCount() const {
    std::lock_guard lock(mutex_);
    return sent_.size();
  }
  // A copy: requests may be queued from other threads meanwhile.
  std::vector<std::shared_ptr<KRVBRAIDConnectionRequest>> enqueued() const {
    std::lock_guard lock(mutex_);
    return enqueued_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<KRVBRAIDConnectionRequest>> sent_;
  std::vector<std::shared_ptr<KRVBRAIDConnectionRequest>> enqueued_;
};

}  // namespace services_test
