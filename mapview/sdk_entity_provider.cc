#include "mapview/sdk_entity_provider.h"

#include "platform/foundation/dispatch_queue.h"
#include "renderer/block_based_behavior.h"
#include "renderer/entity_renderer.h"
#include "vector/camera.h"

const char kKRVSDKCameraBehaviorID[] = "SDKCameraBehavior";

KRVSDKEntityProvider::KRVSDKEntityProvider(std::weak_ptr<KRVSDKEntityProviderBridge> bridge)
    : bridge_(std::move(bridge)),
      idleState_(krvcore::base::MakeReffed<krvcore::vector::MutableState>()),
      idleStateTracker_(idleState_) {}

void KRVSDKEntityProvider::resetIdleState() { idleState_->mutate_state(); }

void KRVSDKEntityProvider::didCreateRenderer(
    krvcore::renderer::EntityRenderer& renderer, const KRVEntityProviderResources& /*resources*/,
    krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) {
  idleState_->mutate_state();
  cameraStateTracker_.emplace(camera->camera_token());
  // The renderer holds the behaviour and the behaviour the camera; the provider is held weakly
  // so that a renderer outliving its map view keeps nothing of it alive.
  std::weak_ptr<KRVSDKEntityProvider> weakSelf = weak_from_this();
  behavior_ = krvcore::base::MakeReffed<krvcore::renderer::ios::BlockBasedBehavior>(
      kKRVSDKCameraBehaviorID, kKRVSDKCameraBehaviorPriority, 0,
      [weakSelf, camera](krvcore::renderer::EntityRenderer*) {
        if (auto self = weakSelf.lock()) return self->commitFrame(*camera);
        return false;
      });
  renderer.AddBehavior(behavior_);
}

void KRVSDKEntityProvider::willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) {
  if (behavior_) renderer.RemoveBehavior(behavior_);
  behavior_.reset();
  cameraStateTracker_.reset();
  if (auto bridge = bridge_.lock()) bridge->updateWithCamera(nullptr);
}

bool KRVSDKEntityProvider::commitFrame(const krvcore::vector::Camera& camera) {
  std::weak_ptr<KRVSDKEntityProviderBridge> bridge = bridge_;
  if (cameraStateTracker_ && cameraStateTracker_->CheckAndUpdate()) {
    // A moving camera puts the idle report off until the first frame that is still.
    idleState_->mutate_state();
    auto position = std::make_shared<KRVCameraPosition>(camera.GetCameraPosition());
    platform::DispatchQueue::main()->async([bridge, position] {
      if (auto b = bridge.lock()) b->updateWithCamera(position);
    });
  } else if (idleStateTracker_.CheckAndUpdate()) {
    platform::DispatchQueue::main()->async([bridge] {
      if (auto b = bridge.lock()) b->updateWithMatchingCamera();
    });
  }
  return false;
}
