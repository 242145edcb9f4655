/*
 * Implements a connection request that carries one protobuf message and hands its reply or error
 * to a handler on the request's own queue. The connection calls asyncSerializeRequestData to write
 * the message. It then calls asyncReadResponse to read the reply frame, or asyncRequestFailed.
 * Both end in dispatchOutcome, which first lets the process-wide response hooks change the outcome
 * and then moves on to the handler queue. There, decideRetry either calls the handler once and
 * clears it, or counts a retry and has the main queue resend the request through the connection
 * after an exponentially growing delay.
 */
#include "services/braid_protobuffer_request.h"

#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"
#include "platform/net/url_error.h"
#include "services/braid_errors.h"
#include "services/java_data_pb_support.h"

namespace {

struct ResponseHooks {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const KRVBRAIDProtobufferRequest::ResponseHook>> hooks;
};

// Hooks run on reader threads while tests and services may change them, so the table is
// locked, and each run works on a snapshot.
ResponseHooks& Hooks() {
  // The table is allocated and never freed, so it stays usable from any thread even while static
  // objects are being destroyed at exit.
  static ResponseHooks* hooks = new ResponseHooks();
  return *hooks;
}

uint32_t RandomUInt32() {
  static std::mutex mutex;
  static std::mt19937 engine{std::random_device{}()};
  // The engine is shared by every request and is not safe to call from two threads at once.
  std::lock_guard lock(mutex);
  return static_cast<uint32_t>(engine());
}

}  // namespace

std::shared_ptr<KRVBRAIDProtobufferRequest> KRVBRAIDProtobufferRequest::requestWithID(
    int32_t requestID, KRVx_PBMessagePtr protobuffer, const KRVx_PBDescriptor* responseProtoClass,
    std::shared_ptr<platform::DispatchQueue> handlerQueue, Handler handler) {
  // Without a handler queue there is nowhere to deliver the outcome, so no request is made.
  if (!handlerQueue) return nullptr;
  return std::make_shared<KRVBRAIDProtobufferRequest>(Passkey{}, requestID, std::move(protobuffer),
                                                      responseProtoClass, std::move(handlerQueue),
                                                      std::move(handler));
}

KRVBRAIDProtobufferRequest::KRVBRAIDProtobufferRequest(
    Passkey, int32_t requestID, KRVx_PBMessagePtr protobuffer,
    const KRVx_PBDescriptor* responseProtoClass,
    std::shared_ptr<platform::DispatchQueue> handlerQueue, Handler handler)
    : KRVBRAIDConnectionRequest(requestID),
      protobuffer_(std::move(protobuffer)),
      responseProtoClass_(responseProtoClass),
      handlerQueue_(std::move(handlerQueue)),
      handler_(std::move(handler)) {
  // Passing 0 makes the setter pick a random start between 1 and 2 seconds.
  setStartingRetryInterval(0);
}

void KRVBRAIDProtobufferRequest::addResponseHookWithID(const std::string& key, ResponseHook hook) {
  ResponseHooks& table = Hooks();
  std::lock_guard lock(table.mutex);
  // try_emplace keeps the hook already stored under a key and drops the new one.
  table.hooks.try_emplace(key, std::make_shared<const ResponseHook>(std::move(hook)));
}

void KRVBRAIDProtobufferRequest::removeResponseHookWithID(const std::string& key) {
  ResponseHooks& table = Hooks();
  std::lock_guard lock(table.mutex);
  table.hooks.erase(key);
}

void KRVBRAIDProtobufferRequest::removeAllResponseHooks() {
  ResponseHooks& table = Hooks();
  std::lock_guard lock(table.mutex);
  table.hooks.clear();
}

KRVx_PBMessagePtr KRVBRAIDProtobufferRequest::protobuffer() const {
  std::lock_guard lock(mutex_);
  return protobuffer_;
}

void KRVBRAIDProtobufferRequest::setProtobuffer(KRVx_PBMessagePtr protobuffer) {
  std::lock_guard lock(mutex_);
  protobuffer_ = std::move(protobuffer);
}

const KRVx_PBDescriptor* KRVBRAIDProtobufferRequest::responseProtoClass() const {
  std::lock_guard lock(mutex_);
  return responseProtoClass_;
}

const KRVx_PBExtensionRegistry* KRVBRAIDProtobufferRequest::extensionRegistry() const {
  std::lock_guard lock(mutex_);
  return extensionRegistry_;
}

void KRVBRAIDProtobufferRequest::setExtensionRegistry(const KRVx_PBExtensionRegistry* registry) {
  std::lock_guard lock(mutex_);
  extensionRegistry_ = registry;
}

bool KRVBRAIDProtobufferRequest::bypassResponseHooks() const {
  std::lock_guard lock(mutex_);
  return bypassResponseHooks_;
}

void KRVBRAIDProtobufferRequest::setBypassResponseHooks(bool bypass) {
  std::lock_guard lock(mutex_);
  bypassResponseHooks_ = bypass;
}

bool KRVBRAIDProtobufferRequest::isRetryEnabled() const {
  std::lock_guard lock(mutex_);
  return retryEnabled_;
}

