/*
 * Runs the renderer's frame loop. Operations queued from any thread under the mutex are applied at
 * the start of Draw. Then every behaviour's Compute runs, then their Commits, then the entity
 * operations those commits asked for. Only then, and only if something changed or the caller
 * forced it, the bins draw between the render targets' FrameStart and FrameEnd. An entity that
 * leaves a bin while in use keeps a use the renderer took, until the next frame's ApplyPending, so
 * a removal followed by an add in one batch never drops its count to zero. applied_states_ carries
 * the last state object of each slot across entities, bins and frames.
 */
#include "renderer/entity_renderer.h"

#include "renderer/display_link.h"

#include <algorithm>
#include <utility>

#include "base/class_name.h"
#include "base/string_printf.h"
#include "renderer/ordered_render_bin.h"

namespace krvcore {
namespace renderer {

// Owns the clock it creates, so the destructor deletes it.
EntityRenderer::EntityRenderer() : time_(KRVx_Time::CreateTime()), owns_time_(true) {
  AddDefaultRenderBins();
}

EntityRenderer::EntityRenderer(KRVx_Time* time) : time_(time), owns_time_(false) {
  AddDefaultRenderBins();
}

EntityRenderer::EntityRenderer(KRVx_Time* time, bool add_default_bins,
                               const std::vector<RenderBin*>& bins)
    : time_(time), owns_time_(false) {
  if (add_default_bins) AddDefaultRenderBins();
  AddRenderBins(bins);
}

// Every behaviour still listed gets Cleanup, each recorded as the current one through RunStep. The
// uses bridged by RemoveEntityFromBins are then given up before the bins are deleted, so each
// UsingRef taken there is matched by one UsingUnref.
EntityRenderer::~EntityRenderer() {
  for (const base::reffed_ptr<Behavior>& behavior : behaviors_) {
    RunStep(behavior, [this](Behavior* b) { return b->Cleanup(this); });
  }
  current_behavior_ = nullptr;
  behaviors_.clear();
  ReleaseDeferredUses();
  for (RenderBin* bin : bins_) delete bin;
  if (owns_time_) delete time_;
}

void EntityRenderer::AddDefaultRenderBins() {
  AddRenderBins({new OrderedRenderBin(kPassStencil), new OrderedRenderBin(kPassFBO),
                 new OrderedRenderBin(kPassOpaque), new OrderedRenderBin(kPassTransparent)});
}

void EntityRenderer::AddRenderBins(const std::vector<RenderBin*>& bins) {
  for (RenderBin* bin : bins) {
    // Null entries are skipped. try_emplace leaves an existing mapping alone: with bins X then Y
    // both listing one pass, entities of that pass go to X only, though Y still draws in its place
    // in bins_.
    if (bin == nullptr) continue;
    bins_.push_back(bin);
    for (PassID pass : bin->pass_ids()) bin_by_pass_.try_emplace(pass, bin);
  }
}

void EntityRenderer::Initialize(bool add_default_bins) {
  // Forgetting the applied states makes the next ApplyEntityStates call PreDraw, with no previous
  // state, for every non-null slot, and call PostDraw for none.
  for (auto& state : applied_states_) state = nullptr;
  if (add_default_bins) AddDefaultRenderBins();
  frame_ = 0;
  enabled_ = true;
}

void EntityRenderer::Enqueue(PendingOp op) {
  {
    // The lock covers only the push; the wake-up runs after it is released.
    base::MutexLock lock(&mutex_);
    pending_.push_back(std::move(op));
  }
  // A display link asleep over an idle renderer ticks again for it.
  KRVDisplayLink::WakeAll();
}

bool EntityRenderer::HasPendingOperations() {
  base::MutexLock lock(&mutex_);
  return !pending_.empty();
}

void EntityRenderer::AddEntity(const base::reffed_ptr<BaseEntity>& entity) {
  if (entity) Enqueue({kOperationEntityAdd, entity, nullptr, nullptr});
}

void EntityRenderer::RemoveEntity(const base::reffed_ptr<BaseEntity>& entity) {
  if (entity) Enqueue({kOperationEntityRemove, entity, nullptr, nullptr});
}

void EntityRenderer::AddCamera(const base::reffed_ptr<Camera3D>& camera) {
  if (camera) Enqueue({kOperationCameraAdd, nullptr, nullptr, camera});
}

void EntityRenderer::AddBehavior(const base::reffed_ptr<Behavior>& behavior) {
  if (behavior) Enqueue({kOperationBehaviorAdd, nullptr, behavior, nullptr});
}

void EntityRenderer::RemoveBehavior(const base::reffed_ptr<Behavior>& behavior) {
  if (behavior) Enqueue({kOperationBehaviorRemove, nullptr, behavior, nullptr});
}

void EntityRenderer::BehaviorAddEntity(Behavior*, const base::reffed_ptr<BaseEntity>& entity) {
  // No lock is taken: the list is filled from a behaviour's Commit inside Draw and drained later
  // in that same Draw, after every commit.
  if (entity) frame_entity_operations_.push_back({kOperationEntityAdd, entity, nullptr, nullptr});
}

void EntityRenderer::BehaviorRemoveEntity(Behavior*, const base::reffed_ptr<BaseEntity>& entity) {
  if (entity) {
    frame_entity_operations_.push_back({kOperationEntityRemove, entity, nullptr, nullptr});
  }
}

RenderBin* EntityRenderer::BinForPass(PassID pass) const {
  auto it = bin_by_pass_.find(pass);
  return it != bin_by_pass_.end() ? it->second : nullptr;
}

// Deduplicates bins while keeping first-seen order and drops passes without a bin. For example, an
// entity with passes A and B that share one bin yields that bin once, so it enters it once.
std::vector<RenderBin*> EntityRenderer::BinsOfPasses(const std::vector<PassID>& passes) const {
  std::vector<RenderBin*> bins;
  for (PassID pass : passes) {
    RenderBin* bin = BinForPass(pass);
    if (bin != nullptr && std::find(bins.begin(), bins.end(), bin) == bins.end()) {
      bins.push_back(bin);
    }
  }
  return bins;
}

bool EntityRenderer::AddEntityToBins(const base::reffed_ptr<BaseEntity>& entity) {
  const std::vector<RenderBin*> bins = BinsOfPasses(entity->GetPasses());
  for (RenderBin* bin : bins) bin->AddEntity(entity);
  // False when none of the entity's passes has a bin, so such an add does not count as a change.
  return !bins.empty();
}

bool EntityRenderer::RemoveEntityFromBins(const base::reffed_ptr<BaseEntity>& entity) {
  const std::vector<RenderBin*> bins = BinsOfPasses(entity->GetPasses());
  for (RenderBin* bin : bins) {
    // Bridge the bin's release with a use of our own until the next frame, so an entity that
    // moves between bins, or leaves and comes back, keeps its GL objects.
    if (entity->UsingRef()) deferred_releases_.push_back(entity);
    // The use is taken before the bin gives up its own, so the count never passes through zero
    // here. One bridged use per bin matches one release per bin.
    bin->RemoveEntity(entity);
  }
  return !bins.empty();
}

bool EntityRenderer::ApplyEntityOperation(const PendingOp& op) {
  switch (op.kind) {
    case kOperationEntityAdd:
      return AddEntityToBins(op.entity);
    case kOperationEntityRemove:
      return RemoveEntityFromBins(op.entity);
    default:
      return false;
  }
}

bool EntityRenderer::BindCamera(const base::reffed_ptr<Camera3D>& camera) {
  // The target gets a reference of its own. The set keeps one entry per target however many
  // cameras share it, so FrameStart and FrameEnd run once per target per drawn frame.
  render_targets_.insert(
      base::reffed_ptr<RenderTarget>(camera->render_target(), base::kTakeNewRef));
  cameras_.insert(camera);
  bool changed = false;
  for (PassID pass : camera->passes()) {
    RenderBin* bin = BinForPass(pass);
    // Passes without a bin, and bins already showing this camera, are skipped. Binding the same
    // camera a second time therefore returns false and does not by itself cause a draw.
    if (bin == nullptr || bin->camera() == camera.get()) continue;
    bin->SetCamera(camera);
    changed = true;
  }
  return changed;
}

void EntityRenderer::ReleaseDeferredUses() {
  std::vector<base::reffed_ptr<BaseEntity>> releases;
  // Swapping first leaves deferred_releases_ empty while the uses are given up.
  releases.swap(deferred_releases_);
  for (const auto& entity : releases) entity->UsingUnref();
}

template <class Step>
bool EntityRenderer::RunStep(const base::reffed_ptr<Behavior>& behavior, Step step) {
  // current_behavior() reports the behaviour only while its step runs.
  current_behavior_ = behavior;
  const bool changed = step(behavior.get());
  current_behavior_ = nullptr;
  return changed;
}

bool EntityRenderer::ApplyPending() {
  // Uses bridged during the previous frame end here, before this frame's queue is read. A removal
  // and an add in the same batch keep the entity's use; a removal and an add split across two
  // frames do not.
  ReleaseDeferredUses();
  bool changed = false;
  std::vector<base::reffed_ptr<Behavior>> added;
  std::vector<base::reffed_ptr<Behavior>> removed;
  {
    base::MutexLock lock(&mutex_);
    // Operations apply in the order they were queued, all under the lock, so nothing queued
    // meanwhile joins this frame.
    for (const PendingOp& op : pending_) {
      switch (op.kind) {
        case kOperationEntityAdd:
        case kOperationEntityRemove:
          changed |= ApplyEntityOperation(op);
          break;
        case kOperationBehaviorAdd:
          // New behaviours go to the front, and the stable sort below keeps that order among equal
          // priorities. Of two behaviours with the same priority, the one added later therefore
          // comes first in the list.
          behaviors_.push_front(op.behavior);
          added.push_back(op.behavior);
          break;
        case kOperationBehaviorRemove: {
          // Only the first matching entry is erased; a behaviour that is not listed is ignored and
          // gets no Cleanup.
          auto it = std::find(behaviors_.begin(), behaviors_.end(), op.behavior);
          if (it != behaviors_.end()) {
            behaviors_.erase(it);
            removed.push_back(op.behavior);
          }
          break;
        }
        case kOperationCameraAdd:
          changed |= BindCamera(op.camera);
          break;
        default:
          break;
      }
    }
    pending_.clear();
  }
  // Initialize and Cleanup run after the lock is released. A behaviour added and then removed in
  // the same batch gets both calls, Initialize first.
  if (!added.empty()) {
    behaviors_.sort(&Behavior::HasHigherPriority);  // std::list::sort is stable
    for (const auto& behavior : added) {
      changed |= RunStep(behavior, [this](Behavior* b) { return b->Initialize(this); });
    }
  }
  for (const auto& behavior : removed) {
    changed |= RunStep(behavior, [this](Behavior* b) { return b->Cleanup(this); });
  }
  current_behavior_ = nullptr;
  return changed;
}

bool EntityRenderer::Draw(bool force) {
  bool changed = ApplyPending();

  // Nothing below changes the list itself (removals are queued), so its iterators stay valid
  // until the one-shots are unlinked.
  using Position = std::list<base::reffed_ptr<Behavior>>::iterator;
  // A blocking behaviour stops the Compute of every later behaviour with the same id, whether or
  // not it computed itself. With P (blocking) and then Q sharing an id, Q's Compute is never
  // called. All Computes run before any Commit, and only Commit results count as a change.
  std::set<Behavior::ID, std::less<Behavior::ID>> blocked;
  std::vector<Position> to_commit;
  std::vector<Position> one_shots;
  for (Position it = behaviors_.begin(); it != behaviors_.end(); ++it) {
    Behavior* behavior = it->get();
    if (blocked.count(behavior->id()) == 0 && behavior->Compute(this)) to_commit.push_back(it);
    if (behavior->is_blocking()) blocked.insert(behavior->id());
    // A one-shot is retired after this frame even when its Compute was skipped or returned false.
    if (behavior->is_one_shot()) one_shots.push_back(it);
  }
  for (Position it : to_commit) {
    changed |= RunStep(*it, [this](Behavior* b) { return b->Commit(this); });
  }
  for (Position it : one_shots) {
    // Held by its own reference, independent of the list node erased below.
    const base::reffed_ptr<Behavior> behavior = *it;
    changed |= RunStep(behavior, [this](Behavior* b) { return b->Cleanup(this); });
    behaviors_.erase(it);
  }
  current_behavior_ = nullptr;

  std::vector<PendingOp> operations;
  // Swapped out before applying, so the member is empty again for the next frame's commits.
  operations.swap(frame_entity_operations_);
  for (const PendingOp& op : operations) changed |= ApplyEntityOperation(op);

  // A disabled renderer returns here after its behaviours and entity operations have run; frame_
  // and the counter stay put.
  if (!enabled_) return false;
  // An idle frame draws nothing and leaves frame_ unchanged; force draws it anyway.
  if (!changed && !force) return false;

  for (const auto& target : render_targets_) target->FrameStart();
  for (RenderBin* bin : bins_) bin->Draw(this);
  for (const auto& target : render_targets_) target->FrameEnd();

  // Only drawn frames reach the counter and frame_.
  fps_counter_.OnFrameRendered();
  fps_counter_.Update(time_->CurrentUpTime());
  ++frame_;
  return true;
}

void EntityRenderer::ApplyEntityStates(
    const std::array<base::reffed_ptr<EntityState>, kNumEntityStates>& states, Entity*,
    RenderBin*) {
  // Traced with entity a holding blend and shader1, then b holding blend and shader2. The blend
  // slot keeps the same object and is skipped. The shader slot calls shader1's PostDraw with
  // shader2, then shader2's PreDraw with shader1. A slot the next entity leaves empty gets only a
  // PostDraw with null.
  for (int slot = 0; slot < kNumEntityStates; ++slot) {
    EntityState* next = states[slot].get();
    base::reffed_ptr<EntityState>& applied = applied_states_[slot];
    if (next == applied.get()) continue;
    if (applied) applied->PostDraw(this, next);
    if (next != nullptr) next->PreDraw(this, applied.get());
    applied = states[slot];
  }
}

std::string EntityRenderer::StringValue() const {
  // frame_ is printed through an int cast to match %d.
  return utils::krvutils::KRVx_StringPrintf(
      "<%s: frame=%d time=%f fps=%f enabled=%d>", KRV_SHORT_CLASS_NAME().c_str(),
      static_cast<int>(frame_), time_->CurrentUpTime(), fps_counter_.fps(), enabled_ ? 1 : 0);
}

}  // namespace renderer
}  // namespace krvcore
