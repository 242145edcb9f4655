/*
 * Builds the GLSL programs that draw extruded strokes and keeps their per-draw uniforms. The
 * vertex shaders place each vertex at its tile origin plus its extrusion vector. That vector is
 * scaled by the pixel size and by a width mixed between two packed styles. The dashed variant also
 * passes a stipple coordinate and multiplies in a stipple texture. Without LOD bias, the marked
 * bias text in the fragment source becomes comments. KRVStrokeShaderState creates the program
 * matching its name and sends zoom weights, LOD bias and pixel size on each draw; the setters skip
 * unchanged values.
 */
#include "vector/stroke_shader.h"

#include <algorithm>
#include <cmath>

#include "platform/gl/gles.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace {

// The markers are GLSL comments themselves, so a source that keeps them compiles with the bias.
constexpr char kLodBiasStart[] = "/*LOD_BIAS_START*/";
constexpr char kLodBiasEnd[] = "/*LOD_BIAS_END*/";

}  // namespace

// k = 1 / 16384 turns the 14-bit fixed point of the vertices back into tile widths and unit
// vectors; e = 1 / 8 turns eighths of a point into points. The plain and dashed sources share
// these pieces.
#define KRV_STROKE_VERTEX_HEAD                                 \
  "precision mediump float;\n"                                 \
  "uniform highp mat4 uMVPMatrix;\n"                           \
  "attribute vec2 aVector;\n"                                  \
  "attribute vec2 aOrigin;\n"                                  \
  "attribute vec2 aTextureCoord0;\n"                           \
  "attribute vec4 aColorStart;\n"                              \
  "attribute vec4 aColorEnd;\n"                                \
  "attribute vec2 aPackedStyles;\n"                            \
  "uniform float uZoomWeight;\n"                               \
  "uniform float uRoadColorWeight;\n"                          \
  "uniform float uPixelSize;\n"                                \
  "varying lowp vec2 vTombstoneTexCoord;\n"                    \
  "varying lowp vec4 vColor;\n"                                \
  "const float kFixedPointConversionFactor = 0.0000610351562;\n" \
  "const float kOneEighthsDPConversionFactor = 0.125;\n"

// vColor moves from the start colour to the end colour as uRoadColorWeight goes from 0 to 1.
#define KRV_STROKE_VERTEX_COMMON                                                        \
  "  vTombstoneTexCoord = aTextureCoord0 * kFixedPointConversionFactor;\n"              \
  "  vColor = mix(aColorStart, aColorEnd, uRoadColorWeight);\n"

// Origin and extrusion are both in tile widths before the matrix: an aVector of 16384 at pixel
// size p and roadScale w moves the vertex p · w tile widths.
#define KRV_STROKE_VERTEX_POSITION                                                         \
  "  highp vec2 extrusion = aVector * kFixedPointConversionFactor * uPixelSize * roadScale;\n" \
  "  gl_Position = uMVPMatrix *\n"                                                         \
  "      vec4(aOrigin * kFixedPointConversionFactor + extrusion, 0.0, 1.0);\n"

#define KRV_STROKE_FRAGMENT_HEAD                                          \
  "precision mediump float;\n"                                            \
  "uniform sampler2D sTexture0;\n"                                        \
  "/*LOD_BIAS_START*/uniform mediump float uAlphaLodBias;/*LOD_BIAS_END*/\n" \
  "varying lowp vec2 vTombstoneTexCoord;\n"                               \
  "varying lowp vec4 vColor;\n"

// The string stays open into the fragment statement; with the markers stripped the bias argument
// becomes a comment.
#define KRV_STROKE_ROAD_ALPHA                                 \
  "  lowp vec4 a = texture2D(sTexture0, vTombstoneTexCoord"   \
  "/*LOD_BIAS_START*/, uAlphaLodBias/*LOD_BIAS_END*/);\n"

