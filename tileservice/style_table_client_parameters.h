#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"

class KRVx_PXHEnableFeatureParametersProto;
class KRVx_TVBEpochResources;
class KRVx_TVBPaintParameterResponse;

// What the style table service reads from the client parameters: the enable-features group
// (whether global style tables are in use), the paint group (the epoch resources), the refetch
// for an expected paint epoch, and the object their update notification is posted with.
class KRVStyleTableClientParameters {
 public:
  virtual ~KRVStyleTableClientParameters() = default;
  virtual std::shared_ptr<const KRVx_PXHEnableFeatureParametersProto> enableFeaturesParams()
      const = 0;
  virtual std::shared_ptr<const KRVx_TVBPaintParameterResponse> paintParameters() const = 0;
  virtual void refetchClientParametersExpectingPaintEpoch(int32_t epoch) = 0;
  virtual const void* clientParametersNotificationObject() const = 0;
};

// The second source of epoch resources and style tables (the application's cache).
class KRVStyleTableServiceResourceLoader {
 public:
  virtual ~KRVStyleTableServiceResourceLoader() = default;
  // Null when the loader has none.
  virtual std::shared_ptr<KRVx_TVBEpochResources> epochResourcesForEpoch(int32_t epoch) = 0;
  // The uncompressed style table bytes; nullopt or empty when the loader has none.
  virtual std::optional<platform::Data> styleTableForURLString(const std::string& url) = 0;
};
