/*
 * Adapts data-service events to a single panorama callback. Each factory fills one of two slots,
 * and call() runs callback_ if it is set, else block_. A successful panorama request stops the
 * request's timer and passes a new KRVPanorama built from the record. A failure counts the
 * request, then passes no panorama with either the given error or a code-0 error in kErrorDomain.
 * Tile events only stop timers or count failures and never reach the callback.
 */
#include "panoramas/listener_wrapper.h"

#include "panoramas/panorama.h"

std::shared_ptr<KRVListenerWrapper> KRVListenerWrapper::wrapCallback(Callback callback) {
  auto wrapper = std::make_shared<KRVListenerWrapper>();
  wrapper->callback_ = std::move(callback);
  return wrapper;
}

std::shared_ptr<KRVListenerWrapper> KRVListenerWrapper::wrapBlock(Callback block) {
  auto wrapper = std::make_shared<KRVListenerWrapper>();
  wrapper->block_ = std::move(block);
  return wrapper;
}

void KRVListenerWrapper::call(std::shared_ptr<KRVPanorama> panorama,
                              std::optional<platform::Error> error) const {
  // If neither slot is set, the event is dropped silently.
  if (callback_) {
    callback_(std::move(panorama), std::move(error));
  } else if (block_) {
    block_(std::move(panorama), std::move(error));
  }
}

void KRVListenerWrapper::panoramaRequestSucceeded(
    const KRVKerblinePanoramaRequestPtr& request,
    const std::shared_ptr<const KRVKerblinePanoramaData>& data) {
  KRVKerblineStopCompletionTimer(request);
  call(std::make_shared<KRVPanorama>(data), std::nullopt);
}

void KRVListenerWrapper::panoramaRequestFailed(const KRVKerblinePanoramaRequestPtr& request,
                                               const std::optional<platform::Error>& error) {
  KRVKerblineCountFailure(request);
  // When the service gives no error, a code-0 error in kErrorDomain is sent in its place, so the
  // caller always gets a non-null error on failure.
  call(nullptr, error ? *error : platform::Error(kErrorDomain, 0));
}

void KRVListenerWrapper::tileRequestSucceeded(const KRVKerblineTileRequestPtr& request,
                                              const std::shared_ptr<const KRVKerblineTileData>&) {
  KRVKerblineStopCompletionTimer(request);
}

void KRVListenerWrapper::tileRequestFailed(const KRVKerblineTileRequestPtr& request,
                                           const std::optional<platform::Error>&) {
  KRVKerblineCountFailure(request);
}
