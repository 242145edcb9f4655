/*
 * Declares the built-in shader states. Each pairs a cache name from ProgramName with a program
 * made by InstantiateProgram, and sends its own uniforms in CopyDataToGL after the base class has
 * sent its share. States with equal names share one cached program, so the adjustable texture
 * state puts its premultiplied flag into the name to keep its two program variants apart.
 * DrawsLike lets texture states be batched when their uniforms match.
 */
#pragma once

#include <string>

#include "model/vector4f.h"
#include "renderer/builtin_shader_programs.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace renderer {

class ColoredShaderState : public ShaderState {
 public:
  // alpha_factor scales only the colour's w when it is sent: 1 sends the colour unchanged, and 0.5
  // on a w of 1 sends a w of 0.5.
  explicit ColoredShaderState(math::Vector4f color = {}, float alpha_factor = 1.0f)
      : color_(color), alpha_factor_(alpha_factor) {}

  void CopyDataToGL(Entity* entity, Camera3D* camera, const math::Matrix4f& mvp,
                    PassID pass) override;
  base::reffed_ptr<ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "ColoredShaderProgram"; }

  math::Vector4f color() const { return color_; }
  void set_color(math::Vector4f color) { color_ = color; }
  float alpha_factor() const { return alpha_factor_; }
  void set_alpha_factor(float factor) { alpha_factor_ = factor; }

 private:
  math::Vector4f color_;
  float alpha_factor_;
};

class DefaultShaderState : public ShaderState {
 public:
  base::reffed_ptr<ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "DefaultShaderProgram"; }
};

class DefaultAlphaShaderState : public AlphaShaderState {
 public:
  void CopyDataToGL(Entity* entity, Camera3D* camera, const math::Matrix4f& mvp,
                    PassID pass) override;
  base::reffed_ptr<ShaderProgram> InstantiateProgram() override;
  // The name is AlphaShaderProgram, not the class name, so every state of this class shares the
  // one program cached under it.
  std::string ProgramName() const override { return "AlphaShaderProgram"; }
};

class TextureShaderState final : public ShaderState {
 public:
  // Its only uniform is the MVP matrix: any two draw alike.
  bool DrawsLike(const EntityState& other) const override;
  // program() is null when the program failed to build, and then no sprite batches are drawn.
  bool DrawsSpriteBatches() const override { return program() != nullptr; }
  base::reffed_ptr<ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "TextureShaderProgram"; }
};

class AdjustableTextureShaderState final : public ShaderState {
 public:
  // The flag is fixed at construction because it picks both the program variant and its cache
  // name.
  explicit AdjustableTextureShaderState(bool premultiplied) : premultiplied_(premultiplied) {}

  void CopyDataToGL(Entity* entity, Camera3D* camera, const math::Matrix4f& mvp,
                    PassID pass) override;
  // Alike with the same tint and alpha; the texture matrix comes with the texture state.
  bool DrawsLike(const EntityState& other) const override;
  bool DrawsSpriteBatches() const override { return program() != nullptr; }
  base::reffed_ptr<ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override {
    // For example, true gives AdjustableTextureShaderProgramPremultiplied and false gives the
    // plain name, so each variant has its own cache entry.
    return premultiplied_ ? "AdjustableTextureShaderProgramPremultiplied"
                          : "AdjustableTextureShaderProgram";
  }

  float alpha() const { return alpha_; }
  void set_alpha(float alpha) { alpha_ = alpha; }
  math::Vector4f tint() const { return tint_; }
  void set_tint(math::Vector4f tint) { tint_ = tint; }
  bool premultiplied() const { return premultiplied_; }

 private:
  // DrawsLike compares these defaults, so two fresh states with the same flag draw alike.
  float alpha_ = 1.0f;
  math::Vector4f tint_{1, 1, 1, 1};
  const bool premultiplied_;
};

}  // namespace renderer
}  // namespace krvcore
