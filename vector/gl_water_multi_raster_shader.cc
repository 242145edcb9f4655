/*
 * Provides the GLSL sources and GL programs for quad and polygon water, and the per-draw update of
 * their uniforms. Both programs share one vertex shader. The quad fragment shader takes alpha from
 * a coverage texture and mixes two blur textures; the polygon one mixes two blurs and is opaque.
 * The program class binds sampler units at link time and caches the fill, blur and factor values,
 * so SetValues sends only changes and BindUniforms can restore them. CopyDataToGL recomputes the
 * factor from the camera zoom on every draw.
 */
#include "vector/gl_water_multi_raster_shader.h"

#include <algorithm>

#include "platform/gl/gles.h"
#include "vector/camera.h"

namespace krvcore::vector {

// Positions lie in the tile's unit square, and the texture coordinate is (x, 1 − y), so the tile's
// top edge samples texture coordinate t = 0.
const char WaterMultiRaster::k_vsh[] =
    "uniform mat4 uMVPMatrix;\n"
    "attribute mediump vec2 aPosition;\n"
    "varying mediump vec2 vTextureCoord;\n"
    "void main() {\n"
    "  gl_Position = uMVPMatrix * vec4(aPosition, 0.0, 1.0);\n"
    "  vTextureCoord = vec2(aPosition.x, 1.0 - aPosition.y);\n"
    "}\n";

// A blur_amount of 0 gives the blur colour and 1 gives the fill colour. For example, with factor
// 0.5 and blurs 0.2 and 0.6, the amount is 0.4.
const char WaterMultiRaster::k_fsh[] =
    "uniform sampler2D sTexture0;\n"
    "uniform sampler2D sTexture1;\n"
    "uniform sampler2D sTexture2;\n"
    "uniform lowp float uInterpolationFactor;\n"
    "uniform lowp vec3 uFillColor;\n"
    "uniform lowp vec3 uBlurColor;\n"
    "varying mediump vec2 vTextureCoord;\n"
    "void main() {\n"
    "  lowp float coverage = texture2D(sTexture0, vTextureCoord).r;\n"
    "  lowp float blur1 = texture2D(sTexture1, vTextureCoord).r;\n"
    "  lowp float blur2 = texture2D(sTexture2, vTextureCoord).r;\n"
    "  lowp float blur_amount = mix(blur1, blur2, uInterpolationFactor);\n"
    "  lowp vec3 mixed_color = mix(uBlurColor, uFillColor, blur_amount);\n"
    "  gl_FragColor = vec4(mixed_color, coverage);\n"
    "}\n";

const char WaterPolygonMultiRaster::k_fsh[] =
    "uniform sampler2D sTexture0;\n"
    "uniform sampler2D sTexture1;\n"
    "uniform lowp float uInterpolationFactor;\n"
    "uniform lowp vec3 uFillColor;\n"
    "uniform lowp vec3 uBlurColor;\n"
    "varying mediump vec2 vTextureCoord;\n"
    "void main() {\n"
    "  lowp float blur1 = texture2D(sTexture0, vTextureCoord).r;\n"
    "  lowp float blur2 = texture2D(sTexture1, vTextureCoord).r;\n"
    "  lowp float blur_amount = mix(blur1, blur2, uInterpolationFactor);\n"
    "  lowp vec3 mixed_color = mix(uBlurColor, uFillColor, blur_amount);\n"
    "  gl_FragColor = vec4(mixed_color, 1.0);\n"
    "}\n";

namespace {

// One class per program kind; the uniform caches start where no real value is, so the first
// draw sends all three.
class GLWaterMultiRasterProgram : public renderer::ShaderProgram {
 public:
  // samplers is how many of sTexture0 to sTexture2 the fragment source uses: 3 for the quad and 2
  // for polygons.
  GLWaterMultiRasterProgram(const std::string& name, const char* fragmentSource, int samplers)
      : renderer::ShaderProgram(name, WaterMultiRaster::k_vsh, fragmentSource),
        samplers_(samplers) {}