void KRVBRAIDProtobufferRequest::setRetryEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  retryEnabled_ = enabled;
}

unsigned KRVBRAIDProtobufferRequest::retryCount() const {
  std::lock_guard lock(mutex_);
  return retryCount_;
}

double KRVBRAIDProtobufferRequest::startingRetryInterval() const {
  std::lock_guard lock(mutex_);
  return startingRetryInterval_;
}

void KRVBRAIDProtobufferRequest::setStartingRetryInterval(double seconds) {
  // Any value that is not positive, NaN included, is replaced by a random one: for example, 32768
  // in the low 16 bits gives 1 + 32768/65535, about 1.5 seconds.
  if (!(seconds > 0)) seconds = 1.0 + (RandomUInt32() & 0xFFFF) / 65535.0;
  std::lock_guard lock(mutex_);
  startingRetryInterval_ = seconds;
}

double KRVBRAIDProtobufferRequest::retryFactor() const {
  std::lock_guard lock(mutex_);
  return retryFactor_;
}

void KRVBRAIDProtobufferRequest::setRetryFactor(double factor) {
  std::lock_guard lock(mutex_);
  retryFactor_ = factor;
}

unsigned KRVBRAIDProtobufferRequest::maxRetries() const {
  std::lock_guard lock(mutex_);
  return maxRetries_;
}

void KRVBRAIDProtobufferRequest::setMaxRetries(unsigned retries) {
  std::lock_guard lock(mutex_);
  maxRetries_ = retries;
}

KRVBRAIDProtobufferRequest::RetryBlock KRVBRAIDProtobufferRequest::retryBlock() const {
  std::lock_guard lock(mutex_);
  return retryBlock_;
}

void KRVBRAIDProtobufferRequest::setRetryBlock(RetryBlock block) {
  std::lock_guard lock(mutex_);
  retryBlock_ = std::move(block);
}

double KRVBRAIDProtobufferRequest::nextRetryInterval() const {
  std::lock_guard lock(mutex_);
  return nextRetryIntervalLocked();
}

double KRVBRAIDProtobufferRequest::nextRetryIntervalLocked() const {
  // A result of 0 means no retry, for example once the handler was cleared by abandon or by a
  // final outcome.
  if (!retryEnabled_ || !handler_ || retryCount_ >= maxRetries_) return 0;
  // For example, a start of 1.5 s, a factor of 2 and retryCount_ 2 give 1.5 * 4 = 6 s.
  return startingRetryInterval_ * std::pow(retryFactor_, static_cast<double>(retryCount_));
}

void KRVBRAIDProtobufferRequest::abandon() {
  std::lock_guard lock(mutex_);
  // With no handler, no retry is offered and no outcome is delivered; with no response class,
  // asyncReadResponse skips the reply frame.
  handler_ = nullptr;
  responseProtoClass_ = nullptr;
  retryBlock_ = nullptr;
}

void KRVBRAIDProtobufferRequest::retryRequestNow(
    const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) {
  {
    std::lock_guard lock(mutex_);
    if (!handler_) return;
  }
  if (connection) connection->sendRequest(shared_from_this());
}

bool KRVBRAIDProtobufferRequest::isRetryableError(const platform::Error& error) {
  if (error.domain == KRVx_kQXBSessionFetcherStatusDomain) {
    // These are the HTTP statuses for request time-out, bad gateway, service unavailable and
    // gateway time-out.
    return error.code == 408 || error.code == 502 || error.code == 503 || error.code == 504;
  }
  if (error.domain == platform::kURLErrorDomain) {
    return error.code == platform::kURLErrorTimedOut ||
           error.code == platform::kURLErrorNetworkConnectionLost;
  }
  return false;
}

void KRVBRAIDProtobufferRequest::asyncSerializeRequestData(
    krvcore::utils::JavaDataOutput& writer, const std::shared_ptr<KRVBRAIDConnectionProtocol>&) {
  KRVx_PBMessagePtr message = protobuffer();
  if (message) {
    krvcore::braid::JavaDataOutputPBSupport(&writer).WriteProtocolBuffer(*message);
  } else {
    // With no message, a zero int is written where the message frame would be.
    writer.WriteInt(0);
  }
}

bool KRVBRAIDProtobufferRequest::asyncReadResponse(
    krvcore::utils::JavaDataInput& reader,
    const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) {
  const KRVx_PBDescriptor* responseClass;
  const KRVx_PBExtensionRegistry* registry;
  {
    // The fields are copied under the lock so that parsing runs without it, even if abandon is
    // called meanwhile.
    std::lock_guard lock(mutex_);
    responseClass = responseProtoClass_;
    registry = extensionRegistry_;
  }
  krvcore::braid::JavaDataInputPBSupport frames(&reader);
  KRVx_PBMessagePtr response;
  std::optional<platform::Error> error;
  bool inStep = true;
  try {
    if (!responseClass) {
      frames.SkipSubdata();
    } else {
      std::optional<platform::Error> frameError;
      response = frames.ReadProtocolBufferOfClass(responseClass, registry, &frameError);
      // A frame error drops any partial message and becomes the cause of a parse error; a null
      // message without an error gives a parse error with no cause.
      if (frameError) {
        response = nullptr;
        error = KRVBRAIDMakeError(kKRVBRAIDErrorMessageParse, frameError);
      } else if (!response) {
        error = KRVBRAIDMakeError(kKRVBRAIDErrorMessageParse);
      }
    }
  } catch (const krvcore::utils::DataInputProvider::NotEnoughDataException&) {
    response = nullptr;
    error = KRVBRAIDMakeError(kKRVBRAIDErrorBadResponse);
    // Only running out of bytes reports the stream as out of step. A parse exception still returns
    // true, with a parse error as the outcome.
    inStep = false;
  } catch (const std::exception&) {
    response = nullptr;
    error = KRVBRAIDMakeError(kKRVBRAIDErrorMessageParse);
  }
  dispatchOutcome(std::move(response), std::move(error), connection);
  return inStep;
}

