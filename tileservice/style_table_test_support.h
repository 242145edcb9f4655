#pragma once

// Test support (included by tests only): client parameters that fetch request 75 from the local
// server through the real connection and keep the enable-features and paint groups, and the
// bytes of small style tables.

#include <doctest/doctest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "proto/messages/client_parameters.pb.h"
#include "proto/messages/paint_parameters.pb.h"
#include "services/braid_connection.h"
#include "services/braid_protobuffer_request.h"
#include "services/braid_request_ids.h"
#include "tiles/tile_coordinate_generator.h"
#include "tileservice/style_table_client_parameters.h"

namespace tileservice_test {

class FetchedClientParameters : public KRVStyleTableClientParameters {
 public:
  std::shared_ptr<const KRVx_PXHEnableFeatureParametersProto> enableFeaturesParams()
      const override {
    std::lock_guard lock(mutex_);
    return enableFeatures_;
  }
  std::shared_ptr<const KRVx_TVBPaintParameterResponse> paintParameters() const override {
    std::lock_guard lock(mutex_);
    return paint_;
  }
  void refetchClientParametersExpectingPaintEpoch(int32_t epoch) override {
    expectedEpochs.push_back(epoch);
  }
  const void* clientParametersNotificationObject() const override { return this; }

  // Sends request 75 and applies its groups; posts the update naming the groups received.
  bool fetch(const std::shared_ptr<KRVBRAIDConnection>& connection) {
    std::mutex mutex;
    bool answered = false;
    KRVx_PBMessagePtr reply;
    auto request = KRVBRAIDProtobufferRequest::requestWithID(
        kKRVBRAIDRequestIDClientParameters, KRVx_PXHClientParametersRequestProto::message(),
        KRVx_PXHClientParametersResponseProto::descriptor(),
        platform::DispatchQueue::createSerial("test.clientParameters"),
        [&](KRVx_PBMessagePtr response, std::optional<platform::Error> error) {
          std::lock_guard lock(mutex);
          if (error) MESSAGE(error->description());
          reply = std::move(response);
          answered = true;
        });
    connection->sendRequest(request);
    // The connection posts on the main queue before it sends, so the main run loop turns.
    bool heard = platform::RunLoop::main()->runUntil(
        [&] {
          std::lock_guard lock(mutex);
          return answered;
        },
        30);
    std::lock_guard lock(mutex);
    if (!heard || !reply) return false;
    platform::Value::Dictionary changed;
    auto groups =
        static_cast<const KRVx_PXHClientParametersResponseProto&>(*reply).parameterGroupArray();
    for (uint64_t i = 0; groups && i < groups->count(); ++i) {
      auto group = std::static_pointer_cast<KRVx_PXHParameterGroupProto>(groups->objectAtIndex(i));
      int type = static_cast<int>(group->type());
      std::lock_guard lock(mutex_);
      if (type == 2) enableFeatures_ = group->enableFeatures();
      if (type == 37) paint_ = group->paintParameters();
      changed[std::to_string(type)] = true;
    }
    platform::NotificationCenter::defaultCenter()->post(
        kKRVClientParametersUpdated, std::shared_ptr<void>(this, [](void*) {}), changed);
    return true;
  }

  std::vector<int32_t> expectedEpochs;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<KRVx_PXHEnableFeatureParametersProto> enableFeatures_;
  std::shared_ptr<KRVx_TVBPaintParameterResponse> paint_;
};

// A serialised multi-zoom style table with one style whose id is `id` (table field 1 holding a
// style with only its fixed64 id).
inline std::string StyleTableBytes(uint8_t id) {
  const char entry[] = {0x0A, 0x09, 0x09, static_cast<char>(id), 0, 0, 0, 0, 0, 0, 0};
  return std::string(entry, sizeof entry);
}

}  // namespace tileservice_test
