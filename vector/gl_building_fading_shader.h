/*
 * Declares the fading-building vertex shader sources and the program and state classes that use
 * them. Each state creates its program in InstantiateProgram under the name its ProgramName
 * returns. From CopyDataToGL it pushes the map camera's fade depths into that program, and for the
 * alpha pair also the state's alpha.
 */
#pragma once

#include <cstdint>
#include <string>

#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// Buildings that fade out between two depths of the map camera, optionally under a global alpha.
struct GLBuildingFadingShader {
  static const char k_vsh[];
};
struct GLBuildingFadingShaderWithAlpha {
  static const char k_vsh[];
};

// Holds the fade-depth uniforms shared by both programs; subclasses supply only their vertex
// source.
class GLBaseFadingShaderProgram : public renderer::ShaderProgram {
 public:
  GLBaseFadingShaderProgram(const std::string& name, const char* vertex_source);
  void BindUniforms(uint32_t program) override;
  void SetFadeDepths(float start, float end);

 protected:
  // The destructor is protected, so instances end only through their reference count.
  ~GLBaseFadingShaderProgram() override = default;

 private:
  // These hold the last values sent; BindUniforms resends them after looking up the locations.
  float fade_start_ = 0;
  float fade_end_ = 0;
  // These stay false until the first SetFadeDepths, which forces that first send.
  bool fade_start_set_ = false;
  bool fade_end_set_ = false;
  // These are -1 until BindUniforms; a glUniform1f call on -1 is ignored by GL.
  int32_t fade_start_location_ = -1;
  int32_t fade_end_location_ = -1;
};

class GLBuildingFadingShaderProgram : public GLBaseFadingShaderProgram {
 public:
  GLBuildingFadingShaderProgram();

 protected:
  ~GLBuildingFadingShaderProgram() override = default;
};

class GLBuildingFadingAlphaShaderProgram : public GLBaseFadingShaderProgram {
 public:
  GLBuildingFadingAlphaShaderProgram();
  void BindUniforms(uint32_t program) override;
  void SetAlpha(float alpha);

 protected:
  ~GLBuildingFadingAlphaShaderProgram() override = default;

 private:
  // This holds the alpha last sent; alpha_set_ forces the first SetAlpha to send.
  float alpha_ = 0;
  bool alpha_set_ = false;
  int32_t alpha_location_ = -1;
};

// Pairs with GLBuildingFadingShaderProgram through ProgramName.
class GLBuildingFadingShaderState : public renderer::ShaderState {
 public:
  void CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                    const math::Matrix4f& mvp, renderer::PassID pass) override;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "GLBuildingFadingShaderProgram"; }

 protected:
  ~GLBuildingFadingShaderState() override = default;
};

// It derives from AlphaShaderState, so CopyDataToGL reads alpha() from there.
class GLBuildingFadingAlphaShaderState : public renderer::AlphaShaderState {
 public:
  void CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                    const math::Matrix4f& mvp, renderer::PassID pass) override;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "GLBuildingFadingAlphaShaderProgram"; }

 protected:
  ~GLBuildingFadingAlphaShaderState() override = default;
};

}  // namespace vector
}  // namespace krvcore
