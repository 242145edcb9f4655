#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "tileservice/style_table_service.h"
#include "vector/global_style_gate.h"

// The style table service as the tile providers and observers below it see it.
class KRVStyleTableServiceGate : public KRVGlobalStyleGate {
 public:
  explicit KRVStyleTableServiceGate(std::shared_ptr<KRVStyleTableService> service)
      : service_(std::move(service)) {}

  bool enabled() const override { return service_->enabled(); }
  int32_t activeEpoch() const override { return service_->activeEpoch(); }
  // The service posts its notifications with itself as object.
  const void* notificationSender() const override { return service_.get(); }

 private:
  const std::shared_ptr<KRVStyleTableService> service_;
};
