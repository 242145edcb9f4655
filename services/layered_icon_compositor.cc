/*
 * Builds one icon from several layer images fetched through the server resource manager. Each
 * answer reaches layerAnswered on the composition queue. Under mutex_, layerAnswered stores the
 * resource and, once every distinct URL holds an image resource, hands the images to the composite
 * block. A failed layer, or an empty layer list, ends the work early. finishLocked then posts
 * either the image or an error resource, keyed by resourceKey_, to the callback queue once.
 */
#include "services/layered_icon_compositor.h"

#include <set>

#include "platform/foundation/dispatch_queue.h"
#include "services/server_resource_manager.h"

std::shared_ptr<KRVLayeredIconCompositor> KRVLayeredIconCompositor::create(
    std::string resourceKey, std::vector<std::string> layerURLStrings,
    std::shared_ptr<platform::DispatchQueue> compositionQueue,
    CompositeIconBlock compositeIconBlock, std::shared_ptr<platform::DispatchQueue> callbackQueue,
    Callback callback) {
  return std::make_shared<KRVLayeredIconCompositor>(
      Passkey{}, std::move(resourceKey), std::move(layerURLStrings), std::move(compositionQueue),
      std::move(compositeIconBlock), std::move(callbackQueue), std::move(callback));
}

KRVLayeredIconCompositor::KRVLayeredIconCompositor(
    Passkey, std::string resourceKey, std::vector<std::string> layerURLStrings,
    std::shared_ptr<platform::DispatchQueue> compositionQueue,
    CompositeIconBlock compositeIconBlock, std::shared_ptr<platform::DispatchQueue> callbackQueue,
    Callback callback)
    : resourceKey_(std::move(resourceKey)),
      layerURLStrings_(std::move(layerURLStrings)),
      compositeIconBlock_(std::move(compositeIconBlock)),
      compositionQueue_(std::move(compositionQueue)),
      callback_(std::move(callback)),
      callbackQueue_(std::move(callbackQueue)) {}

void KRVLayeredIconCompositor::start(KRVServerResourceManager& manager) {
  // With no layers nothing would ever answer, so the block is called on an empty map and the
  // outcome is delivered at once.
  if (layerURLStrings_.empty()) {
    std::lock_guard lock(mutex_);
    if (compositeIconBlock_) resultImage_ = compositeIconBlock_({});
    finishLocked();
    return;
  }
  for (const std::string& url : layerURLStrings_) {
    manager.requestResourceWithURLString(
        url, compositionQueue_,
        [self = shared_from_this(), url](std::shared_ptr<KRVServerResource> resource) {
          self->layerAnswered(url, std::move(resource));
        },
        true);
  }
}

void KRVLayeredIconCompositor::layerAnswered(const std::string& URLString,
                                             std::shared_ptr<KRVServerResource> resource) {
  std::lock_guard lock(mutex_);
  if (!callback_) return;
  if (!resource || resource->type() != KRVServerResource::kTypeImage) {
    finishLocked();
    return;
  }
  // Negative times are skipped and -1 means none yet, so answers timed 50 then 30 leave 30.
  const int64_t time = resource->requestTime();
  if (time >= 0 && (earliestRequestTime_ < 0 || time < earliestRequestTime_))
    earliestRequestTime_ = time;
  layerResources_[URLString] = std::move(resource);
  // Duplicate URLs share one map entry, so a list of a, b, a is complete once two entries are
  // stored.
  const std::set<std::string> distinct(layerURLStrings_.begin(), layerURLStrings_.end());
  if (layerResources_.size() < distinct.size()) return;
  ImageMap images;
  for (const auto& [url, layer] : layerResources_) {
    auto image = layer->image();
    // A missing image stops the copy short; the sizes then differ and the block is not called,
    // giving an error resource.
    if (!image) break;
    images[url] = std::move(image);
  }
  if (compositeIconBlock_ && images.size() == layerResources_.size())
    resultImage_ = compositeIconBlock_(images);
  finishLocked();
}

void KRVLayeredIconCompositor::finishLocked() {
  compositeIconBlock_ = nullptr;
  if (!callback_) return;
  std::shared_ptr<KRVServerResource> result =
      resultImage_
          ? std::make_shared<KRVServerResource>(resourceKey_, resultImage_, std::nullopt,
                                                KRVServerResource::kTypeImage, 0,
                                                earliestRequestTime_)
          : KRVServerResource::errorResourceWithURLString(resourceKey_, earliestRequestTime_);
  // std::exchange empties callback_ here, so any later finish only clears the block and posts
  // nothing.
  callbackQueue_->async(
      [callback = std::exchange(callback_, nullptr), result] { callback(result); });
}
