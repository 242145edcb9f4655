#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/engine_mutex.h"
#include "base/reffed_ptr.h"
#include "renderer/base_entity.h"
#include "renderer/behavior.h"
#include "renderer/camera_3d.h"
#include "renderer/entity_state.h"
#include "renderer/fps_counter.h"
#include "renderer/krvx_time.h"
#include "renderer/render_bin.h"
#include "renderer/render_pass.h"
#include "renderer/render_target.h"
#include "renderer/sprite_batch.h"

namespace krvcore {
namespace renderer {

class Entity;

// Owns the render bins, knows the cameras and render targets, runs the behaviours once per frame
// and draws. Any thread talks to it only through the queue of pending operations, which the
// next frame applies on the rendering thread; nothing queued ever shows up in the middle of a
// frame. A frame is drawn only when something changed or the caller forces it.
class EntityRenderer {
 public:
  enum OperationKind : uint32_t {
    kOperationEntityAdd = 0,
    kOperationEntityRemove = 1,
    kOperationBehaviorAdd = 2,
    kOperationBehaviorRemove = 3,
    kOperationCameraAdd = 4,
  };

  // A clock of its own and the default bins.
  EntityRenderer();
  // The caller's clock (not owned) and the default bins.
  explicit EntityRenderer(KRVx_Time* time);
  // The caller's clock; the default bins only when asked, then the given bins (owned).
  EntityRenderer(KRVx_Time* time, bool add_default_bins, const std::vector<RenderBin*>& bins);
  ~EntityRenderer();
  EntityRenderer(const EntityRenderer&) = delete;
  EntityRenderer& operator=(const EntityRenderer&) = delete;

  // Stencil, framebuffer, opaque and transparent ordered bins, in that order.
  void AddDefaultRenderBins();
  // Appends to the drawing order (owned); the first bin registered for a pass keeps it.
  void AddRenderBins(const std::vector<RenderBin*>& bins);
  void Initialize(bool add_default_bins);

  // From any thread, at any time; applied at the start of the next frame.
  void AddEntity(const base::reffed_ptr<BaseEntity>& entity);
  void RemoveEntity(const base::reffed_ptr<BaseEntity>& entity);
  void AddCamera(const base::reffed_ptr<Camera3D>& camera);
  void AddBehavior(const base::reffed_ptr<Behavior>& behavior);
  void RemoveBehavior(const base::reffed_ptr<Behavior>& behavior);
  template <class Iterator>
  void AddEntities(Iterator first, Iterator last) {
    for (; first != last; ++first) AddEntity(*first);
  }
  template <class Iterator>
  void RemoveEntities(Iterator first, Iterator last) {
    for (; first != last; ++first) RemoveEntity(*first);
  }

  // From a behaviour's Commit: applied after every behaviour of this frame has committed and
  // before drawing. The behaviour only documents the caller.
  void BehaviorAddEntity(Behavior* behavior, const base::reffed_ptr<BaseEntity>& entity);
  void BehaviorRemoveEntity(Behavior* behavior, const base::reffed_ptr<BaseEntity>& entity);
  template <class Iterator>
  void BehaviorAddEntities(Behavior* behavior, Iterator first, Iterator last) {
    for (; first != last; ++first) BehaviorAddEntity(behavior, *first);
  }
  template <class Iterator>
  void BehaviorRemoveEntities(Behavior* behavior, Iterator first, Iterator last) {
    for (; first != last; ++first) BehaviorRemoveEntity(behavior, *first);
  }

  // One frame; true when it drew.
  bool Draw(bool force);
  // Whether operations wait for the next frame; any thread.
  bool HasPendingOperations();
  // The first step of a frame; true when it changed something.
  bool ApplyPending();
  // Makes the entity's states current, calling PreDraw and PostDraw only for slots whose state
  // object differs from the one applied last, across entities, bins and frames.
  void ApplyEntityStates(const std::array<base::reffed_ptr<EntityState>, kNumEntityStates>& states,
                         Entity* entity, RenderBin* bin);

  // A disabled renderer runs its behaviours but draws nothing.
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  KRVx_Time* time() const { return time_; }
  double frames_per_second() const { return fps_counter_.fpsAt(time_->CurrentUpTime()); }
  uint32_t frame() const { return frame_; }
  Behavior* current_behavior() const { return current_behavior_.get(); }
  const std::vector<RenderBin*>& bins() const { return bins_; }
  RenderBin* BinForPass(PassID pass) const;
  // The run of sprites the bins are drawing; bins draw it at the end of each pass.
  SpriteBatch& sprite_batch() { return sprite_batch_; }
  size_t behavior_count() const { return behaviors_.size(); }
  std::string StringValue() const;

 private:
  struct PendingOp {
    uint32_t kind;
    base::reffed_ptr<BaseEntity> entity;
    base::reffed_ptr<Behavior> behavior;
    base::reffed_ptr<Camera3D> camera;
  };

  void Enqueue(PendingOp op);
  bool ApplyEntityOperation(const PendingOp& op);
  bool AddEntityToBins(const base::reffed_ptr<BaseEntity>& entity);
  bool RemoveEntityFromBins(const base::reffed_ptr<BaseEntity>& entity);
  bool BindCamera(const base::reffed_ptr<Camera3D>& camera);
  std::vector<RenderBin*> BinsOfPasses(const std::vector<PassID>& passes) const;
  void ReleaseDeferredUses();
  // Runs one step of a behaviour with it recorded as the current one.
  template <class Step>
  bool RunStep(const base::reffed_ptr<Behavior>& behavior, Step step);

  // Entities whose leaving a bin the renderer bridged with a use of its own; given up at the
  // start of the next frame. Only uses that were really taken are listed.
  std::vector<base::reffed_ptr<BaseEntity>> deferred_releases_;
  base::KRVx_Mutex mutex_;
  std::vector<PendingOp> pending_;  // guarded by mutex_
  std::list<base::reffed_ptr<Behavior>> behaviors_;
  std::set<base::reffed_ptr<RenderTarget>> render_targets_;
  std::set<base::reffed_ptr<Camera3D>> cameras_;
  std::map<PassID, RenderBin*, std::less<PassID>> bin_by_pass_;
  std::vector<RenderBin*> bins_;
  std::array<base::reffed_ptr<EntityState>, kNumEntityStates> applied_states_;
  KRVx_Time* time_;
  bool owns_time_;
  bool enabled_ = true;
  FPSCounter fps_counter_;
  uint32_t frame_ = 0;
  base::reffed_ptr<Behavior> current_behavior_;
  std::vector<PendingOp> frame_entity_operations_;
  SpriteBatch sprite_batch_;
};

}  // namespace renderer
}  // namespace krvcore
