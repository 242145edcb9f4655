#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "services/braid_connection_protocol.h"
#include "services/java_data_input.h"
#include "services/java_data_output.h"

class KRVx_LOCULocationDescriptor;
class QXBFetcherAuthorizationProtocol;

// The HTTP time-out of a request unless it asks for more; a batch never waits less.
inline constexpr double KRVx_kBRAIDRequestDefaultHTTPTimeoutSeconds = 15.0;

// One unit of work in a batch: an id that tells the server what it is, a payload the request
// writes into the batch body, and a response it reads out of the reply itself. The connection
// writes the id, asks the request to write, and later reads the echoed id and asks the request
// to read, in the same order; it never looks inside a payload.
class KRVBRAIDConnectionRequest : public std::enable_shared_from_this<KRVBRAIDConnectionRequest> {
 public:
  using LocationDescriptorsByProducer =
      std::map<int32_t, std::shared_ptr<const KRVx_LOCULocationDescriptor>>;

  explicit KRVBRAIDConnectionRequest(int32_t requestID);
  virtual ~KRVBRAIDConnectionRequest();
  KRVBRAIDConnectionRequest(const KRVBRAIDConnectionRequest&) = delete;
  KRVBRAIDConnectionRequest& operator=(const KRVBRAIDConnectionRequest&) = delete;

  int32_t requestID() const { return requestID_; }

  double httpTimeout() const;
  void setHttpTimeout(double seconds);
  // Requests with different authorizers never share a batch; the connection fills in its
  // fetcher service's authorizer when none is set.
  std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer() const;
  void setAuthorizer(std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer);
  // A request that refuses cellular access travels in a batch of its own.
  bool allowsCellularAccess() const;
  void setAllowsCellularAccess(bool allows);

  // Stores the descriptor under its producer, replacing an earlier one of that producer. A
  // request with overrides travels in a batch of its own.
  void addLocationDescriptorOverride(std::shared_ptr<const KRVx_LOCULocationDescriptor> descriptor);
  // A copy, or nothing when there is none.
  std::optional<LocationDescriptorsByProducer> locationDescriptorOverridesByProducer() const;

  // Appends the payload to the batch body (on the thread that reads the body).
  virtual void asyncSerializeRequestData(
      krvcore::utils::JavaDataOutput& writer,
      const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection);
  // Reads exactly this request's response (on the reply's reader thread). true: the reader now
  // stands at the next request's id; false: the stream can no longer be trusted and the rest of
  // the batch fails with error 100. May throw NotEnoughDataException.
  virtual bool asyncReadResponse(krvcore::utils::JavaDataInput& reader,
                                 const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection);
  // The request will get no response.
  virtual void asyncRequestFailed(const platform::Error& error,
                                  const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection);

  // "<class> <address>: id <n>". Never shows payloads, tokens or locations.
  virtual std::string description() const;

 protected:
  // The class name descriptions and misuse reports use.
  virtual const char* className() const { return "KRVBRAIDConnectionRequest"; }
  // Guards the properties above and whatever subclasses keep under the request's lock.
  mutable std::recursive_mutex mutex_;

 private:
  const int32_t requestID_;
  double httpTimeout_ = KRVx_kBRAIDRequestDefaultHTTPTimeoutSeconds;
  std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer_;
  bool allowsCellularAccess_ = true;
  std::optional<LocationDescriptorsByProducer> overrides_;
};
