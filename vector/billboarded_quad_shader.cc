/*
 * Builds and feeds the GL program that draws billboarded quads. VertexSource strings the GLSL
 * pieces together by texture type and alignment. The program class compiles them under the name
 * ProgramName gives, binds its extra attributes to fixed locations, and looks up and primes its
 * uniforms at link time. After that it resends a matrix only when the value differs. The state
 * class keeps the matrices for each entity, creates the matching program, and pushes its matrices
 * on each CopyDataToGL after the base class has done its own part.
 */
#include "vector/billboarded_quad_shader.h"

#include "platform/gl/gles.h"

namespace krvcore {
namespace vector {

namespace {

// The anchor moves by whole world units; the rotated pixel offset is added to it before the
// entity's model-view-projection.
constexpr char kVertexHead[] =
    "uniform mat4 uMVPMatrix;\n"
    "uniform mat4 uRotationMatrix;\n"
    "attribute vec2 aPosition;\n"
    "attribute vec2 aTextureCoord;\n"
    "attribute vec2 aLabelCenter;\n"
    "varying mediump vec2 vTextureCoord;\n";
// Alpha-only quads carry a full vertex colour, while premultiplied quads carry a single fade
// factor.
constexpr char kAlphaOnlyVertexHead[] =
    "attribute lowp vec4 aColor;\n"
    "varying lowp vec4 vColor;\n";
constexpr char kPremultipliedVertexHead[] =
    "attribute lowp float aAlpha;\n"
    "varying lowp float vAlpha;\n";
// Only the pixel-aligned premultiplied variant declares these, and BindUniforms looks them up only
// in that case.
constexpr char kPixelAlignedVertexHead[] =
    "uniform mat4 uViewportMatrix;\n"
    "uniform mat4 uInvViewportMatrix;\n";
// label_center4 has w = 0, so the rotation turns only the pixel offset, and the anchor is added
// afterwards without changing w.
constexpr char kVertexBodyStart[] =
    "void main() {\n"
    "  vec4 position4 = vec4(aPosition, 0.0, 1.0);\n"
    "  vec4 label_center4 = vec4(aLabelCenter, 0.0, 0.0);\n"
    "  vec4 p = uMVPMatrix * (uRotationMatrix * position4 + label_center4);\n";
// The vertex lands on the nearest whole pixel of the viewport, at depth 0.
constexpr char kPixelAlignedBody[] =
    "  vec4 t = uViewportMatrix * p;\n"
    "  vec2 r = floor(t.xy / t.w + vec2(0.5, 0.5));\n"
    "  p = uInvViewportMatrix * vec4(r, 0.0, 1.0);\n";
constexpr char kAlphaOnlyVertexEnd[] =
    "  gl_Position = p;\n"
    "  vTextureCoord = aTextureCoord;\n"
    "  vColor = aColor;\n"
    "}\n";
constexpr char kPremultipliedVertexEnd[] =
    "  gl_Position = p;\n"
    "  vTextureCoord = aTextureCoord;\n"
    "  vAlpha = aAlpha;\n"
    "}\n";
// The colour comes from the vertex alone. The texture adds only its alpha, multiplied by the
// vertex alpha: a texel alpha of 128 with vertex alpha 255 gives 128.
constexpr char kAlphaOnlyFragment[] =
    "uniform sampler2D sTexture0;\n"
    "varying mediump vec2 vTextureCoord;\n"
    "varying lowp vec4 vColor;\n"
    "void main() {\n"
    "  lowp vec4 texel = texture2D(sTexture0, vTextureCoord);\n"
    "  gl_FragColor = vec4(vColor.rgb, (vColor * texel).a);\n"
    "}\n";
// Every channel, alpha included, is scaled by vAlpha, which keeps premultiplied colour consistent.
// For example, texel (200, 100, 50, 200) at 0.5 gives (100, 50, 25, 100).
constexpr char kPremultipliedFragment[] =
    "uniform sampler2D sTexture0;\n"
    "varying mediump vec2 vTextureCoord;\n"
    "varying lowp float vAlpha;\n"
    "void main() {\n"
    "  gl_FragColor = vAlpha * texture2D(sTexture0, vTextureCoord);\n"
    "}\n";

// Pixel alignment is dropped for alpha-only textures, so the vertex source and the stored flag
// agree with the name ProgramName gives.
bool IsPixelAligned(BillboardedQuadShaderProgram::TextureType type, bool pixel_aligned) {
  return type == BillboardedQuadShaderProgram::kTextureTypePremultipliedAlpha && pixel_aligned;
}

// Head pieces declare uniforms and attributes ahead of main. The pixel-aligned body must come
// between the start and end pieces, because it rewrites p before gl_Position is assigned.
std::string VertexSource(BillboardedQuadShaderProgram::TextureType type, bool pixel_aligned) {
  const bool premultiplied = type == BillboardedQuadShaderProgram::kTextureTypePremultipliedAlpha;
  std::string source = kVertexHead;
  source += premultiplied ? kPremultipliedVertexHead : kAlphaOnlyVertexHead;
  if (pixel_aligned) source += kPixelAlignedVertexHead;
  source += kVertexBodyStart;
  if (pixel_aligned) source += kPixelAlignedBody;
  source += premultiplied ? kPremultipliedVertexEnd : kAlphaOnlyVertexEnd;
  return source;
}

}  // namespace

// The name is computed from the raw flag, while the stored flag and the source use the resolved
// flag. ProgramName ignores the flag for alpha-only programs, so the two always agree.
BillboardedQuadShaderProgram::BillboardedQuadShaderProgram(TextureType texture_type,
                                                           bool pixel_aligned)
    : renderer::ShaderProgram(ProgramName(texture_type, pixel_aligned)),
      texture_type_(texture_type),
      pixel_aligned_(IsPixelAligned(texture_type, pixel_aligned)) {
  SetShaderSources(
      VertexSource(texture_type, pixel_aligned_),
      texture_type == kTextureTypePremultipliedAlpha ? kPremultipliedFragment : kAlphaOnlyFragment);
}

std::string BillboardedQuadShaderProgram::ProgramName(TextureType texture_type,
                                                      bool pixel_aligned) {
  if (texture_type != kTextureTypePremultipliedAlpha)
    return "BillboardedQuadShaderProgramAlphaOnly";
  return pixel_aligned ? "BillboardedQuadShaderProgramPremultipliedAlphaPixelAligned"
                       : "BillboardedQuadShaderProgramPremultipliedAlpha";
}

// glBindAttribLocation takes effect at the next link. aAlpha exists only in the premultiplied
// source, so it is bound only then.
void BillboardedQuadShaderProgram::BindAttributes(uint32_t program) {
  renderer::ShaderProgram::BindAttributes(program);
  glBindAttribLocation(program, kLabelCenterAttribute, "aLabelCenter");
  if (texture_type_ == kTextureTypePremultipliedAlpha) {
    glBindAttribLocation(program, kAlphaAttribute, "aAlpha");
  }
}

void BillboardedQuadShaderProgram::BindUniforms(uint32_t program) {
  renderer::ShaderProgram::BindUniforms(program);
  // The sampler reads texture unit 0. The matrices sent here are the cached values, so the GL
  // uniforms match the cache from link time on; the equality checks in the setters rely on that.
  sampler_location_ = GetUniformLocation(program, "sTexture0");
  glUniform1i(sampler_location_, 0);
  rotation_matrix_location_ = GetUniformLocation(program, "uRotationMatrix");
  glUniformMatrix4fv(rotation_matrix_location_, 1, GL_FALSE, rotation_matrix_.m);
  // Alpha-only programs leave both viewport locations at -1.
  if (pixel_aligned_) {
    viewport_matrix_location_ = GetUniformLocation(program, "uViewportMatrix");
    inverse_viewport_matrix_location_ = GetUniformLocation(program, "uInvViewportMatrix");
    glUniformMatrix4fv(viewport_matrix_location_, 1, GL_FALSE, viewport_matrix_.m);
    glUniformMatrix4fv(inverse_viewport_matrix_location_, 1, GL_FALSE, inverse_viewport_matrix_.m);
  }
}

void BillboardedQuadShaderProgram::SetRotationMatrix(const math::Matrix4f& m) {
  // An equal matrix skips the GL call. glUniformMatrix4fv writes to the program in use, so the
  // caller must have this program bound.
  if (m == rotation_matrix_) return;
  rotation_matrix_ = m;
  glUniformMatrix4fv(rotation_matrix_location_, 1, GL_FALSE, m.m);
}

void BillboardedQuadShaderProgram::SetViewportMatrices(const math::Matrix4f& viewport,
                                                       const math::Matrix4f& inverse) {
  // Each matrix is compared and sent on its own, so changing only the inverse costs one call.
  if (!(viewport == viewport_matrix_)) {
    viewport_matrix_ = viewport;
    glUniformMatrix4fv(viewport_matrix_location_, 1, GL_FALSE, viewport.m);
  }
  if (!(inverse == inverse_viewport_matrix_)) {
    inverse_viewport_matrix_ = inverse;
    glUniformMatrix4fv(inverse_viewport_matrix_location_, 1, GL_FALSE, inverse.m);
  }
}

// The raw pixel_aligned flag is kept here. The program resolves it against the texture type
// itself.
BillboardedQuadShaderState::BillboardedQuadShaderState(
    BillboardedQuadShaderProgram::TextureType texture_type, bool pixel_aligned)
    : texture_type_(texture_type), pixel_aligned_(pixel_aligned) {}

// The cache finds programs by name, and the name fixes the program's class, so the cast is
// exact.
void BillboardedQuadShaderState::CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                                              const math::Matrix4f& mvp, renderer::PassID pass) {
  renderer::ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  auto* billboarded = static_cast<BillboardedQuadShaderProgram*>(program());
  // Without a program there is nowhere to send the matrices, so nothing is sent.
  if (billboarded == nullptr) return;
  billboarded->SetRotationMatrix(rotation_matrix_);
  // The state's raw flag decides this step. For an alpha-only program both locations are -1, and
  // GL ignores uniform writes to location -1.
  if (pixel_aligned_) {
    billboarded->SetViewportMatrices(viewport_matrix_, inverse_viewport_matrix_);
  }
}

// The reffed_ptr adopts the newly created program, which has the same type and flags that
// ProgramName names.
base::reffed_ptr<renderer::ShaderProgram> BillboardedQuadShaderState::InstantiateProgram() {
  return base::reffed_ptr<renderer::ShaderProgram>(
      new BillboardedQuadShaderProgram(texture_type_, pixel_aligned_), base::kAdoptRef);
}

// This takes the same inputs as InstantiateProgram, so the name matches the program that would be
// created.
std::string BillboardedQuadShaderState::ProgramName() const {
  return BillboardedQuadShaderProgram::ProgramName(texture_type_, pixel_aligned_);
}

}  // namespace vector
}  // namespace krvcore
