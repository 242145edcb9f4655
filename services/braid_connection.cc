/*
 * Creates and configures the connection, and sorts sent requests into pending groups keyed by
 * authorizer and X-Geo version; startConnectionsIfNeeded later turns those groups into POSTs.
 * Fields shared across threads are guarded by the recursive mutex_, while the counters and flags
 * the reply side updates are atomics read without it. Sending can be suspended: requests then park
 * in two optional queues, whose presence is what marks the suspension, and resumeSending replays
 * them. The queries report counts and timing derived from these fields.
 */
#include "services/braid_connection.h"

#include "fetcher/user_agent.h"
#include "platform/foundation/notification_center.h"
#include "proto/messages/location_descriptor.pb.h"
#include "services/braid_client_requests.h"
#include "services/device_cellular_info.h"

namespace {

// Entries are compared position by position. Pointer-equal entries, including two nulls, match; a
// null against a non-null never matches; otherwise isEqual decides. Lists of different lengths
// always differ.
bool SameDescriptors(const KRVBRAIDConnection::LocationDescriptors& a,
                     const KRVBRAIDConnection::LocationDescriptors& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i] || !a[i]->isEqual(*b[i])) return false;
  }
  return true;
}

// Base64 web-safe encoding without trailing padding, used for the X-Geo values.
std::shared_ptr<KRVx_QXBStringEncoding> UnpaddedWebSafeEncoder() {
  auto encoder = KRVx_QXBStringEncoding::rfc4648Base64WebsafeStringEncoding();
  encoder->setDoPad(false);
  return encoder;
}

}  // namespace

std::shared_ptr<KRVBRAIDConnection> KRVBRAIDConnection::connectionWithServerURL(
    const platform::URL& serverURL, std::shared_ptr<const KRVBRAIDClientDescription> description,
    std::shared_ptr<KRVBRAIDClientState> clientState,
    std::shared_ptr<KRVx_QXBSessionFetcherService> fetcherService,
    std::shared_ptr<KRVTimingClock> timingClock) {
  // Returns null if any shared argument is missing. The constructor dereferences the description
  // and the state through updateWaitingForCookies, so they must not be null.
  if (!description || !clientState || !fetcherService || !timingClock) return nullptr;
  // Passkey is private, so only members of this class can construct a connection. make_shared also
  // gives shared_from_this an owner, which setServerURL and the sending paths rely on.
  return std::make_shared<KRVBRAIDConnection>(Passkey(), serverURL, std::move(description),
                                              std::move(clientState), std::move(fetcherService),
                                              std::move(timingClock));
}

std::string KRVBRAIDConnection::userAgentForBundle(std::shared_ptr<platform::Bundle> bundle,
                                                   const std::string& SDKIdentifier) {
  std::string agent = KRVx_QXBFetcherApplicationIdentifier(std::move(bundle));
  // For example, an application identifier "A" with SDK identifier "S" gives "A S <system version>
  // (gzip)"; with an empty SDK identifier it gives "A <system version> (gzip)".
  if (!SDKIdentifier.empty()) agent += " " + SDKIdentifier;
  return agent + " " + KRVx_QXBFetcherSystemVersionString() + " (gzip)";
}

std::shared_ptr<KRVx_QXBSessionFetcherService> KRVBRAIDConnection::fetcherServiceWithUserAgent(
    const std::string& userAgent) {
  auto service = KRVx_QXBSessionFetcherService::create();
  service->setUserAgent(userAgent);
  // A serial queue, so the session's delegate callbacks run one at a time.
  service->setSessionDelegateQueue(
      platform::DispatchQueue::createSerial("KRVBraidConnectionFetcherDelegateQueue"));
  return service;
}

KRVBRAIDConnection::KRVBRAIDConnection(
    Passkey, const platform::URL& serverURL,
    std::shared_ptr<const KRVBRAIDClientDescription> description,
    std::shared_ptr<KRVBRAIDClientState> clientState,
    std::shared_ptr<KRVx_QXBSessionFetcherService> fetcherService,
    std::shared_ptr<KRVTimingClock> timingClock)
    : serverURL_(serverURL),
      clientDescription_(std::move(description)),
      clientState_(std::move(clientState)),
      fetcherService_(std::move(fetcherService)),
      timingClock_(std::move(timingClock)),
      delegateQueue_(
          platform::DispatchQueue::createSerial("KRVBraidConnectionFetcherDelegateQueue")),
      readerGroup_(platform::DispatchGroup::create()),
      webSafeEncoder_(UnpaddedWebSafeEncoder()),
      hasCellularVoice_(KRVDeviceCellularInfo::supportsVoice()),
      hasCellularData_(KRVDeviceCellularInfo::supportsData()) {
  // Computes the initial waiting-for-cookies flag from the state as it is now, for example whether
  // a cookie was already stored.
  updateWaitingForCookies();
}