// roadScale mixes the two packed widths by uZoomWeight. That weight can exceed 1, and then the mix
// extrapolates past the second width.
const char StrokeShader::k_vsh[] =
    KRV_STROKE_VERTEX_HEAD
    "void main() {\n"
    KRV_STROKE_VERTEX_COMMON
    "  highp float roadScale = mix(aPackedStyles.x, aPackedStyles.y, uZoomWeight) *\n"
    "      kOneEighthsDPConversionFactor;\n"
    KRV_STROKE_VERTEX_POSITION
    "}\n";

// Road alpha from the texture scales the vertex colour's alpha.
const char StrokeShader::k_fsh[] =
    KRV_STROKE_FRAGMENT_HEAD
    "void main() {\n"
    KRV_STROKE_ROAD_ALPHA
    "  gl_FragColor = vec4(vColor.rgb, vColor.a * a.a);\n"
    "}\n";

// The stipple s coordinate runs only where the packed start width is zero or negative, which
// marks a dashed stroke.
const char DashedStrokeShader::k_vsh[] =
    KRV_STROKE_VERTEX_HEAD
    "attribute float aTextureCoord1;\n"
    "attribute float aTextureCoord2;\n"
    "uniform mediump float uStippleZoomScale;\n"
    "varying mediump vec2 vStippleTexCoord;\n"
    "void main() {\n"
    KRV_STROKE_VERTEX_COMMON
    "  mediump float roadScale = mix(abs(aPackedStyles.x), aPackedStyles.y, uZoomWeight) *\n"
    "      kOneEighthsDPConversionFactor;\n"
    "  vStippleTexCoord = vec2(step(aPackedStyles.x, 0.0) * aTextureCoord1 * uStippleZoomScale,\n"
    "                          aTextureCoord2);\n"
    KRV_STROKE_VERTEX_POSITION
    "}\n";

// The stipple alpha multiplies the road alpha, so gaps in the pattern cut the stroke out.
const char DashedStrokeShader::k_fsh[] =
    KRV_STROKE_FRAGMENT_HEAD
    "uniform sampler2D sStippleTexture;\n"
    "varying mediump vec2 vStippleTexCoord;\n"
    "void main() {\n"
    KRV_STROKE_ROAD_ALPHA
    "  lowp vec4 p = texture2D(sStippleTexture, vStippleTexCoord);\n"
    "  gl_FragColor = vec4(vColor.rgb, vColor.a * a.a * p.a);\n"
    "}\n";

#undef KRV_STROKE_VERTEX_HEAD
#undef KRV_STROKE_VERTEX_COMMON
#undef KRV_STROKE_VERTEX_POSITION
#undef KRV_STROKE_FRAGMENT_HEAD
#undef KRV_STROKE_ROAD_ALPHA

// An empty pattern returns the text unchanged. The search resumes after the inserted replacement,
// so a replacement containing the pattern is not rescanned.
std::string ReplaceAll(std::string text, const std::string& pattern,
                       const std::string& replacement) {
  if (pattern.empty()) return text;
  size_t at = text.find(pattern);
  while (at != std::string::npos) {
    text.replace(at, pattern.size(), replacement);
    at = text.find(pattern, at + replacement.size());
  }
  return text;
}

std::string StripLodBias(const std::string& fragment_source) {
  return ReplaceAll(ReplaceAll(fragment_source, kLodBiasStart, "/*"), kLodBiasEnd, "*/");
}

KRVStrokeShaderProgram::KRVStrokeShaderProgram(const std::string& name, bool lod_bias)
    : KRVStrokeShaderProgram(name, lod_bias, StrokeShader::k_vsh, StrokeShader::k_fsh) {}

KRVStrokeShaderProgram::KRVStrokeShaderProgram(const std::string& name, bool lod_bias,
                                               std::string vertex_source,
                                               std::string fragment_source)
    : renderer::ShaderProgram(name), alpha_lod_bias_(0), lod_bias_(lod_bias) {
  // Sources are set once at construction, so lod_bias fixes the program's variant for its life.
  SetShaderSources(std::move(vertex_source),
                   lod_bias ? std::move(fragment_source) : StripLodBias(fragment_source));
}

