#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/server_resource.h"

namespace platform {
class DispatchQueue;
class Image;
}  // namespace platform
class KRVServerResourceManager;

// Builds one icon from several layer images: requests every layer through the manager, and once
// all have answered hands their images to the composite block. Calls back exactly once, with an
// image resource under its key or, when a layer failed or had no image, an error resource.
class KRVLayeredIconCompositor : public std::enable_shared_from_this<KRVLayeredIconCompositor> {
  struct Passkey {};

 public:
  using ImageMap = std::map<std::string, std::shared_ptr<const platform::Image>>;
  using CompositeIconBlock = std::function<std::shared_ptr<const platform::Image>(const ImageMap&)>;
  using Callback = std::function<void(std::shared_ptr<KRVServerResource>)>;

  static std::shared_ptr<KRVLayeredIconCompositor> create(
      std::string resourceKey, std::vector<std::string> layerURLStrings,
      std::shared_ptr<platform::DispatchQueue> compositionQueue,
      CompositeIconBlock compositeIconBlock, std::shared_ptr<platform::DispatchQueue> callbackQueue,
      Callback callback);
  KRVLayeredIconCompositor(Passkey, std::string resourceKey,
                           std::vector<std::string> layerURLStrings,
                           std::shared_ptr<platform::DispatchQueue> compositionQueue,
                           CompositeIconBlock compositeIconBlock,
                           std::shared_ptr<platform::DispatchQueue> callbackQueue,
                           Callback callback);

  void start(KRVServerResourceManager& manager);

 private:
  void layerAnswered(const std::string& URLString, std::shared_ptr<KRVServerResource> resource);
  void finishLocked();

  std::mutex mutex_;
  const std::string resourceKey_;
  const std::vector<std::string> layerURLStrings_;
  CompositeIconBlock compositeIconBlock_;
  const std::shared_ptr<platform::DispatchQueue> compositionQueue_;
  Callback callback_;
  const std::shared_ptr<platform::DispatchQueue> callbackQueue_;
  std::map<std::string, std::shared_ptr<KRVServerResource>> layerResources_;
  std::shared_ptr<const platform::Image> resultImage_;
  int64_t earliestRequestTime_ = -1;
};
