#pragma once

// Test support (header only): a connection that keeps what is sent through it so that a test can
// answer each request the way the batch reader does, with a response frame or a failure.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/error.h"
#include "services/braid_connection_protocol.h"
#include "services/braid_connection_request.h"
#include "services/braid_protobuffer_request.h"
#include "services/data_input_provider.h"
#include "services/java_data_input.h"
#include "services/java_data_output.h"
#include "services/java_data_pb_support.h"

namespace services_test {

class AnsweringConnection : public KRVBRAIDConnectionProtocol {
 public:
  void sendRequest(std::shared_ptr<KRVBRAIDConnectionRequest> request) override {
    std::lock_guard lock(mutex_);
    sent_.push_back(std::move(request));
  }
  void enqueueRequest(std::shared_ptr<KRVBRAIDConnectionRequest> request) override {
    sendRequest(std::move(request));
  }

  size_t sentCount() const {
    std::lock_guard lock(mutex_);
    return sent_.size();
  }
  std::shared_ptr<KRVBRAIDConnectionRequest> sent(size_t index) const {
    std::lock_guard lock(mutex_);
    return sent_.at(index);
  }
  template <class T>
  std::shared_ptr<T> sentAs(size_t index) const {
    return std::dynamic_pointer_cast<T>(sent(index));
  }
  // The message of a sent protocol-buffer request.
  template <class Message>
  std::shared_ptr<Message> sentMessage(size_t index) const {
    auto request = sentAs<KRVBRAIDProtobufferRequest>(index);
    return request ? std::dynamic_pointer_cast<Message>(request->protobuffer()) : nullptr;
  }
  // The bytes a request writes into the batch body.
  platform::Data serialized(size_t index) {
    krvcore::utils::JavaDataOutput out;
    sent(index)->asyncSerializeRequestData(out, nullptr);
    return out.data();
  }

  // Feeds the request its response frame as the batch reader would.
  bool answer(size_t index, const KRVx_PBGeneratedMessage& response) {
    krvcore::utils::JavaDataOutput out;
    krvcore::braid::JavaDataOutputPBSupport(&out).WriteProtocolBuffer(response);
    const platform::Data bytes = out.data();
    krvcore::utils::PtrDataInputProvider provider(bytes.bytes(), bytes.size());
    krvcore::utils::JavaDataInput input(&provider);
    return sent(index)->asyncReadResponse(input, nullptr);
  }
  void fail(size_t index, const platform::Error& error) {
    sent(index)->asyncRequestFailed(error, nullptr);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<KRVBRAIDConnectionRequest>> sent_;
};

}  // namespace services_test
