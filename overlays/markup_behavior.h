#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine_mutex.h"
#include "base/reffed_ptr.h"
#include "labels/texture_atlas_cache.h"
#include "labels/texture_atlases_context.h"
#include "overlays/markup_instance.h"
#include "renderer/behavior.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/entity_renderer.h"
#include "renderer/fixed_function_states.h"
#include "renderer/proxy_sorted_render_bin.h"
#include "renderer/render_pass.h"
#include "renderer/texture_state.h"
#include "vector/camera.h"
#include "vector/gl_antialias_shader.h"
#include "vector/mutable_state.h"
#include "vector/vector_map_shared_resources.h"

namespace krvcore::vector {

// The GL states every markup entity is built from, shared by all instances of one view.
struct MarkupCommonEntityState {
  base::reffed_ptr<renderer::BlendState> basicBlend;
  base::reffed_ptr<renderer::BlendState> premultipliedAlphaBlend;
  base::reffed_ptr<renderer::TextureState> routeTexture;
  base::reffed_ptr<renderer::TextureState> routeDimTexture;
  base::reffed_ptr<renderer::TextureState> whiteTexture;
  base::reffed_ptr<renderer::TextureShaderState> textureShader;
  base::reffed_ptr<TextureAtlasesContext> atlasesContext;
  renderer::PassID pass = nullptr;
};

// The per-frame side of the markup provider: it owns the instances by item id and a queue of
// operations that the main thread fills between frames. At each commit it applies the queue in
// call order, hands tap-item changes back through the tap block (on the main queue, after the
// frame), rebuilds the instances that need it and moves all of them to the camera.
class KRVMarkupBehavior : public renderer::Behavior, public TextureAtlasCache::Listener {
 public:
  // Called on the main queue with (old tap item, new tap item), either of which may be null.
  using TapBlock = std::function<void(const std::shared_ptr<KRVMarkupTapItem>&,
                                      const std::shared_ptr<KRVMarkupTapItem>&)>;

  static const char kBehaviorID[];

  explicit KRVMarkupBehavior(TapBlock tapBlock);

  void SetupRenderer(renderer::PassID pass, renderer::EntityRenderer* renderer,
                     base::reffed_ptr<Camera> camera,
                     const std::shared_ptr<KRVVectorMapSharedResources>& resources,
                     base::reffed_ptr<TextureAtlasesContext> atlasesContext);
  void DestroyRenderer();

  bool Cleanup(renderer::EntityRenderer* renderer) override;
  bool Commit(renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;

  // Any thread; applied at the next commit, in call order.
  void AddInstance(const base::reffed_ptr<KRVMarkupInstance>& instance);
  void SwapInstance(uint64_t itemID, const base::reffed_ptr<KRVMarkupInstance>& instance);
  void RemoveInstance(uint64_t itemID);
  void ClearInstances();
  void ForceTextureRefresh();

  // Ascending item id.
  std::vector<base::reffed_ptr<KRVMarkupInstance>> GetInstances();
  const MarkupCommonEntityState& GetCommonEntityState() const { return common_; }
  // One gradient-line state per antialias width, shared by the lines of that width, so that
  // consecutive lines draw without switching states. Inside the commit only.
  base::reffed_ptr<GLGradientShaderState> GradientStateForWidth(float antialiasWidth);

  // The user texture cache threw its atlases away: sprites must be placed again.
  void TextureAtlasCacheDidClear(TextureAtlasCache* cache) override;

 protected:
  ~KRVMarkupBehavior() override;

 private:
  enum : uint32_t { kOperationSet = 0, kOperationClear = 1, kOperationTextureRefresh = 2 };
  struct Operation {
    uint32_t kind;
    base::reffed_ptr<KRVMarkupInstance> instance;
    uint64_t itemID;
  };
  using InstanceMap = std::map<uint64_t, base::reffed_ptr<KRVMarkupInstance>>;

  void Enqueue(Operation operation);
  // The camera, its tracker and the renderer's shared states.
  void DropRendererState();
  void DispatchTap(std::shared_ptr<KRVMarkupTapItem> oldItem,
                   std::shared_ptr<KRVMarkupTapItem> newItem);
  void UpdateInstanceMap(const InstanceMap& instances, bool textureRefresh,
                         renderer::EntityRenderer* renderer);
  UserTextureCache* userTextureCache() const;

  base::KRVx_Mutex instanceMutex_;
  base::KRVx_Mutex queueMutex_;
  base::reffed_ptr<Camera> camera_;
  std::unique_ptr<MutableStateTracker> cameraTracker_;
  MarkupCommonEntityState common_;
  float lastZoom_ = -1.0f;
  TapBlock tapBlock_;
  std::vector<Operation> pending_;
  InstanceMap instances_;
  // By the width's bits, so that every width (NaN too) keeps a state of its own.
  std::map<uint32_t, base::reffed_ptr<GLGradientShaderState>> gradientStates_;
  bool cameraMovedLastFrame_ = false;
  renderer::MapProxySortedRenderBin* bin_ = nullptr;
  bool reportedMissingBin_ = false;
};

}  // namespace krvcore::vector
