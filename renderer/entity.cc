/*
 * An entity keeps one PassInfo per pass ID, holding vertex data, state slots, visibility and
 * cached matrices, and pass_list_ records passes in their order of creation. While use_count() is
 * above zero, the entity holds one use on each of its resources. WillStartUsingResource takes
 * these uses and DidStopUsingResource gives them back, and the setters move a use from the old
 * resource to the new one through HandOverUse. Draw refreshes the cached matrices only when the
 * transform or the camera's view-projection version has changed, then applies the states, feeds
 * the shader and draws the vertex data.
 */
#include "renderer/entity.h"

#include "base/class_name.h"
#include "base/internal_report.h"
#include "base/string_printf.h"
#include "renderer/camera_3d.h"
#include "renderer/entity_renderer.h"
#include "renderer/render_bin.h"

namespace krvcore {
namespace renderer {

namespace {

// Moves an entity's use from the replaced object to the new one. Answers false, with the slot
// emptied, when the new object cannot be used.
template <class T>
bool HandOverUse(base::reffed_ptr<T>& slot, const base::reffed_ptr<T>& replacement,
                 bool entity_in_use) {
  // The old value is held here so it stays alive for its UsingUnref after the slot is overwritten.
  base::reffed_ptr<T> replaced = slot;
  slot = replacement;
  // Outside use, only the slot changes and no use counts move.
  if (!entity_in_use) return true;
  if (replaced) replaced->UsingUnref();
  // If the replacement refuses its use, the old use has already been given back, so the entity
  // ends up holding neither object and false is returned.
  if (replacement && !replacement->UsingRef()) {
    slot = nullptr;
    return false;
  }
  return true;
}

}  // namespace

bool Entity::WillStartUsingResource() {
  // Vertex data of every pass first, then the states, so a failure can give back exactly the
  // uses taken so far in the same order.
  std::vector<Resource*> taken;
  // Null resources are skipped, and only uses that succeeded are recorded, so a rollback never
  // unrefs the resource that refused.
  auto take = [&taken](Resource* resource) {
    if (resource == nullptr) return true;
    if (!resource->UsingRef()) return false;
    taken.push_back(resource);
    return true;
  };
  bool ok = true;
  for (auto& [pass, info] : pass_infos_) {
    if (!(ok = take(info->vertex_data.get()))) break;
  }
  if (ok) {
    for (auto& [pass, info] : pass_infos_) {
      for (auto& state : info->states) {
        if (!(ok = take(state.get()))) break;
      }
      if (!ok) break;
    }
  }
  // For example, if a state of the second pass refuses, every vertex-data use and every earlier
  // state use is given back, and false is returned.
  if (!ok) {
    for (Resource* resource : taken) resource->UsingUnref();
  }
  return ok;
}

// Gives back one use for each non-null resource, which is the same set WillStartUsingResource
// takes when it succeeds.
void Entity::DidStopUsingResource() {
  for (auto& [pass, info] : pass_infos_) {
    if (info->vertex_data) info->vertex_data->UsingUnref();
  }
  for (auto& [pass, info] : pass_infos_) {
    for (auto& state : info->states) {
      if (state) state->UsingUnref();
    }
  }
}

bool Entity::ShouldDraw(PassID pass) const {
  const PassInfo* info = FindPassInfo(pass);
  return info != nullptr && info->visible && info->vertex_data;
}

void Entity::Draw(EntityRenderer* renderer, RenderBin* bin, PassID pass) {
  PassInfo* info = FindPassInfo(pass);
  if (info == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("Entity has no info about pass %s", pass);
    return;
  }
  // The camera comes from the bin, so a null bin is treated like a bin without a camera.
  Camera3D* camera = bin != nullptr ? bin->camera() : nullptr;
  if (camera == nullptr) {
    // Without a camera there are no matrices to draw with.
    KRV_REPORT_ERROR_INTERNAL("Entity drawn without a camera in pass %s", pass);
    return;
  }
  // Matrices are refreshed before the shader copy below, which uploads info->mvp_matrix.
  RefreshMatrices(info, *camera);
  renderer->ApplyEntityStates(info->states, this, bin);
  if (EntityState* shader = info->states[kEntityStateShader].get()) {
    shader->CopyDataToGL(this, camera, info->mvp_matrix, pass);
  }
  if (!info->vertex_data) {
    KRV_REPORT_ERROR_INTERNAL("Entity has no vertex data for pass %s", pass);
    return;
  }
  info->vertex_data->PreDraw(renderer, bin);
  info->vertex_data->Draw(renderer);
  info->vertex_data->PostDraw(renderer);
}

void Entity::RefreshMatrices(PassInfo* info, const Camera3D& camera) const {
  // Recomputation happens only after SetTransform marked the pass stale, or when the camera's
  // view-projection version differs from the one cached.
  if (!info->matrices_stale && info->camera_vp_version == camera.vp_version()) return;
  info->mvp_matrix = camera.ComputeMVP(transform_);
  info->mv_matrix = camera.ComputeMV(transform_);
  info->camera_vp_version = camera.vp_version();
  info->matrices_stale = false;
}

std::string Entity::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

void Entity::SetTransform(const math::Matrix4f& transform) {
  transform_ = transform;
  // Every existing pass is marked stale, so each recomputes its matrices on its next draw.
  for (auto& [pass, info] : pass_infos_) info->matrices_stale = true;
}

bool Entity::SetVertexData(const base::reffed_ptr<VertexData>& vertex_data, PassID pass) {
  // Creates the pass entry if it is missing. Uses are moved only while the entity is in use.
  return HandOverUse(FindOrCreatePassInfo(pass)->vertex_data, vertex_data, use_count() > 0);
}

bool Entity::SetState(const base::reffed_ptr<EntityState>& state, PassID pass) {
  // The slot is chosen by the state's own type, so a null state cannot be set. Emptying a slot
  // goes through ClearState.
  if (!state || state->type() < 0 || state->type() >= kNumEntityStates) {
    KRV_REPORT_ERROR_INTERNAL("Entity cannot hold a missing or unknown state in pass %s", pass);
    return false;
  }
  return HandOverUse(FindOrCreatePassInfo(pass)->states[state->type()], state, use_count() > 0);
}

void Entity::ClearState(int32_t slot, PassID pass) {
  if (slot < 0 || slot >= kNumEntityStates) return;
  // A valid slot creates the pass entry even when the pass had none, and its state use is given
  // back if the entity is in use.
  HandOverUse(FindOrCreatePassInfo(pass)->states[slot], base::reffed_ptr<EntityState>(),
              use_count() > 0);
}

base::reffed_ptr<EntityState> Entity::State(int32_t slot, PassID pass) const {
  const PassInfo* info = FindPassInfo(pass);
  if (info == nullptr || slot < 0 || slot >= kNumEntityStates) return nullptr;
  return info->states[slot];
}

base::reffed_ptr<VertexData> Entity::GetVertexData(PassID pass) const {
  const PassInfo* info = FindPassInfo(pass);
  return info != nullptr ? info->vertex_data : nullptr;
}

void Entity::SetVisibility(PassID pass, bool visible) {
  // An unknown pass is ignored, so visibility can be set only after vertex data or a state has
  // created the pass.
  if (PassInfo* info = FindPassInfo(pass)) info->visible = visible;
}

bool Entity::IsVisible(PassID pass) const {
  const PassInfo* info = FindPassInfo(pass);
  return info != nullptr && info->visible;
}

math::Matrix4f Entity::MVPMatrix(PassID pass) const {
  const PassInfo* info = FindPassInfo(pass);
  // An unknown pass yields the identity matrix.
  return info != nullptr ? info->mvp_matrix : math::Matrix4f::Identity();
}

math::Matrix4f Entity::MVMatrix(PassID pass) const {
  const PassInfo* info = FindPassInfo(pass);
  return info != nullptr ? info->mv_matrix : math::Matrix4f::Identity();
}

uint32_t Entity::CameraVPVersion(PassID pass) const {
  const PassInfo* info = FindPassInfo(pass);
  return info != nullptr ? info->camera_vp_version : 0;
}

Entity::PassInfo* Entity::FindPassInfo(PassID pass) const {
  auto it = pass_infos_.find(pass);
  return it != pass_infos_.end() ? it->second.get() : nullptr;
}

Entity::PassInfo* Entity::FindOrCreatePassInfo(PassID pass) {
  // Entries are heap-allocated, so PassInfo pointers stay valid while other passes are added.
  // pass_list_ grows only on the first creation of a pass.
  auto [it, inserted] = pass_infos_.try_emplace(pass);
  if (inserted) {
    it->second = std::make_unique<PassInfo>();
    pass_list_.push_back(pass);
  }
  return it->second.get();
}

}  // namespace renderer
}  // namespace krvcore
