#pragma once

#include <string>

#include "base/reffed_ptr.h"
#include "renderer/entity_state.h"
#include "renderer/shader_program.h"

namespace krvcore {
namespace renderer {

// The entity state of the shader slot: which program draws an entity and which uniform values
// it needs. Many states share one program, found by name in the current context's cache.
class ShaderState : public EntityState {
 public:
  ShaderState() : EntityState(kEntityStateShader) {}

  // Resolves the program on the context current at first use and takes one use of it.
  bool WillStartUsingResource() override;
  void DidStopUsingResource() override;

  void PreDraw(EntityRenderer* renderer, EntityState* previous) override;
  void PostDraw(EntityRenderer* renderer, EntityState* next) override;
  std::string StringValue() const override;

  // Sends the MVP matrix; subclasses call the base first, then send their own uniforms.
  void CopyDataToGL(Entity* entity, Camera3D* camera, const math::Matrix4f& mvp,
                    PassID pass) override;

  // A new program of this state's kind, and the name it is cached under.
  virtual base::reffed_ptr<ShaderProgram> InstantiateProgram() = 0;
  virtual std::string ProgramName() const = 0;

  ShaderProgram* program() const { return program_.get(); }

 protected:
  ~ShaderState() override = default;

 private:
  base::reffed_ptr<ShaderProgram> program_;
};

// A shader state whose colours fade with an alpha that fade behaviours set.
class AlphaShaderState : public ShaderState {
 public:
  float alpha() const { return alpha_; }
  void set_alpha(float alpha) { alpha_ = alpha; }

 protected:
  ~AlphaShaderState() override = default;

 private:
  float alpha_ = 1.0f;
};

}  // namespace renderer
}  // namespace krvcore
