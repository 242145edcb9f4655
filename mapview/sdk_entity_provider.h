#pragma once

#include <memory>
#include <optional>

#include "base/reffed_ptr.h"
#include "mapview/camera_position.h"
#include "mapview/entity_provider.h"
#include "renderer/behavior.h"
#include "vector/mutable_state.h"

// Identifier and priority of the per-frame behaviour that reports the drawn camera: just below
// the layer's camera commit (100), so a frame reports the camera it draws.
extern const char kKRVSDKCameraBehaviorID[];
inline constexpr int32_t kKRVSDKCameraBehaviorPriority = 99;

// Who hears the camera reports: the public map view, on the main thread.
class KRVSDKEntityProviderBridge {
 public:
  virtual ~KRVSDKEntityProviderBridge() = default;
  // A camera the renderer drew that it had not reported; none when the renderer goes.
  virtual void updateWithCamera(const std::shared_ptr<KRVCameraPosition>& camera) = 0;
  // The first frame without a camera change since the last change (or renderer, or reset).
  virtual void updateWithMatchingCamera() = 0;
};

// Watches the renderer's behaviour camera once per frame and hands what it sees to the bridge
// without waiting, so the bridge's callbacks run after the frame, never inside it. Its step
// never asks for a frame of its own.
class KRVSDKEntityProvider : public KRVEntityProvider,
                             public std::enable_shared_from_this<KRVSDKEntityProvider> {
 public:
  explicit KRVSDKEntityProvider(std::weak_ptr<KRVSDKEntityProviderBridge> bridge);

  // The next still frame reports idle again.
  void resetIdleState();

  void didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                         const KRVEntityProviderResources& resources,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) override;
  void willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) override;

 private:
  bool commitFrame(const krvcore::vector::Camera& camera);

  std::weak_ptr<KRVSDKEntityProviderBridge> bridge_;
  krvcore::base::reffed_ptr<krvcore::vector::MutableState> idleState_;
  krvcore::vector::MutableStateTracker idleStateTracker_;
  krvcore::base::reffed_ptr<krvcore::renderer::Behavior> behavior_;
  std::optional<krvcore::vector::MutableStateTracker> cameraStateTracker_;
};
