#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/dispatch_queue.h"
#include "proto/pb_generated_message.h"
#include "services/braid_connection_request.h"

class KRVx_PBExtensionRegistry;

// A request that carries one protocol-buffer message and gets one back, each as a frame of the
// server stream. Its handler runs exactly once, on the handler queue: with the parsed response,
// or with an error (100 or 101 of the connection, or the fetcher's own error) — unless the
// request is abandoned, after which nobody is told. With retry on, retryable errors send the
// request again after a growing wait instead, at most maxRetries times.
class KRVBRAIDProtobufferRequest : public KRVBRAIDConnectionRequest {
  struct Passkey {};

 public:
  using Handler =
      std::function<void(KRVx_PBMessagePtr response, std::optional<platform::Error> error)>;
  // Given the suggested decision and the error, answers whether to retry.
  using RetryBlock = std::function<bool(bool suggested, const platform::Error& error)>;
  // May replace the response or the error of any request before its handler sees them.
  using ResponseHook =
      std::function<void(KRVBRAIDProtobufferRequest& request, KRVx_PBMessagePtr* response,
                         std::optional<platform::Error>* error)>;

  // Null without a handler queue.
  static std::shared_ptr<KRVBRAIDProtobufferRequest> requestWithID(
      int32_t requestID, KRVx_PBMessagePtr protobuffer, const KRVx_PBDescriptor* responseProtoClass,
      std::shared_ptr<platform::DispatchQueue> handlerQueue, Handler handler);

  KRVBRAIDProtobufferRequest(Passkey, int32_t requestID, KRVx_PBMessagePtr protobuffer,
                             const KRVx_PBDescriptor* responseProtoClass,
                             std::shared_ptr<platform::DispatchQueue> handlerQueue,
                             Handler handler);

  // Process-wide response hooks. The first registration under a key wins.
  static void addResponseHookWithID(const std::string& key, ResponseHook hook);
  static void removeResponseHookWithID(const std::string& key);
  static void removeAllResponseHooks();

  // Serialized when the batch body is written, so it may be replaced until then.
  KRVx_PBMessagePtr protobuffer() const;
  void setProtobuffer(KRVx_PBMessagePtr protobuffer);
  // Null once abandoned.
  const KRVx_PBDescriptor* responseProtoClass() const;
  const KRVx_PBExtensionRegistry* extensionRegistry() const;
  void setExtensionRegistry(const KRVx_PBExtensionRegistry* registry);
  const std::shared_ptr<platform::DispatchQueue>& handlerQueue() const { return handlerQueue_; }
  bool bypassResponseHooks() const;
  void setBypassResponseHooks(bool bypass);

  bool isRetryEnabled() const;
  void setRetryEnabled(bool enabled);
  unsigned retryCount() const;
  double startingRetryInterval() const;
  // A value not above 0 is replaced by a random one from 1.0 to 2.0 seconds.
  void setStartingRetryInterval(double seconds);
  double retryFactor() const;
  void setRetryFactor(double factor);
  unsigned maxRetries() const;
  void setMaxRetries(unsigned retries);
  RetryBlock retryBlock() const;
  void setRetryBlock(RetryBlock block);
  // The wait before the next retry: 0 when retry is off, the handler is gone or the retries
  // are used up; else startingRetryInterval × retryFactor ^ retryCount.
  double nextRetryInterval() const;

  // Drops the handler, the response class and the retry block: the response is skipped when it
  // comes and nobody is told.
  void abandon();
  // Sends the request again through the connection while its handler is still set.
  void retryRequestNow(const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection);
  // HTTP 408, 502, 503, 504 and the URL errors timed out (-1001) and connection lost (-1005).
  static bool isRetryableError(const platform::Error& error);

  void asyncSerializeRequestData(
      krvcore::utils::JavaDataOutput& writer,
      const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) override;
  bool asyncReadResponse(krvcore::utils::JavaDataInput& reader,
                         const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) override;
  void asyncRequestFailed(const platform::Error& error,
                          const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) override;

  // "<class> <address>: protobuf:<message class> (<n> bytes)". The message's fields are never
  // printed: client properties carry tokens and cookies, other messages locations.
  std::string description() const override;

 protected:
  const char* className() const override { return "KRVBRAIDProtobufferRequest"; }

 private:
  double nextRetryIntervalLocked() const;
  // Runs the hooks, then decides on the handler queue between a retry and the handler.
  void dispatchOutcome(KRVx_PBMessagePtr response, std::optional<platform::Error> error,
                       const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection);
  void decideRetry(KRVx_PBMessagePtr response, std::optional<platform::Error> error,
                   std::weak_ptr<KRVBRAIDConnectionProtocol> connection);
  // Calls the handler (on the handler queue) unless it was dropped, and drops it.
  void finishWithOutcome(KRVx_PBMessagePtr response, std::optional<platform::Error> error);

  KRVx_PBMessagePtr protobuffer_;
  const KRVx_PBDescriptor* responseProtoClass_;
  const KRVx_PBExtensionRegistry* extensionRegistry_ = nullptr;
  const std::shared_ptr<platform::DispatchQueue> handlerQueue_;
  Handler handler_;
  bool bypassResponseHooks_ = false;
  bool retryEnabled_ = false;
  unsigned retryCount_ = 0;
  double startingRetryInterval_ = 0;
  double retryFactor_ = 2.0;
  unsigned maxRetries_ = 2;
  RetryBlock retryBlock_;
};
