/*
 * Keeps markup instances by item ID for a renderer behavior and changes them only inside Commit.
 * AddInstance, SwapInstance, RemoveInstance, ClearInstances and ForceTextureRefresh just append to
 * pending_ under queueMutex_. Commit takes instanceMutex_ and then queueMutex_, replays the queue
 * into instances_ and posts tap-item changes to the tap block on the main queue. It then updates
 * either every instance (the camera moved now or at the last commit, or textures were refreshed)
 * or only the changed ones. Commit does nothing until SetupRenderer has supplied a camera; Cleanup
 * and DestroyRenderer drop that state again.
 */
#include "overlays/markup_behavior.h"

#include <bit>
#include <utility>

#include "base/class_name.h"
#include "base/internal_report.h"
#include "base/string_printf.h"
#include "labels/user_texture_cache.h"
#include "platform/foundation/dispatch_queue.h"

namespace krvcore::vector {

const char KRVMarkupBehavior::kBehaviorID[] = "KRVMarkupBehavior";

namespace {
// When the gradient cache reaches this size it is emptied, not trimmed.
constexpr size_t kMaxGradientStates = 64;
}  // namespace

KRVMarkupBehavior::KRVMarkupBehavior(TapBlock tapBlock)
    : renderer::Behavior(kBehaviorID, 0, 0), tapBlock_(std::move(tapBlock)) {}

KRVMarkupBehavior::~KRVMarkupBehavior() {
  // Removal must happen while atlasesContext is still set, because userTextureCache() reaches the
  // cache through it.
  if (UserTextureCache* cache = userTextureCache()) cache->RemoveListener(this);
}

UserTextureCache* KRVMarkupBehavior::userTextureCache() const {
  return common_.atlasesContext ? common_.atlasesContext->user_texture_cache().get() : nullptr;
}

void KRVMarkupBehavior::SetupRenderer(
    renderer::PassID pass, renderer::EntityRenderer* renderer, base::reffed_ptr<Camera> camera,
    const std::shared_ptr<KRVVectorMapSharedResources>& resources,
    base::reffed_ptr<TextureAtlasesContext> atlasesContext) {
  camera_ = std::move(camera);
  common_.pass = pass;
  // Without resources, every shared state is null.
  if (resources) {
    common_.basicBlend = resources->basicBlend();
    common_.premultipliedAlphaBlend = resources->premultipliedAlphaBlend();
    common_.routeTexture = resources->routeTextureState();
    common_.routeDimTexture = resources->routeDimTextureState();
    common_.whiteTexture = resources->whiteTextureState();
  } else {
    common_.basicBlend = nullptr;
    common_.premultipliedAlphaBlend = nullptr;
    common_.routeTexture = nullptr;
    common_.routeDimTexture = nullptr;
    common_.whiteTexture = nullptr;
  }
  common_.textureShader = base::MakeReffed<renderer::TextureShaderState>();
  // The listener is registered with the old cache, which userTextureCache() can only reach before
  // the context is replaced, so removal comes first.
  if (UserTextureCache* old = userTextureCache()) old->RemoveListener(this);
  common_.atlasesContext = std::move(atlasesContext);
  // Without a camera there is no tracker, and Commit returns at once.
  cameraTracker_ =
      camera_ ? std::make_unique<MutableStateTracker>(camera_->camera_token()) : nullptr;
  if (UserTextureCache* cache = userTextureCache()) cache->AddListener(this);
  // The map's markup bin is its proxy-sorted bin (the engine has no run-time type tests).
  bin_ = renderer ? static_cast<renderer::MapProxySortedRenderBin*>(renderer->BinForPass(pass))
                  : nullptr;
}

void KRVMarkupBehavior::DestroyRenderer() {
  // Removal comes before the context is cleared, for the same reason as in SetupRenderer.
  if (UserTextureCache* cache = userTextureCache()) cache->RemoveListener(this);
  DropRendererState();
  common_.atlasesContext = nullptr;
}

// Leaves atlasesContext and pass alone; DestroyRenderer and Cleanup clear those themselves.
void KRVMarkupBehavior::DropRendererState() {
  camera_ = nullptr;
  cameraTracker_.reset();
  common_.basicBlend = nullptr;
  common_.premultipliedAlphaBlend = nullptr;
  common_.routeTexture = nullptr;
  common_.routeDimTexture = nullptr;
  common_.textureShader = nullptr;
  gradientStates_.clear();
}

base::reffed_ptr<GLGradientShaderState> KRVMarkupBehavior::GradientStateForWidth(
    float antialiasWidth) {
  // Entities hold their own states: forgetting them all only stops sharing for a while, and
  // keeps a width that changes every frame from growing the map.
  if (gradientStates_.size() >= kMaxGradientStates) gradientStates_.clear();
  // The key is the float's bit pattern, so distinct bit patterns get separate states; 0.0f and
  // -0.0f are not shared, for example.
  auto [entry, made] = gradientStates_.try_emplace(std::bit_cast<uint32_t>(antialiasWidth));
  if (made) entry->second = base::MakeReffed<GLGradientShaderState>(antialiasWidth);
  return entry->second;
}

bool KRVMarkupBehavior::Cleanup(renderer::EntityRenderer* renderer) {
  {
    base::MutexLock lock(&instanceMutex_);
    // Only the entities are removed; the instances stay in instances_.
    for (auto& [id, instance] : instances_) instance->RemoveEntities(renderer);
  }
  // With the camera dropped, Commit returns early until SetupRenderer runs again.
  bin_ = nullptr;
  common_.pass = nullptr;
  DropRendererState();
  return true;
}

// Callers take only queueMutex_; instances_ is not touched until Commit.
void KRVMarkupBehavior::Enqueue(Operation operation) {
  base::MutexLock lock(&queueMutex_);
  pending_.push_back(std::move(operation));
}

void KRVMarkupBehavior::AddInstance(const base::reffed_ptr<KRVMarkupInstance>& instance) {
  // A null instance is ignored here, since a null Set would remove the item instead.
  if (!instance) return;
  Enqueue({kOperationSet, instance, instance->itemID()});
}

void KRVMarkupBehavior::SwapInstance(uint64_t itemID,
                                     const base::reffed_ptr<KRVMarkupInstance>& instance) {
  // A null instance turns this into a removal.
  Enqueue({kOperationSet, instance, itemID});
}

void KRVMarkupBehavior::RemoveInstance(uint64_t itemID) {
  Enqueue({kOperationSet, nullptr, itemID});
}

void KRVMarkupBehavior::ClearInstances() { Enqueue({kOperationClear, nullptr, 0}); }

void KRVMarkupBehavior::ForceTextureRefresh() {
  Enqueue({kOperationTextureRefresh, nullptr, 0});
}

void KRVMarkupBehavior::TextureAtlasCacheDidClear(TextureAtlasCache*) { ForceTextureRefresh(); }

std::vector<base::reffed_ptr<KRVMarkupInstance>> KRVMarkupBehavior::GetInstances() {
  base::MutexLock lock(&instanceMutex_);
  std::vector<base::reffed_ptr<KRVMarkupInstance>> all;
  all.reserve(instances_.size());
  for (const auto& [id, instance] : instances_) all.push_back(instance);
  return all;
}

void KRVMarkupBehavior::DispatchTap(std::shared_ptr<KRVMarkupTapItem> oldItem,
                                    std::shared_ptr<KRVMarkupTapItem> newItem) {
  // Nothing is posted when there is no block or when both items are null.
  if (!tapBlock_ || (!oldItem && !newItem)) return;
  // Never inside the commit: the handler runs on the main queue after the frame.
  platform::DispatchQueue::main()->async(
      [block = tapBlock_, oldItem = std::move(oldItem), newItem = std::move(newItem)] {
        block(oldItem, newItem);
      });
}

bool KRVMarkupBehavior::Commit(renderer::EntityRenderer* renderer) {
  // Returns true without touching the queue, so pending operations wait for a camera.
  if (!camera_ || !cameraTracker_) return true;
  const bool cameraChanged = cameraTracker_->CheckAndUpdate();

  // changed collects instances set during this commit. Operations are replayed in order, so a
  // later one for the same ID overrides an earlier one.
  InstanceMap changed;
  bool textureRefresh = false;
  bool removed = false;
  // Lock order: the instance mutex, then the queue mutex.
  base::MutexLock instanceLock(&instanceMutex_);
  {
    base::MutexLock queueLock(&queueMutex_);
    for (const Operation& op : pending_) {
      switch (op.kind) {
        case kOperationTextureRefresh:
          textureRefresh = true;
          break;
        case kOperationClear:
          for (auto& [id, instance] : instances_) {
            // A clear reports each removed tap item as changing to null.
            if (instance->tapItem()) DispatchTap(instance->tapItem(), nullptr);
            instance->BehaviorRemoveEntities(this, renderer);
          }
          instances_.clear();
          // Instances set earlier in the same queue are dropped from changed too, so they are not
          // updated after the clear.
          changed.clear();
          removed = true;
          break;
        case kOperationSet: {
          std::shared_ptr<KRVMarkupTapItem> newTap =
              op.instance ? op.instance->tapItem() : nullptr;
          std::shared_ptr<KRVMarkupTapItem> oldTap;
          auto it = instances_.find(op.itemID);
          if (it != instances_.end()) {
            oldTap = it->second->tapItem();
            // The old instance's entities are removed before replacement or erasure. removed makes
            // Commit return true even when nothing needs updating.
            it->second->BehaviorRemoveEntities(this, renderer);
            if (op.instance) {
              it->second = op.instance;
              changed[op.itemID] = op.instance;
            } else {
              instances_.erase(it);
              changed.erase(op.itemID);
            }
            removed = true;
          } else if (op.instance) {
            instances_[op.itemID] = op.instance;
            changed[op.itemID] = op.instance;
          }
          // A Set of null for an unknown ID reaches here with both items null, so DispatchTap
          // ignores it.
          DispatchTap(std::move(oldTap), std::move(newTap));
          break;
        }
        default:
          break;
      }
    }
    pending_.clear();
  }

  if (cameraChanged) {
    // The flag makes the next commit update every instance once more, even if the camera has
    // stopped by then.
    cameraMovedLastFrame_ = true;
    UpdateInstanceMap(instances_, textureRefresh, renderer);
    return true;
  }
  if (cameraMovedLastFrame_ || textureRefresh) {
    cameraMovedLastFrame_ = false;
    UpdateInstanceMap(instances_, textureRefresh, renderer);
    return true;
  }
  // With nothing changed, a commit that only removed items still returns true.
  if (changed.empty()) return removed;
  UpdateInstanceMap(changed, false, renderer);
  return true;
}

void KRVMarkupBehavior::UpdateInstanceMap(const InstanceMap& instances, bool textureRefresh,
                                          renderer::EntityRenderer* renderer) {
  const float zoom = camera_->GetCameraPosition().zoom();
  // lastZoom_ is only updated when an update runs, so the zoom is compared with the last update's
  // zoom.
  const bool zoomChanged = zoom != lastZoom_;
  // Reported once per behavior, not on every commit.
  if (bin_ == nullptr && !instances.empty() && !reportedMissingBin_) {
    // Entities need their sort key in the pass's bin; without one there is nowhere to draw.
    KRV_REPORT_ERROR_INTERNAL("Markup pass %s has no render bin; markup is not drawn",
                              common_.pass ? common_.pass : "(null)");
    reportedMissingBin_ = true;
  }
  for (const auto& [id, instance] : instances) {
    // Entities are rebuilt only with a bin; transforms are updated for every instance regardless.
    if (bin_ != nullptr && instance->NeedsUpdate(zoomChanged, textureRefresh, *camera_)) {
      instance->UpdateEntities(zoom, *camera_, renderer, bin_, this);
    }
    instance->UpdateTransform(*camera_);
  }
  lastZoom_ = zoom;
}

std::string KRVMarkupBehavior::StringValue() const {
  // For example, "<" plus the short class name plus ">".
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace krvcore::vector
