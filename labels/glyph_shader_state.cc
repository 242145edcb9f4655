/*
 * Provides the GL program for glyph quads. The vertex shader transforms positions by the MVP
 * matrix and passes the colour and atlas coordinates through unchanged. The fragment shader takes
 * its alpha from the vertex alpha, the opacity uniform and the atlas alpha together. The state
 * instantiates this program, and on each draw it writes the opacity uniform after the base state
 * has copied its own data.
 */
#include "labels/glyph_shader_state.h"

#include "platform/gl/gles.h"

namespace krvcore {
namespace vector {

namespace {

constexpr char kVertex[] =
    "uniform mat4 uMVPMatrix;\nattribute vec4 aPosition;\nattribute lowp vec4 aColor;\n"
    "attribute mediump vec2 aTextureCoord;\nvarying lowp vec4 vColor;\n"
    "varying mediump vec2 vTextureCoord;\nvoid main() {\n gl_Position = uMVPMatrix * aPosition;\n"
    " vColor = aColor;\n vTextureCoord = aTextureCoord;\n}\n";
// The output alpha is vColor.a times uOpacity times the atlas alpha: at opacity 0.5 with full
// coverage, a pixel gets half its vertex alpha, while its rgb comes from the vertex alone.
constexpr char kFragment[] =
    "varying lowp vec4 vColor;\nvarying mediump vec2 vTextureCoord;\nuniform sampler2D sTexture0;\n"
    "uniform lowp float uOpacity;\n"
    "void main() {\n gl_FragColor = vec4(vColor.rgb, vColor.a * uOpacity * texture2D(sTexture0, "
    "vTextureCoord).a);\n}\n";

class GLGlyphTextureShaderProgram : public renderer::ShaderProgram {
 public:
  GLGlyphTextureShaderProgram()
      : ShaderProgram("GLGlyphTextureShaderProgram", kVertex, kFragment) {}
  void BindUniforms(uint32_t program) override {
    ShaderProgram::BindUniforms(program);
    // The sampler is fixed to texture unit 0. The opacity location stays -1 until the program is
    // bound.
    glUniform1i(GetUniformLocation(program, "sTexture0"), 0);
    opacity_location_ = GetUniformLocation(program, "uOpacity");
  }
  void SetOpacity(float opacity) { glUniform1f(opacity_location_, opacity); }

 private:
  int32_t opacity_location_ = -1;
};

}  // namespace

void GLGlyphTextureShaderState::CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                                             const math::Matrix4f& mvp, renderer::PassID pass) {
  ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  // The static_cast relies on program() being the instance that InstantiateProgram created.
  if (auto* glyphs = static_cast<GLGlyphTextureShaderProgram*>(program())) {
    glyphs->SetOpacity(opacity_);
  }
}

base::reffed_ptr<renderer::ShaderProgram> GLGlyphTextureShaderState::InstantiateProgram() {
  return base::MakeReffed<GLGlyphTextureShaderProgram>();
}

}  // namespace vector
}  // namespace krvcore