// glBindAttribLocation takes effect at the next link, so these names are pinned to the shared
// attribute constants before linking.
void KRVStrokeShaderProgram::BindAttributes(uint32_t program) {
  renderer::ShaderProgram::BindAttributes(program);
  glBindAttribLocation(program, kVectorAttribute, "aVector");
  glBindAttribLocation(program, kOriginAttribute, "aOrigin");
  glBindAttribLocation(program, kTextureCoord0Attribute, "aTextureCoord0");
  glBindAttribLocation(program, kColorStartAttribute, "aColorStart");
  glBindAttribLocation(program, kColorEndAttribute, "aColorEnd");
  glBindAttribLocation(program, kPackedStylesAttribute, "aPackedStyles");
}

// Looks up each uniform and re-sends the cached value, so a freshly linked program starts with
// what the setters last stored. The bias uniform exists only when the source kept it.
void KRVStrokeShaderProgram::BindUniforms(uint32_t program) {
  renderer::ShaderProgram::BindUniforms(program);
  texture0_location_ = GetUniformLocation(program, "sTexture0");
  glUniform1i(texture0_location_, 0);
  if (lod_bias_) {
    alpha_lod_bias_location_ = GetUniformLocation(program, "uAlphaLodBias");
    glUniform1f(alpha_lod_bias_location_, alpha_lod_bias_);
  }
  pixel_size_location_ = GetUniformLocation(program, "uPixelSize");
  glUniform1f(pixel_size_location_, pixel_size_);
  zoom_weight_location_ = GetUniformLocation(program, "uZoomWeight");
  glUniform1f(zoom_weight_location_, zoom_weight_);
  road_color_weight_location_ = GetUniformLocation(program, "uRoadColorWeight");
  glUniform1f(road_color_weight_location_, road_color_weight_);
}

// w is how far the camera zoom lies past the start of its span, with spans ending at the tile's
// last one; it is zero below the tile zoom. Tile 10 with 3 spans: camera 11.4 gives 11.4 − 11 =
// 0.4. Camera 13.5 gives 13.5 − 12 = 1.5, so zoom weight 1.5 and colour weight 1.
void KRVStrokeShaderProgram::ZoomWeights(float camera_zoom, int32_t tile_zoom,
                                         uint32_t span_count, float* zoom_weight,
                                         float* color_weight) {
  float w = 0;
  if (static_cast<float>(tile_zoom) <= camera_zoom) {
    const float last_span_start = static_cast<float>(tile_zoom + static_cast<int32_t>(span_count) - 1);
    w = camera_zoom - std::min(last_span_start, std::trunc(camera_zoom));
  }
  *zoom_weight = w;
  *color_weight = std::min(w, 1.0f);
}

void KRVStrokeShaderProgram::SetZoomLevels(float camera_zoom, int32_t tile_zoom,
                                           uint32_t span_count) {
  // Keyed on camera and tile zoom: unchanged values send nothing.
  if (camera_zoom == camera_zoom_ && tile_zoom == tile_zoom_) return;
  camera_zoom_ = camera_zoom;
  tile_zoom_ = tile_zoom;
  ZoomWeights(camera_zoom, tile_zoom, span_count, &zoom_weight_, &road_color_weight_);
  glUniform1f(zoom_weight_location_, zoom_weight_);
  glUniform1f(road_color_weight_location_, road_color_weight_);
}

void KRVStrokeShaderProgram::SetPixelSize(float pixel_size) {
  if (pixel_size == pixel_size_) return;
  pixel_size_ = pixel_size;
  glUniform1f(pixel_size_location_, pixel_size);
}

void KRVStrokeShaderProgram::SetAlphaLodBias(float bias) {
  // Programs built without the bias have no such uniform.
  if (!lod_bias_) return;
  // alpha_lod_bias_set_ lets the first call through even when bias equals the stored value.
  if (alpha_lod_bias_set_ && bias == alpha_lod_bias_) return;
  alpha_lod_bias_set_ = true;
  alpha_lod_bias_ = bias;
  glUniform1f(alpha_lod_bias_location_, bias);
}

