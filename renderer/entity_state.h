#pragma once

#include <cstdint>
#include <string>

#include "model/matrix4f.h"
#include "renderer/render_pass.h"
#include "renderer/resource.h"

namespace krvcore {
namespace renderer {

class Camera3D;
class Entity;
class EntityRenderer;

// The slots of an entity pass; a state's type is also the slot it occupies.
enum EntityStateType : int32_t {
  kEntityStateTexture0 = 0,
  kEntityStateTexture1 = 1,
  kEntityStateTexture2 = 2,
  kEntityStateShader = 3,
  kEntityStateStencil = 4,
  kEntityStatePolygon = 5,
  kEntityStateBlend = 6,
  kEntityStateLine = 7,
  kEntityStateDepth = 8,
  kEntityStateColorMask = 9,
  kEntityStateScissor = 10,
  kEntityStateDepthMask = 11,
};
inline constexpr int kNumEntityStates = 12;

// One piece of GL state an entity applies for a pass. The renderer calls PreDraw and PostDraw
// only when the state of a slot changes between consecutive entities.
class EntityState : public Resource {
 public:
  explicit EntityState(int32_t type) : type_(type) {}

  int32_t type() const { return type_; }

  // The state becomes current in its slot; previous is the state it replaces, or null.
  virtual void PreDraw(EntityRenderer* renderer, EntityState* previous) = 0;
  // The state stops being current; next is the state that replaces it, or null.
  virtual void PostDraw(EntityRenderer* renderer, EntityState* next) = 0;
  virtual std::string StringValue() const;

  // Hands an entity's matrices to the program bound by PreDraw. Only shader states (slot 3) have
  // uniforms to upload, so every other state keeps this empty default.
  virtual void CopyDataToGL(Entity* entity, Camera3D* camera, const math::Matrix4f& mvp,
                            PassID pass);

  // Whether making this state current sets the same GL state as making `other` current, so
  // that sprites holding either may be drawn in one call. The same object, unless a kind of
  // state knows better.
  virtual bool DrawsLike(const EntityState& other) const { return this == &other; }
  // Whether a shader state's program may draw sprite quads whose corners are already in clip
  // space, given an identity MVP matrix; its other uniforms stay those of the state.
  virtual bool DrawsSpriteBatches() const { return false; }

  // "Texture0" … "DepthMask"; "UnknownEntityState" outside the twelve slots.
  static const char* DisplayName(int32_t type);

 protected:
  ~EntityState() override = default;

 private:
  const int32_t type_;
};

}  // namespace renderer
}  // namespace krvcore
