/*
 * Satisfies the application-cache interface with inert members. Its only real state is the
 * callback queue, which setCallbackQueue and callbackQueue exchange under mutex_ so that either
 * can be called from any thread.
 */
#pragma once

#include <memory>
#include <mutex>

#include "tileservice/external_cache.h"

// An application cache that holds nothing: its check and load never call their completions and
// its look-ups answer nothing. Nothing in the system makes one.
class KRVStubExternalCache : public KRVExternalCache {
 public:
  // The completion is dropped unused, so a caller waiting on it gets no answer.
  void checkTileCoordsSet(
      const KRVExternalCacheTileCoordsSet&,
      std::function<bool(const KRVExternalCacheTileCoordsPtr&)>,
      std::function<void(bool, const std::optional<KRVExternalCacheTileCoordsSet>&)>) override {}
  void loadTileForTileCoords(
      const KRVExternalCacheTileCoordsPtr&,
      std::function<void(bool, const std::optional<platform::Data>&)>) override {}
  std::shared_ptr<platform::Image> imageForStringURL(const std::string&, bool) override {
    return nullptr;
  }
  // No epoch resources or style tables are ever available from this cache.
  std::optional<platform::Data> epochResourcesForEpoch(int32_t) override { return std::nullopt; }
  std::optional<platform::Data> styleTableForURLString(const std::string&) override {
    return std::nullopt;
  }
  std::shared_ptr<platform::DispatchQueue> callbackQueue() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return callbackQueue_;
  }
  void setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) override {
    std::lock_guard<std::mutex> lock(mutex_);
    callbackQueue_ = std::move(queue);
  }

 private:
  // Declared mutable so that the const callbackQueue getter can still lock it.
  mutable std::mutex mutex_;
  std::shared_ptr<platform::DispatchQueue> callbackQueue_;
};
