/*
 * Holds the shared part of every batch request: an id fixed at construction, properties the
 * connection reads when it groups requests into batches, and the default read, write and failure
 * steps. Each property getter and setter takes the recursive mutex, so callers and the
 * connection's threads can use them at the same time. A subclass must override the write and read
 * steps, because the defaults throw an invalid-argument exception that names the class and the
 * step. The default failure step does nothing, so a failure goes unnoticed unless a subclass
 * overrides it.
 */
#include "services/braid_connection_request.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"
#include "proto/messages/location_descriptor.pb.h"

namespace {

// Throws and never returns; the message reads like "-[<class> asyncReadResponse:connection:]:
// unrecognized selector sent to instance <address>", with the class taken from the virtual
// className().
[[noreturn]] void RaiseUnrecognizedSelector(const char* className, const char* selector,
                                            const void* object) {
  throw platform::Exception(
      platform::kInvalidArgumentException,
      platform::StringPrintf("-[%s %s]: unrecognized selector sent to instance %p", className,
                             selector, object));
}

}  // namespace

KRVBRAIDConnectionRequest::KRVBRAIDConnectionRequest(int32_t requestID) : requestID_(requestID) {}

KRVBRAIDConnectionRequest::~KRVBRAIDConnectionRequest() = default;

double KRVBRAIDConnectionRequest::httpTimeout() const {
  std::lock_guard lock(mutex_);
  return httpTimeout_;
}

void KRVBRAIDConnectionRequest::setHttpTimeout(double seconds) {
  std::lock_guard lock(mutex_);
  httpTimeout_ = seconds;
}

std::shared_ptr<QXBFetcherAuthorizationProtocol> KRVBRAIDConnectionRequest::authorizer() const {
  std::lock_guard lock(mutex_);
  return authorizer_;
}

void KRVBRAIDConnectionRequest::setAuthorizer(
    std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer) {
  std::lock_guard lock(mutex_);
  authorizer_ = std::move(authorizer);
}

bool KRVBRAIDConnectionRequest::allowsCellularAccess() const {
  std::lock_guard lock(mutex_);
  return allowsCellularAccess_;
}

void KRVBRAIDConnectionRequest::setAllowsCellularAccess(bool allows) {
  std::lock_guard lock(mutex_);
  allowsCellularAccess_ = allows;
}

void KRVBRAIDConnectionRequest::addLocationDescriptorOverride(
    std::shared_ptr<const KRVx_LOCULocationDescriptor> descriptor) {
  // A null descriptor is dropped before the lock is taken, so it never creates an empty map.
  if (!descriptor) return;
  std::lock_guard lock(mutex_);
  // The map is created only on the first override, which keeps "no overrides" distinct from an
  // allocated map.
  if (!overrides_) overrides_.emplace();
  (*overrides_)[static_cast<int32_t>(descriptor->producer())] = std::move(descriptor);
}

std::optional<KRVBRAIDConnectionRequest::LocationDescriptorsByProducer>
KRVBRAIDConnectionRequest::locationDescriptorOverridesByProducer() const {
  std::lock_guard lock(mutex_);
  // An absent map and an empty map both give nullopt, so callers make one check; otherwise the map
  // is copied, and the copy shares the descriptor pointers.
  if (!overrides_ || overrides_->empty()) return std::nullopt;
  return overrides_;
}

void KRVBRAIDConnectionRequest::asyncSerializeRequestData(
    krvcore::utils::JavaDataOutput&, const std::shared_ptr<KRVBRAIDConnectionProtocol>&) {
  RaiseUnrecognizedSelector(className(), "asyncSerializeRequestData:connection:", this);
}

bool KRVBRAIDConnectionRequest::asyncReadResponse(
    krvcore::utils::JavaDataInput&, const std::shared_ptr<KRVBRAIDConnectionProtocol>&) {
  // The throw ends the call, so the bool return is never reached; the noreturn helper lets this
  // compile.
  RaiseUnrecognizedSelector(className(), "asyncReadResponse:connection:", this);
}

// Empty by default: a request that does not override this hears nothing when its batch fails.
void KRVBRAIDConnectionRequest::asyncRequestFailed(
    const platform::Error&, const std::shared_ptr<KRVBRAIDConnectionProtocol>&) {}

std::string KRVBRAIDConnectionRequest::description() const {
  return platform::StringPrintf("%s %p: id %d", className(), static_cast<const void*>(this),
                                requestID_);
}
