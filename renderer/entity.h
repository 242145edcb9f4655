#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "renderer/base_entity.h"
#include "renderer/entity_state.h"
#include "renderer/transformable.h"
#include "renderer/vertex_data.h"

namespace krvcore {
namespace renderer {

// The concrete entity: per pass, its vertex data, up to twelve states and the matrices cached
// for the camera that last drew it. Everything drawn on screen derives from it.
class Entity : public BaseEntity, public Transformable {
 public:
  struct PassInfo {
    std::array<base::reffed_ptr<EntityState>, kNumEntityStates> states;
    base::reffed_ptr<VertexData> vertex_data;
    math::Matrix4f mvp_matrix;
    math::Matrix4f mv_matrix;
    uint32_t camera_vp_version = 0;
    bool visible = true;
    bool matrices_stale = true;
  };

  Entity() = default;

  bool WillStartUsingResource() override;
  void DidStopUsingResource() override;
  std::vector<PassID> GetPasses() const override { return pass_list_; }
  bool ShouldDraw(PassID pass) const override;
  void Draw(EntityRenderer* renderer, RenderBin* bin, PassID pass) override;
  std::string StringValue() const override;
  Entity* AsEntity() override { return this; }
  void SetTransform(const math::Matrix4f& transform) override;
  math::Matrix4f Transform() const override { return transform_; }

  // Store a pass's geometry or a state in its slot. While the entity is in use the use moves
  // from the replaced object to the new one; a new object whose first use fails is not kept
  // (false).
  bool SetVertexData(const base::reffed_ptr<VertexData>& vertex_data, PassID pass);
  bool SetState(const base::reffed_ptr<EntityState>& state, PassID pass);
  void ClearState(int32_t slot, PassID pass);
  base::reffed_ptr<EntityState> State(int32_t slot, PassID pass) const;
  base::reffed_ptr<VertexData> GetVertexData(PassID pass) const;

  // Visibility of a pass without an info is false and cannot be set: there is nothing to draw.
  void SetVisibility(PassID pass, bool visible);
  bool IsVisible(PassID pass) const;

  math::Matrix4f MVPMatrix(PassID pass) const;
  math::Matrix4f MVMatrix(PassID pass) const;
  uint32_t CameraVPVersion(PassID pass) const;

  PassInfo* FindPassInfo(PassID pass) const;
  PassInfo* FindOrCreatePassInfo(PassID pass);
  // Brings a pass's cached matrices up to date for the camera.
  void RefreshMatrices(PassInfo* info, const Camera3D& camera) const;

 protected:
  ~Entity() override = default;

 private:
  // Keyed by pointer value: passes are identified by address, never by text.
  std::map<PassID, std::unique_ptr<PassInfo>, std::less<PassID>> pass_infos_;
  std::vector<PassID> pass_list_;
  math::Matrix4f transform_;
};

}  // namespace renderer
}  // namespace krvcore
