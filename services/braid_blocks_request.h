#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/data.h"
#include "services/braid_connection_request.h"

// A request whose steps are blocks: the serialize handler writes the payload, the read handler
// reads the response and answers whether the stream is still in step, the failed handler hears
// of a failure. A missing serialize handler writes nothing; a missing read handler reads
// nothing and answers true (the server sends no payload for such a request); a missing failed
// handler ignores the failure. A read handler that throws is left to the connection to catch.
class KRVBRAIDBlocksRequest : public KRVBRAIDConnectionRequest {
 public:
  using SerializeHandler = std::function<void(krvcore::utils::JavaDataOutput& writer)>;
  using ReadHandler = std::function<bool(krvcore::utils::JavaDataInput& reader)>;
  using FailedHandler = std::function<void(const platform::Error& error)>;

  KRVBRAIDBlocksRequest(int32_t requestID, SerializeHandler serializeHandler,
                        ReadHandler readHandler);

  static std::shared_ptr<KRVBRAIDBlocksRequest> requestWithID(int32_t requestID,
                                                              SerializeHandler serializeHandler);
  static std::shared_ptr<KRVBRAIDBlocksRequest> requestWithID(int32_t requestID,
                                                              SerializeHandler serializeHandler,
                                                              ReadHandler readHandler);
  // The serialize handler appends the bytes as they are, with no length in front; empty data
  // gives no serialize handler.
  static std::shared_ptr<KRVBRAIDBlocksRequest> requestWithID(int32_t requestID,
                                                              const platform::Data& requestData,
                                                              ReadHandler readHandler);

  FailedHandler asyncRequestFailedHandler() const;
  void setAsyncRequestFailedHandler(FailedHandler handler);

  void asyncSerializeRequestData(
      krvcore::utils::JavaDataOutput& writer,
      const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) override;
  bool asyncReadResponse(krvcore::utils::JavaDataInput& reader,
                         const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) override;
  void asyncRequestFailed(const platform::Error& error,
                          const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) override;

 protected:
  const char* className() const override { return "KRVBRAIDBlocksRequest"; }

 private:
  const SerializeHandler serializeHandler_;
  const ReadHandler readHandler_;
  FailedHandler failedHandler_;
};
