/*
 * Gives the style table service epoch resources and style tables from the application's cache by
 * asking the shared adapter; with no adapter, each look-up answers nothing.
 */
#include "tileservice/external_cache_style_table_loader.h"

#include "tileservice/external_cache_adapter.h"

KRVExternalCacheStyleTableLoader::KRVExternalCacheStyleTableLoader(
    std::shared_ptr<KRVExternalCacheAdapter> adapter)
    : adapter_(std::move(adapter)) {}

std::shared_ptr<KRVx_TVBEpochResources> KRVExternalCacheStyleTableLoader::epochResourcesForEpoch(
    int32_t epoch) {
  // A null adapter gives null, just as a cache with no message does.
  return adapter_ ? adapter_->epochResourcesForEpoch(epoch) : nullptr;
}

std::optional<platform::Data> KRVExternalCacheStyleTableLoader::styleTableForURLString(
    const std::string& url) {
  // A null adapter gives nullopt, as a missing table would.
  return adapter_ ? adapter_->styleTableForURLString(url) : std::nullopt;
}