KRVBRAIDConnection::~KRVBRAIDConnection() = default;

platform::URL KRVBRAIDConnection::serverURL() const {
  std::lock_guard lock(mutex_);
  return serverURL_;
}

void KRVBRAIDConnection::setServerURL(const platform::URL& url) {
  {
    std::lock_guard lock(mutex_);
    serverURL_ = url;
  }
  // Posted after the lock is released, so observers that read serverURL do not wait on this call.
  platform::NotificationCenter::defaultCenter()->post(kBRAIDConnectionServerURLChanged,
                                                      shared_from_this());
}

void KRVBRAIDConnection::setLocationDescriptors(LocationDescriptors descriptors) {
  {
    std::lock_guard lock(mutex_);
    // An equal list returns without starting a new batch, so existing groups stay joinable.
    if (SameDescriptors(descriptors, locationDescriptors_)) return;
    locationDescriptors_ = std::move(descriptors);
  }
  // A new version makes later requests form new groups, because their X-Geo header is built from
  // the new descriptors.
  startNewBatch();
}

KRVBRAIDConnection::LocationDescriptors KRVBRAIDConnection::locationDescriptors() const {
  std::lock_guard lock(mutex_);
  return locationDescriptors_;
}

void KRVBRAIDConnection::startNewBatch() {
  std::lock_guard lock(mutex_);
  // With the default at 0 and the next at 1, this sets the default to 1 and the next to 2.
  // Existing groups keep the old version, so new requests never match them.
  defaultXGeoVersion_ = issueNewXGeoVersion();
}

std::vector<int32_t> KRVBRAIDConnection::experimentIDs() const {
  std::lock_guard lock(mutex_);
  return experimentIDs_;
}

void KRVBRAIDConnection::setExperimentIDs(std::vector<int32_t> ids) {
  std::lock_guard lock(mutex_);
  experimentIDs_ = std::move(ids);
}

std::shared_ptr<KRVx_QXBSessionFetcherService> KRVBRAIDConnection::fetcherService() const {
  std::lock_guard lock(mutex_);
  return fetcherService_;
}

void KRVBRAIDConnection::setCustomFetcherService(
    std::shared_ptr<KRVx_QXBSessionFetcherService> service) {
  // Every POST needs a service to make its fetcher: a null one is not taken.
  if (!service) return;
  std::lock_guard lock(mutex_);
  fetcherService_ = std::move(service);
}

// Sending.

std::shared_ptr<KRVBRAIDRequestGroup> KRVBRAIDConnection::findGroupLocked(
    const KRVBRAIDRequestGroupID& groupID) const {
  for (const auto& group : pendingGroups_) {
    if (group->groupID() == groupID) return group;
  }
  return nullptr;
}

void KRVBRAIDConnection::sendRequest(Request request) {
  // A null request or one with request ID 0 is dropped without notice.
  if (!request || request->requestID() == 0) return;
  if (!request->authorizer()) {
    // The authorizer is filled in before grouping, because it is part of the group key.
    if (auto service = fetcherService()) request->setAuthorizer(service->authorizer());
  }
  {
    std::lock_guard lock(mutex_);
    if (suspendQueue_) {
      // While suspended, nothing is grouped and no POST starts; resumeSending passes the request
      // back through this method.
      suspendQueue_->push_back(std::move(request));
      return;
    }
    // A request with its own descriptors, or one that may not use the cellular network, needs
    // a POST of its own: its header or its network differs from everyone else's.
    const bool ownPartition =
        request->locationDescriptorOverridesByProducer() || !request->allowsCellularAccess();
    // With a default version of 3, two ordinary requests with authorizer A share the group (A, 3).
    // A request barred from the cellular network gets a fresh version such as 7, which no other
    // request will ever share.
    KRVBRAIDRequestGroupID groupID{request->authorizer(),
                                   ownPartition ? issueNewXGeoVersion() : defaultXGeoVersion_};
    std::shared_ptr<KRVBRAIDRequestGroup> group = findGroupLocked(groupID);
    if (!group) {
      group = std::make_shared<KRVBRAIDRequestGroup>(groupID);
      pendingGroups_.push_back(group);
    }
    group->requests().push_back(std::move(request));
  }
  // Called outside the block; it takes mutex_ itself.
  startConnectionsIfNeeded();
}

