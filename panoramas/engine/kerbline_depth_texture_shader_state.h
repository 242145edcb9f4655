#pragma once

#include <string>

#include "base/reffed_ptr.h"
#include "model/vector3f.h"
#include "renderer/shader_state.h"

namespace krvcore::kerbline {

// The shader state all tiles of one panorama share: its opacity and its translation (the offset
// of the whole panorama during a move to the next one).
class KerblineDepthTextureShaderState : public krvcore::renderer::ShaderState {
 public:
  KerblineDepthTextureShaderState() = default;

  void CopyDataToGL(krvcore::renderer::Entity* entity, krvcore::renderer::Camera3D* camera,
                    const math::Matrix4f& mvp, krvcore::renderer::PassID pass) override;
  base::reffed_ptr<krvcore::renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "KerblineDepthTextureShaderProgram"; }

  float opacity() const { return opacity_; }
  void setOpacity(float opacity) { opacity_ = opacity; }
  math::Vector3f translation() const { return translation_; }
  void setTranslation(math::Vector3f translation) { translation_ = translation; }

 protected:
  ~KerblineDepthTextureShaderState() override = default;

 private:
  float opacity_ = 1.0f;
  math::Vector3f translation_;
};

}  // namespace krvcore::kerbline
