#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/data.h"

namespace platform {
class Image;
}
class TVCSClock;

// A small file hosted by the map servers (mostly an icon), addressed by its URL string; the value
// the server resource manager caches. Immutable apart from the lazily decoded image.
class KRVServerResource {
 public:
  enum Type : int32_t { kTypeError = 1, kTypeImage = 2, kTypeData = 3, kTypeHTML = 4 };

  static constexpr int64_t kValidResourceUpdateIntervalMillis = 86'400'000;
  static constexpr int64_t kErrorResourceUpdateIntervalMillis = 300'000;
  // Server images and "data:image/" URLs are decoded only up to these sizes: icons are small,
  // and a header must not make the process allocate for a giant picture.
  static constexpr size_t kMaxEncodedImageBytes = size_t{4} << 20;
  static constexpr size_t kMaxImagePixels = size_t{4} << 20;

  KRVServerResource(std::string URLString, std::shared_ptr<const platform::Image> image,
                    std::optional<platform::Data> data, int32_t type, int64_t serverHash,
                    int64_t requestTime);

  static std::shared_ptr<KRVServerResource> errorResourceWithURLString(std::string URLString,
                                                                       int64_t requestTime);
  // Never stale.
  static std::shared_ptr<KRVServerResource> offlineResourceWithURLString(
      std::string URLString, std::shared_ptr<const platform::Image> image);
  // For "data:image/…" URLs: the bytes the URL carries; null for other strings, empty data or
  // data beyond the encoded size limit.
  static std::shared_ptr<KRVServerResource> resourceWithImageDataURLString(
      const std::string& URLString);
  // The resource's fixed binary form for the disk cache (the image is not kept).
  platform::Data archivedData() const;
  // Null for bytes that are not a whole archive of this form.
  static std::shared_ptr<KRVServerResource> resourceWithArchivedData(const platform::Data& data);
  std::shared_ptr<KRVServerResource> refreshedResourceWithTime(int64_t requestTime) const;

  static int64_t validResourceUpdateInterval() { return kValidResourceUpdateIntervalMillis; }
  static int64_t errorResourceUpdateInterval() { return kErrorResourceUpdateIntervalMillis; }
  bool isValid() const { return type_ != kTypeError; }
  bool isStaleWithClock(TVCSClock& clock) const;

  // Decoded from the data on first use for image resources; null once decoding failed.
  std::shared_ptr<const platform::Image> image() const;
  const std::string& URLString() const { return URLString_; }
  int32_t type() const { return type_; }
  const std::optional<platform::Data>& data() const { return data_; }
  int64_t requestTime() const { return requestTime_; }
  int64_t serverHash() const { return serverHash_; }

 private:
  mutable std::mutex imageMutex_;
  mutable std::shared_ptr<const platform::Image> image_;
  mutable bool isImageDataInvalid_ = false;
  const int32_t type_;
  const std::string URLString_;
  const std::optional<platform::Data> data_;
  const int64_t requestTime_;
  const int64_t serverHash_;
};
