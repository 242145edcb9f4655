// Starting POSTs: which group goes next, the background task around scheduling, the URL
// request with its X-Geo header and time-out, the requests a body takes and the body itself.

#include <algorithm>

#include "base/device_utils.h"
#include "base/internal_report.h"
#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"
#include "proto/messages/location_descriptor.pb.h"
#include "services/braid_client_requests.h"
#include "services/braid_connection.h"
#include "services/braid_errors.h"
#include "services/braid_streaming_body.h"
#include "services/braid_streaming_reply.h"
#include "services/java_data_output.h"

// One background task identifier, swapped out under a lock so that the task ends exactly once
// whichever of expiry and the start of the transfer comes first.
class KRVBRAIDConnection::TaskID {
 public:
  // Stores the given identifier and returns the one it replaced, atomically under mutex_.
  platform::BackgroundTaskIdentifier swappedTaskID(platform::BackgroundTaskIdentifier id) {
    std::lock_guard lock(mutex_);
    std::swap(id, id_);
    return id;
  }
  void end() {
    // Only the first caller gets the real identifier; later callers get the invalid value and do
    // nothing. The task therefore ends once, whether expiry or the transfer start calls end first.
    const platform::BackgroundTaskIdentifier old = swappedTaskID(platform::kBackgroundTaskInvalid);
    if (old != platform::kBackgroundTaskInvalid) {
      platform::Application::shared()->endBackgroundTask(old);
    }
  }

 private:
  std::mutex mutex_;
  platform::BackgroundTaskIdentifier id_ = platform::kBackgroundTaskInvalid;
};

void KRVBRAIDConnection::startConnectionsIfNeeded() {
  while (true) {
    KRVBRAIDRequestGroupID groupID;
    {
      std::lock_guard lock(mutex_);
      std::shared_ptr<KRVBRAIDRequestGroup> next;
      for (const auto& group : pendingGroups_) {
        // Picks the first group that has more requests than its already scheduled POSTs will take.
        // For example, 120 requests start POSTs at counts 0, 1 and 2 (120 > 0, 120 > 50, 120 >
        // 100) and stop at count 3 (120 is not > 150), giving three POSTs.
        if (static_cast<int64_t>(group->requests().size()) >
            group->prePostConnectionCount() * static_cast<int64_t>(kBatchSize)) {
          next = group;
          break;
        }
      }
      // The loop repeats until no group needs another POST, or the cookie rule below blocks it.
      if (!next) return;
      // Without a user cookie one POST at a time: the cookie of its reply goes into the next.
      if (waitingForCookies_ && connectionsInProgress_ > 0) return;
      // The count is raised under the same lock as the pick, so a concurrent call cannot schedule
      // the same share twice; the body's request collection lowers it again.
      next->setPrePostConnectionCount(next->prePostConnectionCount() + 1);
      ++connectionsInProgress_;
      groupID = next->groupID();
    }
    auto taskID = std::make_shared<TaskID>();
    // App extensions begin no background task. Elsewhere the task covers the gap until the main
    // queue sets up the fetch, and expiry ends it through the same TaskID.
    if (!KRVIsAppExtension()) {
      taskID->swappedTaskID(platform::Application::shared()->beginBackgroundTask(
          "KRVBRAIDConnection", [taskID] { taskID->end(); }));
    }
    auto self = shared_from_this();
    // The POST is set up on the main queue; self keeps the connection alive until then.
    platform::DispatchQueue::main()->async(
        [self, groupID, taskID] { self->startConnectionWithParams(groupID, taskID); });
  }
}

void KRVBRAIDConnection::startConnectionWithParams(const KRVBRAIDRequestGroupID& groupID,
                                                   const std::shared_ptr<TaskID>& taskID) {
  platform::NotificationCenter::defaultCenter()->post(kBRAIDConnectionStartingSendNotification,
                                                      shared_from_this());
  // The background task ends once the fetch has been set up, not when the transfer finishes.
  internalStartConnectionWithGroupID(groupID, false, nullptr);
  if (!KRVIsAppExtension()) taskID->end();
}

