#pragma once

#include <memory>

#include "tileservice/style_table_client_parameters.h"

class KRVExternalCacheAdapter;

// The application's cache as the style table service's second source of epoch resources and
// style tables (read only, like every use of that cache).
class KRVExternalCacheStyleTableLoader : public KRVStyleTableServiceResourceLoader {
 public:
  explicit KRVExternalCacheStyleTableLoader(std::shared_ptr<KRVExternalCacheAdapter> adapter);

  std::shared_ptr<KRVx_TVBEpochResources> epochResourcesForEpoch(int32_t epoch) override;
  std::optional<platform::Data> styleTableForURLString(const std::string& url) override;

 private:
  const std::shared_ptr<KRVExternalCacheAdapter> adapter_;
};
