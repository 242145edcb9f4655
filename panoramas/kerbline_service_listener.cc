/*
 * Implements the instrumentation helpers and the callback adapter declared in the listener header.
 * Two templates serve both panorama and tile requests: one stops a request's completion timer, the
 * other increments its failure counter. Each adapter method runs the matching step before it calls
 * its own block, and any of the four blocks may be empty.
 */
#include "panoramas/kerbline_service_listener.h"

#include "panoramas/kerbline_panorama_request.h"
#include "panoramas/kerbline_tile_request.h"
#include "services/analytics_counter.h"
#include "services/analytics_timer.h"

namespace {

template <typename Request>
void StopTimer(const Request& request) {
  // Both the request and its timer are checked, so a null request, or one made without a timer,
  // does nothing here.
  if (request && request->completionTimer()) request->completionTimer()->stopAndLogTime();
}

template <typename Request>
void CountFailure(const Request& request) {
  // A request created with a null failure counter is simply not counted; the block that follows
  // still runs.
  if (request && request->failureCounter()) request->failureCounter()->increment();
}

}  // namespace

void KRVKerblineStopCompletionTimer(const KRVKerblinePanoramaRequestPtr& request) {
  StopTimer(request);
}
void KRVKerblineStopCompletionTimer(const KRVKerblineTileRequestPtr& request) { StopTimer(request); }
void KRVKerblineCountFailure(const KRVKerblinePanoramaRequestPtr& request) { CountFailure(request); }
void KRVKerblineCountFailure(const KRVKerblineTileRequestPtr& request) { CountFailure(request); }

void KRVKerblineListenerCallbackAdapter::panoramaRequestSucceeded(
    const KRVKerblinePanoramaRequestPtr& request,
    const std::shared_ptr<const KRVKerblinePanoramaData>& data) {
  // The timer is stopped before the block runs, so the logged time does not include the time spent
  // inside the listener's block.
  StopTimer(request);
  if (panoramaSucceeded_) panoramaSucceeded_(request, data);
}

void KRVKerblineListenerCallbackAdapter::panoramaRequestFailed(
    const KRVKerblinePanoramaRequestPtr& request, const std::optional<platform::Error>& error) {
  // The failure is counted before the block runs, so the count already includes this failure while
  // the block is running.
  CountFailure(request);
  if (panoramaFailed_) panoramaFailed_(request, error);
}

void KRVKerblineListenerCallbackAdapter::tileRequestSucceeded(
    const KRVKerblineTileRequestPtr& request, const std::shared_ptr<const KRVKerblineTileData>& tile) {
  StopTimer(request);
  if (tileSucceeded_) tileSucceeded_(request, tile);
}

void KRVKerblineListenerCallbackAdapter::tileRequestFailed(
    const KRVKerblineTileRequestPtr& request, const std::optional<platform::Error>& error) {
  CountFailure(request);
  if (tileFailed_) tileFailed_(request, error);
}