KRVDashedStrokeShaderProgram::KRVDashedStrokeShaderProgram(const std::string& name,
                                                           bool lod_bias)
    : KRVStrokeShaderProgram(name, lod_bias, DashedStrokeShader::k_vsh,
                             DashedStrokeShader::k_fsh) {}

void KRVDashedStrokeShaderProgram::BindAttributes(uint32_t program) {
  KRVStrokeShaderProgram::BindAttributes(program);
  glBindAttribLocation(program, kTextureCoord1Attribute, "aTextureCoord1");
  glBindAttribLocation(program, kTextureCoord2Attribute, "aTextureCoord2");
}

void KRVDashedStrokeShaderProgram::BindUniforms(uint32_t program) {
  KRVStrokeShaderProgram::BindUniforms(program);
  stipple_texture_location_ = GetUniformLocation(program, "sStippleTexture");
  // The stipple texture is read from unit 1, beside sTexture0 on unit 0.
  glUniform1i(stipple_texture_location_, 1);
  // The stipple pattern keeps its scale on the draw path.
  stipple_zoom_scale_location_ = GetUniformLocation(program, "uStippleZoomScale");
  glUniform1f(stipple_zoom_scale_location_, 1.0f);
}

KRVStrokeShaderState::KRVStrokeShaderState(int32_t tile_zoom, uint32_t span_count,
                                           float alpha_lod_bias)
    : tile_zoom_(tile_zoom), span_count_(span_count), alpha_lod_bias_(alpha_lod_bias) {}

// The suffix separates programs with and without the bias, whose fragment sources differ.
std::string KRVStrokeShaderState::ProgramName() const {
  return BaseProgramName() +
         (alpha_lod_bias_ != 0 ? " with alpha_lod_bias" : " without alpha_lod_bias");
}

// kAdoptRef hands the new program to the reffed_ptr.
base::reffed_ptr<renderer::ShaderProgram> KRVStrokeShaderState::InstantiateProgram() {
  return base::reffed_ptr<renderer::ShaderProgram>(
      new KRVStrokeShaderProgram(ProgramName(), alpha_lod_bias_ != 0), base::kAdoptRef);
}

base::reffed_ptr<renderer::ShaderProgram> KRVDashedStrokeShaderState::InstantiateProgram() {
  return base::reffed_ptr<renderer::ShaderProgram>(
      new KRVDashedStrokeShaderProgram(ProgramName(), alpha_lod_bias() != 0), base::kAdoptRef);
}

// Vector entities are drawn by map cameras only.
float KRVStrokeShaderState::PixelSize(renderer::Camera3D* camera) const {
  auto* map_camera = static_cast<Camera*>(camera);
  // World distance per screen pixel: eye distance over the image height in pixels times the focal
  // factor, computed in double.
  const double per_pixel = static_cast<double>(map_camera->eye_distance()) /
                           (static_cast<double>(map_camera->render_height_px()) *
                            map_camera->focal_factor());
  const auto world_per_pixel = static_cast<float>(per_pixel);
  // Tile width in world units: tile zoom 14 gives 2^30 >> 14 = 65536.
  const auto tile_size = static_cast<float>((1 << 30) >> tile_zoom_);
  // Pixel size in tile widths, the unit the vertex shader works in, scaled by the render scale and
  // both factors.
  return map_camera->render_scale() * world_per_pixel * pixel_size_factor_ / tile_size *
         extra_pixel_size_factor_;
}

// The cache finds programs by name, and the name fixes the program's class.
void KRVStrokeShaderState::CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                                        const math::Matrix4f& mvp, renderer::PassID pass) {
  // Base-class data goes first, then the stroke uniforms.
  renderer::ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  auto* stroke = static_cast<KRVStrokeShaderProgram*>(program());
  // Without a program or camera only the base data is sent.
  if (stroke == nullptr || camera == nullptr) return;
  auto* map_camera = static_cast<Camera*>(camera);
  stroke->SetZoomLevels(map_camera->GetCameraPosition().zoom(), tile_zoom_, span_count_);
  stroke->SetAlphaLodBias(alpha_lod_bias_);
  stroke->SetPixelSize(PixelSize(camera));
}

}  // namespace vector
}  // namespace krvcore
