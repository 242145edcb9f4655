#pragma once

#include <cstdint>
#include <memory>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "renderer/behavior.h"
#include "renderer/entity_renderer.h"
#include "renderer/entity_state.h"
#include "vector/camera.h"

class KRVGLTileResources;

namespace krvcore {
namespace vector {

// The base of every drawing group of a vector tile: the tile moves its groups into and out of
// the renderer, transforms them, gives them stencil states and fades them through this.
class GLFeatureGroup : public base::ReferenceCounted {
 public:
  enum FadeState : int32_t { kFadeNone = 0, kFadeIn = 1, kFadeOut = 2 };

  explicit GLFeatureGroup(std::shared_ptr<KRVGLTileResources> tile_resources)
      : tile_resources_(std::move(tile_resources)) {}

  virtual void SetTransform(const math::Matrix4f& transform,
                            const base::reffed_ptr<Camera>& camera) = 0;
  virtual void AddEntitiesToRenderer(renderer::EntityRenderer* renderer,
                                     renderer::Behavior* behavior, bool animate) = 0;
  virtual void RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                          renderer::Behavior* behavior) = 0;
  virtual void SetEntityState(const base::reffed_ptr<renderer::EntityState>& /*state*/) {}
  virtual void ClearEntityState(int32_t /*slot*/) {}
  virtual void SetFadeState(FadeState /*state*/) {}

  const std::shared_ptr<KRVGLTileResources>& tile_resources() const { return tile_resources_; }

 protected:
  ~GLFeatureGroup() override = default;

 private:
  std::shared_ptr<KRVGLTileResources> tile_resources_;
};

// A drawing group whose entities are drawn with a shader the group chooses (water).
class GLShaderGroup : public GLFeatureGroup {
 public:
  using GLFeatureGroup::GLFeatureGroup;
  virtual int32_t ShaderType() const = 0;

 protected:
  ~GLShaderGroup() override = default;
};

}  // namespace vector
}  // namespace krvcore