  // Locations are looked up again on each bind. Values sent earlier are sent again, because a
  // newly linked GL program starts with default uniform values.
  void BindUniforms(uint32_t program) override {
    renderer::ShaderProgram::BindUniforms(program);
    static const char* const kSamplers[] = {"sTexture0", "sTexture1", "sTexture2"};
    // Sampler i reads texture unit i, which is the unit CreateEntities gave to image i.
    for (int i = 0; i < samplers_; ++i) glUniform1i(GetUniformLocation(program, kSamplers[i]), i);
    factor_location_ = GetUniformLocation(program, "uInterpolationFactor");
    fill_location_ = GetUniformLocation(program, "uFillColor");
    blur_location_ = GetUniformLocation(program, "uBlurColor");
    if (values_set_) {
      glUniform1f(factor_location_, factor_);
      SendColor(fill_location_, fill_);
      SendColor(blur_location_, blur_);
    }
  }

  // Only values that differ from the cached ones are sent, then the cache takes the new values.
  void SetValues(uint32_t fill, uint32_t blur, float factor) {
    if (!values_set_ || fill != fill_) SendColor(fill_location_, fill);
    if (!values_set_ || blur != blur_) SendColor(blur_location_, blur);
    if (!values_set_ || factor != factor_) glUniform1f(factor_location_, factor);
    fill_ = fill;
    blur_ = blur;
    factor_ = factor;
    values_set_ = true;
  }

 protected:
  ~GLWaterMultiRasterProgram() override = default;

 private:
  // Alpha is dropped and each channel scales to [0, 1], e.g. 0xFF00FF00 becomes (0, 1, 0).
  static void SendColor(int32_t location, uint32_t argb) {
    glUniform3f(location, static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                static_cast<float>(argb & 0xFF) / 255.0f);
  }

  int samplers_;
  int32_t factor_location_ = -1, fill_location_ = -1, blur_location_ = -1;
  bool values_set_ = false;
  uint32_t fill_ = 0, blur_ = 0;
  float factor_ = 0;
};

}  // namespace

float WaterInterpolationFactor(float cameraZoom, int32_t tileZoom) {
  // For example, camera 15.5 over tile 14 gives 1.5 / 3 = 0.5. Any zoom below the tile gives 0,
  // and three or more levels above it give 1.
  return std::clamp((cameraZoom - static_cast<float>(tileZoom)) / 3.0f, 0.0f, 1.0f);
}

// Water is drawn by map cameras only; without one the factor stays at the tile's zoom.
void GLWaterMultiRasterShaderStateBase::CopyDataToGL(renderer::Entity* entity,
                                                     renderer::Camera3D* camera,
                                                     const math::Matrix4f& mvp,
                                                     renderer::PassID pass) {
  renderer::ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  auto* p = static_cast<GLWaterMultiRasterProgram*>(program());
  if (p == nullptr) return;
  const float zoom = camera ? static_cast<Camera*>(camera)->GetCameraPosition().zoom()
                            : static_cast<float>(tile_zoom_);
  // The factor is recomputed on every draw, so zooming shifts the gradient without rebuilding
  // entities.
  p->SetValues(fill_color_, blur_color_, WaterInterpolationFactor(zoom, tile_zoom_));
}

// Three samplers are used: coverage, wide blur and narrow blur. kAdoptRef takes over the new
// program's initial reference.
base::reffed_ptr<renderer::ShaderProgram> GLWaterMultiRasterShaderState::InstantiateProgram() {
  return base::reffed_ptr<renderer::ShaderProgram>(
      new GLWaterMultiRasterProgram(ProgramName(), WaterMultiRaster::k_fsh, 3), base::kAdoptRef);
}

base::reffed_ptr<renderer::ShaderProgram>
GLWaterPolygonMultiRasterShaderState::InstantiateProgram() {
  // Two samplers are used: wide blur and narrow blur.
  return base::reffed_ptr<renderer::ShaderProgram>(
      new GLWaterMultiRasterProgram(ProgramName(), WaterPolygonMultiRaster::k_fsh, 2),
      base::kAdoptRef);
}

}  // namespace krvcore::vector
