/*
 * Declares the shader sources, and for the plain and alpha variants a program that links them and
 * a state that instantiates that program.
 */
#pragma once

#include <cstdint>
#include <string>

#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// Vertex-colour drawing of 2-D positions, plain and with one alpha for every vertex.
struct GLBasicShader {
  static const char k_vsh[];
  static const char k_fsh[];
};
struct GLAlphaShader {
  static const char k_vsh[];
};

class GLBasicShaderProgram : public renderer::ShaderProgram {
 public:
  GLBasicShaderProgram();

 protected:
  ~GLBasicShaderProgram() override = default;
};

class GLBasicShaderState : public renderer::ShaderState {
 public:
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "GLBasicShaderState"; }

 protected:
  ~GLBasicShaderState() override = default;
};

class GLAlphaShaderProgram : public renderer::ShaderProgram {
 public:
  GLAlphaShaderProgram();
  void BindUniforms(uint32_t program) override;
  void SetAlpha(float alpha);

 protected:
  ~GLAlphaShaderProgram() override = default;

 private:
  // The link sends this value, so a first draw at 0.5 sends nothing.
  float alpha_ = 0.5f;
  // Set by BindUniforms and -1 until then, a location whose uniform calls GL ignores.
  int32_t alpha_location_ = -1;
};

// Built on AlphaShaderState, whose alpha() CopyDataToGL passes to the program on each draw.
class GLAlphaShaderState : public renderer::AlphaShaderState {
 public:
  void CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                    const math::Matrix4f& mvp, renderer::PassID pass) override;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "GLAlphaShaderState"; }

 protected:
  ~GLAlphaShaderState() override = default;
};

}  // namespace vector
}  // namespace krvcore
