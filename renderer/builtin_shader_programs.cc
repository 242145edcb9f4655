/*
 * Builds the renderer's stock shader programs from inline GLSL sources and keeps their uniforms in
 * step with what the caller asks. Each program looks up its uniform locations in BindUniforms
 * after the base class has done its part. The setters cache the last value sent so repeats skip
 * the GL call, and BindUniforms either marks that cache stale or re-sends it, so a new program
 * object does not miss a value the cache says was sent.
 */
#include "renderer/builtin_shader_programs.h"

#include "platform/gl/gles.h"

namespace krvcore {
namespace renderer {

namespace {

constexpr char kColoredVertex[] =
    "uniform mat4 uMVPMatrix;\nattribute vec4 aPosition;\nvoid main() {\n gl_Position = "
    "uMVPMatrix * aPosition;\n}\n";
constexpr char kColoredFragment[] =
    "uniform lowp vec4 uColor;\nvoid main() {\n gl_FragColor = uColor;\n}\n";
// Passes each vertex's colour through a varying to the fragment stage unchanged.
constexpr char kDefaultVertex[] =
    "uniform mat4 uMVPMatrix;\nattribute vec4 aPosition;\nattribute lowp vec4 aColor;\nvarying "
    "lowp vec4 color;\nvoid main() {\n gl_Position = uMVPMatrix * aPosition;\n color = "
    "aColor;\n}\n";
constexpr char kDefaultFragment[] =
    "varying lowp vec4 color;\nvoid main() {\n gl_FragColor = color;\n}\n";
// Same as the default vertex stage but scales each vertex's alpha by uAlpha; it shares the default
// fragment stage.
constexpr char kDefaultAlphaVertex[] =
    "uniform mat4 uMVPMatrix;\nuniform lowp float uAlpha;\nattribute vec4 aPosition;\nattribute "
    "lowp vec4 aColor;\nvarying lowp vec4 color;\nvoid main() {\n gl_Position = uMVPMatrix * "
    "aPosition;\n color = vec4(aColor.rgb, aColor.a * uAlpha);\n}\n";
constexpr char kTextureVertex[] =
    "uniform mat4 uMVPMatrix;\nattribute highp vec4 aPosition;\nattribute mediump vec2 "
    "aTextureCoord;\nvarying mediump vec2 vTextureCoord;\nvoid main() {\n  gl_Position = "
    "uMVPMatrix * aPosition;\n  vTextureCoord = aTextureCoord;\n}\n";
constexpr char kTextureFragment[] =
    "varying mediump vec2 vTextureCoord;\nuniform sampler2D sTexture0;\nvoid main() {\n  "
    "gl_FragColor = texture2D(sTexture0, vTextureCoord);\n}\n";
// Treats the texture coordinate as (x, y, 1) so the 3×3 matrix can translate it as well as scale
// and rotate it.
constexpr char kAdjustableVertex[] =
    "uniform mat4 uMVPMatrix;\nuniform mat3 uTextureMatrix;\nattribute vec4 aPosition;\nattribute "
    "vec2 aTextureCoord;\nvarying vec2 vTextureCoord;\nvoid main() {\n gl_Position = uMVPMatrix "
    "* aPosition;\n vTextureCoord = (uTextureMatrix * vec3(aTextureCoord, 1.0)).xy;\n}\n";
constexpr char kAdjustableFragment[] =
    "varying mediump vec2 vTextureCoord;\nuniform lowp vec4 uColor;\nuniform sampler2D "
    "sTexture0;\nvoid main() {\n gl_FragColor = texture2D(sTexture0, vTextureCoord) * "
    "uColor;\n}\n";

}  // namespace

ColoredShaderProgram::ColoredShaderProgram()
    : ShaderProgram("ColoredShaderProgram", kColoredVertex, kColoredFragment) {}

void ColoredShaderProgram::BindUniforms(uint32_t program) {
  ShaderProgram::BindUniforms(program);
  color_location_ = GetUniformLocation(program, "uColor");
  // The cached colour was sent to the previous program object, so the next SetColor must send even
  // an equal value.
  color_stale_ = true;
}

void ColoredShaderProgram::SetColor(math::Vector4f color) {
  // Skips the GL call when the same colour was already sent to this program.
  if (!color_stale_ && color == last_color_) return;
  last_color_ = color;
  color_stale_ = false;
  glUniform4f(color_location_, color.x, color.y, color.z, color.w);
}

DefaultShaderProgram::DefaultShaderProgram()
    : ShaderProgram("DefaultShaderProgram", kDefaultVertex, kDefaultFragment) {}

DefaultAlphaShaderProgram::DefaultAlphaShaderProgram()
    : ShaderProgram("AlphaShaderProgram", kDefaultAlphaVertex, kDefaultFragment) {}

void DefaultAlphaShaderProgram::BindUniforms(uint32_t program) {
  ShaderProgram::BindUniforms(program);
  alpha_location_ = GetUniformLocation(program, "uAlpha");
  // As with colour, forces the next SetAlpha to send.
  alpha_stale_ = true;
}

void DefaultAlphaShaderProgram::SetAlpha(float alpha) {
  if (!alpha_stale_ && alpha == last_alpha_) return;
  last_alpha_ = alpha;
  alpha_stale_ = false;
  glUniform1f(alpha_location_, alpha);
}

TextureShaderProgram::TextureShaderProgram()
    : ShaderProgram("TextureShaderProgram", kTextureVertex, kTextureFragment) {}

void TextureShaderProgram::BindUniforms(uint32_t program) {
  ShaderProgram::BindUniforms(program);
  // Samples from texture unit 0.
  glUniform1i(GetUniformLocation(program, "sTexture0"), 0);
}

AdjustableTextureShaderProgram::AdjustableTextureShaderProgram(bool premultiplied)
    : ShaderProgram("AdjustableTextureShaderProgram", kAdjustableVertex, kAdjustableFragment),
      premultiplied_(premultiplied) {}

void AdjustableTextureShaderProgram::BindUniforms(uint32_t program) {
  ShaderProgram::BindUniforms(program);
  glUniform1i(GetUniformLocation(program, "sTexture0"), 0);
  texture_matrix_location_ = GetUniformLocation(program, "uTextureMatrix");
  // Re-sends the cached matrix and colour rather than marking them stale, since their setters
  // compare only against the cache.
  glUniformMatrix3fv(texture_matrix_location_, 1, GL_FALSE, last_texture_matrix_.m);
  color_location_ = GetUniformLocation(program, "uColor");
  SetColorUniform();
}

void AdjustableTextureShaderProgram::SetTextureMatrix(const math::Matrix3f& m) {
  if (m == last_texture_matrix_) return;
  last_texture_matrix_ = m;
  glUniformMatrix3fv(texture_matrix_location_, 1, GL_FALSE, m.m);
}

void AdjustableTextureShaderProgram::SetTintColorAndAlpha(math::Vector4f tint, float alpha) {
  if (tint == last_tint_ && alpha == last_alpha_) return;
  last_tint_ = tint;
  last_alpha_ = alpha;
  SetColorUniform();
}

// Premultiplied output scales rgb and a by alpha, straight scales only a: tint (1, 0.5, 0, 1) with
// alpha 0.5 gives (0.5, 0.25, 0, 0.5) premultiplied and (1, 0.5, 0, 0.5) straight.
void AdjustableTextureShaderProgram::SetColorUniform() {
  const math::Vector4f& t = last_tint_;
  const float a = last_alpha_;
  const GLfloat color[4] = {premultiplied_ ? t.x * a : t.x, premultiplied_ ? t.y * a : t.y,
                            premultiplied_ ? t.z * a : t.z, t.w * a};
  glUniform4fv(color_location_, 1, color);
}

}  // namespace renderer
}  // namespace krvcore