// Enqueued requests never start a POST by themselves. They ride in the room left in the body of a
// group's final batch.
void KRVBRAIDConnection::enqueueRequest(Request request) {
  if (!request || request->requestID() == 0) return;
  std::lock_guard lock(mutex_);
  if (suspendedEnqueueQueue_) {
    suspendedEnqueueQueue_->push_back(std::move(request));
  } else {
    enqueuedRequests_.push_back(std::move(request));
  }
}

void KRVBRAIDConnection::suspendSending() {
  std::lock_guard lock(mutex_);
  // Repeated calls are no-ops. Both queues are created together, and resumeSending relies on both
  // being present.
  if (suspendQueue_) return;
  suspendQueue_.emplace();
  suspendedEnqueueQueue_.emplace();
}

void KRVBRAIDConnection::resumeSending() {
  std::vector<Request> sends;
  std::vector<Request> enqueues;
  {
    std::lock_guard lock(mutex_);
    if (!suspendQueue_) return;
    sends = std::move(*suspendQueue_);
    enqueues = std::move(*suspendedEnqueueQueue_);
    suspendQueue_.reset();
    suspendedEnqueueQueue_.reset();
  }
  // The queues are swapped out under the lock and replayed after it is released. Enqueued requests
  // go first, so that POSTs started by the replayed sends can take them as riders. Order within
  // each queue is kept.
  for (auto& request : enqueues) enqueueRequest(std::move(request));
  for (auto& request : sends) sendRequest(std::move(request));
}

void KRVBRAIDConnection::checkConnection(std::function<void(bool)> callback) {
  KRVBRAIDRequestGroupID groupID;
  {
    std::lock_guard lock(mutex_);
    // The group key uses the current fetcher service's authorizer and the current default version.
    groupID.authorizer = fetcherService_ ? fetcherService_->authorizer() : nullptr;
    groupID.XGeoVersion = defaultXGeoVersion_;
  }
  internalStartConnectionWithGroupID(groupID, true, std::move(callback));
}

// Queries.

size_t KRVBRAIDConnection::pendingRequestCount() const {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  // Counts only grouped requests; enqueued and parked requests are not included.
  for (const auto& group : pendingGroups_) count += group->requests().size();
  return count;
}

size_t KRVBRAIDConnection::pendingEnqueueCount() const {
  std::lock_guard lock(mutex_);
  return enqueuedRequests_.size();
}

size_t KRVBRAIDConnection::numberOfBatchesInSuspension() const {
  std::lock_guard lock(mutex_);
  if (!suspendQueue_) return 0;
  // Ceiling division. For example, 101 parked requests give (101 + 49) / 50 = 3 batches, and none
  // give 0.
  return (suspendQueue_->size() + kBatchSize - 1) / kBatchSize;
}

bool KRVBRAIDConnection::isWaitingForCookies() const {
  std::lock_guard lock(mutex_);
  return waitingForCookies_;
}

void KRVBRAIDConnection::updateWaitingForCookies() {
  // Computed before taking mutex_; only the store happens under the lock.
  const bool waiting =
      KRVBRAIDClientRequests::isWaitingForCookies(*clientDescription_, *clientState_);
  std::lock_guard lock(mutex_);
  waitingForCookies_ = waiting;
}

int64_t KRVBRAIDConnection::connectionIdleTimeMS() const {
  // Reads the atomics without the lock. For example, a last completion at 5000 ms with the clock
  // at 5750 ms and no POST in progress gives 750.
  const int64_t last = lastRequestCompletedTime_;
  if (last == -1) return -1;
  if (connectionsInProgress_ > 0) return 0;
  return timingClock_->currentTimeMillis() - last;
}

std::string KRVBRAIDConnection::legalCountry() const {
  return KRVBRAIDClientRequests::legalCountry(*clientState_);
}

void KRVBRAIDConnection::getOutgoingByteCount(int64_t* outgoing, int64_t* incoming) const {
  // A null out-pointer is skipped.
  if (outgoing) *outgoing = outgoingByteCount_;
  if (incoming) *incoming = incomingByteCount_;
}

bool KRVBRAIDConnection::waitOnCurrentStreamingConnectionsWithTimeout(double seconds) {
  // The time-out is truncated to whole milliseconds before waiting. For example, 1.2345 s becomes
  // 1234 ms, so the group waits 1.234 s.
  const double milliseconds = static_cast<double>(static_cast<int64_t>(seconds * 1000));
  return readerGroup_->wait(milliseconds / 1000);
}
