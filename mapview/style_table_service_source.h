#pragma once

#include <cstdint>
#include <memory>

#include "tileservice/style_table_service.h"
#include "vector/gl_style_table_source.h"

// The style table service as the vector drawing sees it: the gate of the global styles for the
// tile-fetching observers, and the tables of each map style and epoch for the vector providers.
class KRVStyleTableServiceSource : public KRVGLStyleTableSource {
 public:
  explicit KRVStyleTableServiceSource(std::shared_ptr<KRVStyleTableService> service)
      : service_(std::move(service)) {}

  bool enabled() const override { return service_->enabled(); }
  int32_t activeEpoch() const override { return service_->activeEpoch(); }
  // The service posts its notifications with itself as object.
  const void* notificationSender() const override { return service_.get(); }
  void loadStyleTableForMapStyle(int32_t mapStyle, int32_t epoch,
                                 std::shared_ptr<platform::DispatchQueue> callbackQueue,
                                 TableHandler handler) override {
    service_->loadStyleTableForMapStyle(mapStyle, epoch, std::move(callbackQueue),
                                        std::move(handler));
  }
  const std::shared_ptr<KRVStyleTableService>& service() const { return service_; }

 private:
  const std::shared_ptr<KRVStyleTableService> service_;
};
