/*
 * Splits a multi-pass bin into one SortedRenderBin per tile zoom, kept in an ordered map so that
 * Draw visits levels in ascending zoom. AddEntity creates a level on first use and hands it the
 * bin's current camera. SetCamera fills only levels that still have no camera, and RemoveEntity
 * deletes a level once it is empty. Draw brackets all levels with the tile bin's own camera and
 * does nothing without one.
 */
#include "vector/vector_tile_render_bin.h"

#include <utility>

#include "base/class_name.h"
#include "renderer/camera_3d.h"
#include "vector/vector_map_entity.h"

namespace krvcore {
namespace vector {

namespace {

// Every entity given to the bin must be a KRVVectorMapEntity, since this cast does not check the
// type.
int32_t ZOf(const base::reffed_ptr<renderer::BaseEntity>& entity) {
  return static_cast<const KRVVectorMapEntity*>(entity.get())->z_ordering().zoom;
}

}  // namespace

KRVVectorTileRenderBin::KRVVectorTileRenderBin(std::vector<renderer::PassID> passes)
    : RenderBin(std::move(passes)) {}

KRVVectorTileRenderBin::~KRVVectorTileRenderBin() = default;

void KRVVectorTileRenderBin::SetCamera(const base::reffed_ptr<renderer::Camera3D>& camera) {
  RenderBin::SetCamera(camera);
  for (auto& [z, level] : levels_) {
    if (level->camera() == nullptr) level->SetCamera(camera);
  }
}

void KRVVectorTileRenderBin::Draw(renderer::EntityRenderer* renderer) {
  renderer::Camera3D* bin_camera = camera();
  if (bin_camera == nullptr) return;
  bin_camera->PreDraw(renderer, this);
  for (auto& [z, level] : levels_) level->Draw(renderer, false);
  bin_camera->PostDraw(renderer, this);
}

void KRVVectorTileRenderBin::AddEntity(const base::reffed_ptr<renderer::BaseEntity>& entity) {
  if (!entity) return;
  const int32_t z = ZOf(entity);
  // Zooms outside 1 to 22 are dropped without creating a level.
  if (z < kMinZ || z > kMaxZ) return;
  std::unique_ptr<renderer::SortedRenderBin>& level = levels_[z];
  if (!level) {
    level = std::make_unique<renderer::SortedRenderBin>(pass_ids(), &KRVVectorMapEntity::Compare);
    if (camera() != nullptr) {
      // The bin's raw camera pointer is wrapped in a new reffed_ptr for the level.
      level->SetCamera(base::reffed_ptr<renderer::Camera3D>(camera(), base::kTakeNewRef));
    }
  }
  level->AddEntity(entity);
}

void KRVVectorTileRenderBin::RemoveEntity(const base::reffed_ptr<renderer::BaseEntity>& entity) {
  if (!entity) return;
  auto it = levels_.find(ZOf(entity));
  if (it == levels_.end()) return;
  it->second->RemoveEntity(entity);
  // An empty level is erased, so LevelBin reports null and Draw skips that zoom.
  if (it->second->entity_count() == 0) levels_.erase(it);
}

std::string KRVVectorTileRenderBin::StringValue() const {
  return "<" + KRV_SHORT_CLASS_NAME() + " : " + pass_id_array_string() + ">";
}

renderer::SortedRenderBin* KRVVectorTileRenderBin::LevelBin(int32_t z) const {
  auto it = levels_.find(z);
  return it != levels_.end() ? it->second.get() : nullptr;
}

}  // namespace vector
}  // namespace krvcore