void KRVBRAIDConnection::internalStartConnectionWithGroupID(
    const KRVBRAIDRequestGroupID& groupID, bool asConnectionCheck,
    std::function<void(bool)> serverCallback) {
  auto self = shared_from_this();
  // The body is handed to the fetcher as its stream, so the requests are collected only when the
  // session first reads it.
  auto body = std::make_shared<KRVBRAIDStreamingBody>(self, groupID, asConnectionCheck);
  platform::URLRequest request(serverURL());
  request.setValueForHTTPHeaderField("application/binary", "Content-Type");
  if (!asConnectionCheck && !suppressUserState_) {
    const std::string xGeo = XGeoHeaderValueForGroupID(groupID);
    // Connection checks and suppressed user state send no X-Geo header; an empty value is not sent
    // either.
    if (!xGeo.empty()) request.setValueForHTTPHeaderField(xGeo, "X-Geo");
  }
  double timeout = KRVx_kBRAIDRequestDefaultHTTPTimeoutSeconds;
  std::shared_ptr<KRVx_QXBSessionFetcherService> service;
  {
    std::lock_guard lock(mutex_);
    if (std::shared_ptr<KRVBRAIDRequestGroup> group = findGroupLocked(groupID)) {
      // The time-out is the largest among the default and the group's requests at this moment.
      // Requests that join later do not raise it.
      for (const Request& r : group->requests()) timeout = std::max(timeout, r->httpTimeout());
    }
    service = fetcherService_;
  }
  request.timeoutInterval = timeout;

  std::shared_ptr<KRVx_QXBSessionFetcher> fetcher = service->fetcherWithRequest(request);
  fetcher->setAuthorizer(groupID.authorizer);
  // Retries are off, and callbacks go to delegateQueue_, so the reply's chunks arrive in order.
  fetcher->setRetryEnabled(false);
  fetcher->setCallbackQueue(delegateQueue_);
  fetcher->setBodyStreamProvider(
      [body](std::function<void(std::shared_ptr<platform::InputStream>)> done) { done(body); });

  // A reader waits for more bytes no longer than the fetch itself may stay idle, and then some.
  auto reply = std::make_shared<KRVBRAIDStreamingReply>(readerGroup_, fetcher, timeout + 30);
  reply->startWithHandler([self, body, asConnectionCheck, serverCallback](
                              krvcore::utils::JavaDataInput& input,
                              std::optional<platform::Error> error, KRVBRAIDStreamingReply& r) {
    self->readReply(input, std::move(error), r, body, asConnectionCheck, serverCallback);
  });
}

std::vector<KRVBRAIDConnection::Request> KRVBRAIDConnection::requestsForStreamingBodyForGroupID(
    const KRVBRAIDRequestGroupID& groupID) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(pendingGroups_.begin(), pendingGroups_.end(),
                            [&](const auto& group) { return group->groupID() == groupID; });
  if (found == pendingGroups_.end()) return {};
  std::shared_ptr<KRVBRAIDRequestGroup> group = *found;
  group->setPrePostConnectionCount(group->prePostConnectionCount() - 1);
  std::vector<Request>& waiting = group->requests();
  std::vector<Request> taken;
  // For example, a group of 120 with a count of 3 gives up 50, then 50, then the last 20 plus
  // riders; the group is removed on that last call.
  if (waiting.size() <= kBatchSize) {
    taken = std::move(waiting);
    pendingGroups_.erase(found);
    // Requests that wait for a ride fill the room left.
    const size_t room = kBatchSize - std::min(kBatchSize, taken.size());
    const size_t riders = std::min(room, enqueuedRequests_.size());
    taken.insert(taken.end(), enqueuedRequests_.begin(),
                 enqueuedRequests_.begin() + static_cast<std::ptrdiff_t>(riders));
    enqueuedRequests_.erase(enqueuedRequests_.begin(),
                            enqueuedRequests_.begin() + static_cast<std::ptrdiff_t>(riders));
  } else {
    taken.assign(waiting.begin(), waiting.begin() + kBatchSize);
    waiting.erase(waiting.begin(), waiting.begin() + kBatchSize);
  }
  return taken;
}

KRVBRAIDConnection::Request KRVBRAIDConnection::clientPropertiesRequestForRequests(
    const std::vector<Request>&) {
  KRVBRAIDClientPropertiesSettings settings;
  settings.clientDescription = clientDescription_;
  settings.clientState = clientState_;
  settings.legalCountry = legalCountry();
  settings.suppressUserState = suppressUserState_;
  settings.voiceSearchEnabled = voiceSearchEnabled_;
  settings.hasLocationFix = hasLocationFix_;
  settings.hasCellularVoice = hasCellularVoice_;
  settings.hasCellularData = hasCellularData_;
  settings.navUsage = navUsage_;
  settings.experimentIDs = experimentIDs();
  std::weak_ptr<KRVBRAIDConnection> weakSelf = weak_from_this();
  // The callback holds the connection weakly, so the request does not keep it alive. It recomputes
  // the cookie wait and restarts scheduling, which lets POSTs held back for a cookie go out.
  return KRVBRAIDClientRequests::clientPropertiesRequest(settings, [weakSelf] {
    if (auto self = weakSelf.lock()) {
      self->updateWaitingForCookies();
      self->startConnectionsIfNeeded();
    }
  });
}

KRVBRAIDConnection::Request KRVBRAIDConnection::userCookieRequest() {
  return KRVBRAIDClientRequests::userCookieRequest(clientState_);
}

