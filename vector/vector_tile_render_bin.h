#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "renderer/render_bin.h"
#include "renderer/sorted_render_bin.h"

namespace krvcore {
namespace vector {

// Draws several passes of the map's tiles through one camera, coarse levels below fine ones:
// one sorted bin per tile zoom (1 to 22), each ordered by KRVVectorMapEntity::Compare, drawn in
// ascending zoom with the passes inside each level. Holds map entities only.
class KRVVectorTileRenderBin : public renderer::RenderBin {
 public:
  static constexpr int32_t kMinZ = 1;
  static constexpr int32_t kMaxZ = 22;

  explicit KRVVectorTileRenderBin(std::vector<renderer::PassID> passes);
  ~KRVVectorTileRenderBin() override;

  // A level without a camera takes this one; levels bound earlier keep theirs. Drawing always
  // brackets with the tile bin's own camera.
  void SetCamera(const base::reffed_ptr<renderer::Camera3D>& camera) override;
  void Draw(renderer::EntityRenderer* renderer) override;
  // An entity whose zoom lies outside 1 to 22 is not added (and so never drawn).
  void AddEntity(const base::reffed_ptr<renderer::BaseEntity>& entity) override;
  // Removing the last entity of a level deletes that level's bin.
  void RemoveEntity(const base::reffed_ptr<renderer::BaseEntity>& entity) override;
  std::string StringValue() const override;

  // The level bin of a zoom, or null while that level holds nothing.
  renderer::SortedRenderBin* LevelBin(int32_t z) const;
  size_t level_count() const { return levels_.size(); }

 private:
  std::map<int32_t, std::unique_ptr<renderer::SortedRenderBin>> levels_;
};

}  // namespace vector
}  // namespace krvcore