void KRVBRAIDProtobufferRequest::asyncRequestFailed(
    const platform::Error& error, const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) {
  dispatchOutcome(nullptr, error, connection);
}

void KRVBRAIDProtobufferRequest::dispatchOutcome(
    KRVx_PBMessagePtr response, std::optional<platform::Error> error,
    const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection) {
  // The hooks are copied under the table lock and run without it, so a hook may add or remove
  // hooks, and a removed hook stays alive until its run ends. Each hook may replace the response
  // and the error through the pointers.
  if (!bypassResponseHooks()) {
    std::vector<std::shared_ptr<const ResponseHook>> hooks;
    {
      ResponseHooks& table = Hooks();
      std::lock_guard lock(table.mutex);
      for (const auto& [key, hook] : table.hooks) hooks.push_back(hook);
    }
    for (const auto& hook : hooks) (*hook)(*this, &response, &error);
  }
  auto self = std::static_pointer_cast<KRVBRAIDProtobufferRequest>(shared_from_this());
  // Only a weak reference to the connection is captured, so the queued work does not keep the
  // connection alive; self keeps the request alive until the work runs.
  std::weak_ptr<KRVBRAIDConnectionProtocol> weakConnection = connection;
  handlerQueue_->async(
      [self, response = std::move(response), error = std::move(error), weakConnection]() mutable {
        self->decideRetry(std::move(response), std::move(error), std::move(weakConnection));
      });
}

void KRVBRAIDProtobufferRequest::decideRetry(KRVx_PBMessagePtr response,
                                             std::optional<platform::Error> error,
                                             std::weak_ptr<KRVBRAIDConnectionProtocol> connection) {
  Handler handler;
  RetryBlock block;
  bool suggested = false;
  bool retry = false;
  double interval = 0;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
    block = retryBlock_;
    // A retry is only offered for an error while retries are on, the connection still exists, a
    // handler is set and the interval is above 0.
    if (error && retryEnabled_ && !connection.expired() && handler_) {
      interval = nextRetryIntervalLocked();
      if (interval > 0) {
        suggested = true;
        retry = isRetryableError(*error);
      }
    }
  }
  // The retry block runs outside the lock and may overrule the default either way, but it is only
  // asked when a retry was offered.
  if (block && suggested) retry = block(retry, *error);
  {
    std::lock_guard lock(mutex_);
    if (retry) {
      ++retryCount_;
    } else {
      // Clearing the handler here makes this the single delivery; any later outcome finds no
      // handler.
      handler_ = nullptr;
      retryBlock_ = nullptr;
    }
  }
  if (!retry) {
    // This already runs on the handler queue, so the handler is called directly.
    if (handler) handler(std::move(response), std::move(error));
    return;
  }
  auto self = std::static_pointer_cast<KRVBRAIDProtobufferRequest>(shared_from_this());
  platform::DispatchQueue::main()->after(
      interval, [self, connection = std::move(connection), response = std::move(response),
                 error = std::move(error)]() mutable {
        if (std::shared_ptr<KRVBRAIDConnectionProtocol> strong = connection.lock()) {
          self->retryRequestNow(strong);
        } else {
          // The connection went away while we waited: the handler still gets its one answer.
          self->finishWithOutcome(std::move(response), std::move(error));
        }
      });
}

void KRVBRAIDProtobufferRequest::finishWithOutcome(KRVx_PBMessagePtr response,
                                                   std::optional<platform::Error> error) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // The handler is moved out under the lock, so only one caller can get it and deliver.
    handler = std::move(handler_);
    handler_ = nullptr;
    retryBlock_ = nullptr;
  }
  if (!handler) return;
  handlerQueue_->async(
      [handler = std::move(handler), response = std::move(response),
       error = std::move(error)]() mutable { handler(std::move(response), std::move(error)); });
}

std::string KRVBRAIDProtobufferRequest::description() const {
  KRVx_PBMessagePtr message = protobuffer();
  // This prints the class name, the address, and the message's class and serialized size, or
  // "(none)" and 0 when there is no message.
  return platform::StringPrintf(
      "%s %p: protobuf:%s (%llu bytes)", className(), static_cast<const void*>(this),
      message ? message->className().c_str() : "(none)",
      static_cast<unsigned long long>(message ? message->serializedSize() : 0));
}