platform::Data KRVBRAIDConnection::buildServerPayloadForRequests(std::vector<Request>& requests) {
  const bool suppress = suppressUserState_;
  // The cookie is read once; suppressed user state sends 0 and adds no user-cookie request.
  const uint64_t cookie = suppress ? 0 : clientState_->userCookie();
  requests.insert(requests.begin(), clientPropertiesRequestForRequests(requests));
  // Both requests are inserted at the front, so the final order is 15, 62, then the batch.
  if (!suppress && cookie == 0) requests.insert(requests.begin(), userCookieRequest());

  krvcore::utils::JavaDataOutput out;
  // Header: protocol version, the cookie as a long, then four UTF strings from the client
  // description.
  out.WriteShort(kProtocolVersion);
  out.WriteLong(static_cast<int64_t>(cookie));
  out.WriteUTF(clientDescription_->firstLanguage());
  out.WriteUTF(clientDescription_->platformID());
  out.WriteUTF(clientDescription_->softwareVersion());
  out.WriteUTF(clientDescription_->distributionChannel());
  auto self = shared_from_this();
  std::vector<Request> written;
  for (Request& request : requests) {
    // Each payload is written apart first: a request that cannot write itself (a text too long
    // for the stream) must not leave half a payload in the body, which would put every later
    // request out of step. It is left out and told so.
    krvcore::utils::JavaDataOutput payload;
    try {
      request->asyncSerializeRequestData(payload, self);
    } catch (const std::exception&) {
      KRV_REPORT_ERROR_INTERNAL("A request of id %d could not write its payload",
                                request->requestID());
      request->asyncRequestFailed(KRVBRAIDMakeError(kKRVBRAIDErrorBadResponse), self);
      continue;
    }
    // Each entry is the request ID as a short followed by its payload bytes.
    out.WriteShort(static_cast<int16_t>(request->requestID()));
    out.WriteData(payload.takeData());
    written.push_back(std::move(request));
  }
  // Requests that failed to write are removed, so the caller's list matches the body entry for
  // entry and the reply reader stays in step.
  requests = std::move(written);
  // Counts the header and every written entry.
  outgoingByteCount_ += static_cast<int64_t>(out.size());
  return out.takeData();
}

std::string KRVBRAIDConnection::XGeoHeaderValueForGroupID(const KRVBRAIDRequestGroupID& groupID) {
  // The connection's descriptors, each a copy of its own: the overrides are merged into them.
  std::vector<std::shared_ptr<KRVx_LOCULocationDescriptor>> copies;
  for (const auto& descriptor : locationDescriptors()) {
    // Each copy is reparsed from bytes, so merging never alters the shared descriptors.
    if (descriptor)
      copies.push_back(KRVx_LOCULocationDescriptor::parseFromData(descriptor->data()));
  }
  KRVBRAIDConnectionRequest::LocationDescriptorsByProducer overrides;
  {
    std::lock_guard lock(mutex_);
    if (std::shared_ptr<KRVBRAIDRequestGroup> group = findGroupLocked(groupID)) {
      for (const Request& request : group->requests()) {
        if (auto own = request->locationDescriptorOverridesByProducer()) {
          // The first request's override of a producer wins.
          overrides.insert(own->begin(), own->end());
        }
      }
    }
  }
  LocationDescriptors descriptors;
  for (auto& copy : copies) {
    // For example, connection descriptors for producers 1 and 2 with group overrides for 2 and 5
    // give 1, 2 merged with its override, then 5 appended after the copies.
    auto found = overrides.find(static_cast<int32_t>(copy->producer()));
    if (found != overrides.end()) {
      copy->mergeFrom(*found->second);
      overrides.erase(found);
    }
    descriptors.push_back(copy);
  }
  for (const auto& [producer, descriptor] : overrides) descriptors.push_back(descriptor);
  return XGeoHeaderValueFromLocationDescriptors(descriptors);
}

std::string KRVBRAIDConnection::XGeoHeaderValueFromLocationDescriptors(
    const LocationDescriptors& descriptors) {
  std::string value;
  for (const auto& descriptor : descriptors) {
    if (!descriptor) continue;
    std::optional<std::string> encoded;
    try {
      const platform::Data bytes = descriptor->data();
      std::lock_guard lock(mutex_);
      // The shared encoder is used only under mutex_.
      encoded = webSafeEncoder_->encode(bytes);
    } catch (const std::exception& exception) {
      // Only the kind of failure is logged: the descriptor is a location.
      KRV_REPORT_ERROR_INTERNAL("Exception trying to serialize a location descriptor: %s",
                                exception.what());
      continue;
    }
    // An empty encoding adds nothing; the other entries are joined as "w <value>", separated by
    // single spaces.
    if (!encoded || encoded->empty()) continue;
    if (!value.empty()) value += ' ';
    value += "w " + *encoded;
  }
  return value;
}
