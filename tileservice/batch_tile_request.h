#pragma once

#include <memory>
#include <vector>

#include "services/braid_connection_request.h"
#include "services/braid_protobuffer_request.h"

class KRVBRAIDTileService;
class KRVTileRequest;

// One batch of tile requests on the BRAID connection. It shares the service's open array, which
// keeps growing until the batch is closed; the message is built from it only when the connection
// writes the body. Reading the reply and calling the handler (the service's reply handling, on
// its completion queue) is the protocol-buffer request's work.
class KRVBatchTileRequest : public KRVBRAIDConnectionRequest {
 public:
  using Requests = std::vector<std::shared_ptr<KRVTileRequest>>;

  KRVBatchTileRequest(std::shared_ptr<KRVBRAIDTileService> service,
                      std::shared_ptr<Requests> tileRequests);

  const std::shared_ptr<Requests>& tileRequests() const { return tileRequests_; }
  // Null until the body is written.
  KRVx_PBMessagePtr protobuffer() const { return inner_->protobuffer(); }

  void asyncSerializeRequestData(
      krvcore::utils::JavaDataOutput& writer,
      const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) override;
  bool asyncReadResponse(krvcore::utils::JavaDataInput& reader,
                         const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) override;
  void asyncRequestFailed(const platform::Error& error,
                          const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) override;

 protected:
  const char* className() const override { return "KRVBatchTileRequest"; }

 private:
  const std::shared_ptr<KRVBRAIDTileService> service_;
  const std::shared_ptr<Requests> tileRequests_;
  const std::shared_ptr<KRVBRAIDProtobufferRequest> inner_;
};
