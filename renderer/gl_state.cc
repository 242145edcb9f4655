/*
 * Keeps a cache, per thread, of the GL state of the current context, so that repeated setter calls
 * skip needless driver calls. Each setter compares the request with its cached value and calls GL
 * only when the value differs or its stale flag is set; it then records the value and clears the
 * flag. Reset marks every value stale, and the capabilities share one bitmask for this, so the
 * next call of each setter reaches GL whatever was cached. IOSGLState::SetCurrent installs a state
 * for the thread. The GLCommands setters forward to the same cached setters, so frame-loop calls
 * and entity-state calls share one cache.
 */
#include "renderer/gl_state.h"

#include "base/internal_report.h"
#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gl_extensions.h"
#include "platform/gl/gles.h"
#include "renderer/shader_program.h"

namespace krvcore {
namespace renderer {

namespace {
// The state of the context current on this thread; set and cleared with the context.
thread_local GLState* current_state = nullptr;
}  // namespace

GLState::GLState() = default;

// Destroying the state releases the cache's use of each program; the owning context is current
// here, so their GL programs go with it.
GLState::~GLState() {
  // Only entries marked in_use hold a use of their program, so only those are released; the rest
  // are dropped with the map.
  for (auto& [name, cached] : program_cache_) {
    if (cached.in_use) cached.program->UsingUnref();
  }
  program_cache_.clear();
}

// Both accessors read the same thread-local, which is null on a thread where no state was set.
GLState* GLState::Current() { return current_state; }
GLState* GLState::UnsafeCurrent() { return current_state; }

void ios::IOSGLState::SetCurrent(GLState* state) {
  // The thread-local and GLCommands are updated together, so GLState::Current and the GLCommands
  // current state agree on this thread.
  current_state = state;
  GLCommands::SetCurrent(state);
}

void GLState::Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  const GLrectangle box{x, y, width, height};
  // The stale flag forces the call even when the box matches. After Reset, Viewport(0, 0, 16, 8)
  // is issued once and then skipped while the box stays the same.
  if (!viewport_stale_ && viewport_ == box) return;
  glViewport(x, y, width, height);
  viewport_ = box;
  viewport_stale_ = false;
}

void GLState::Scissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  const GLrectangle box{x, y, width, height};
  if (!scissor_stale_ && scissor_box_ == box) return;
  glScissor(x, y, width, height);
  scissor_box_ = box;
  scissor_stale_ = false;
}

void GLState::ActiveTexture(uint32_t unit) {
  // There is no stale flag here. Reset sets the unit to 0, which matches no GL_TEXTUREn, so the
  // next call after it always reaches GL.
  if (unit == active_texture_unit_) return;
  glActiveTexture(unit);
  active_texture_unit_ = unit;
}

uint32_t* GLState::SelectedTextureBinding() {
  // Only units from GL_TEXTURE0 to kNumCachedTextureUnits - 1 past it have a slot; for example,
  // GL_TEXTURE0 + 2 maps to texture_bindings_[2]. Any other unit, including the 0 left by Reset,
  // gets nullptr.
  if (active_texture_unit_ < GL_TEXTURE0 ||
      active_texture_unit_ >= GL_TEXTURE0 + kNumCachedTextureUnits) {
    return nullptr;
  }
  return &texture_bindings_[active_texture_unit_ - GL_TEXTURE0];
}

void GLState::BindTexture(uint32_t name) {
  ResetSharedStateIfRequired();
  uint32_t* cached = SelectedTextureBinding();
  // Binding 0 only forgets: the next real bind is issued even for the name GL still holds.
  if (name == 0) {
    if (cached != nullptr) *cached = 0;
    return;
  }
  // With no slot for the active unit, every nonzero bind is sent to GL.
  if (cached != nullptr && *cached == name) return;
  glBindTexture(GL_TEXTURE_2D, name);
  if (cached != nullptr) *cached = name;
}

void GLState::BindBuffer(uint32_t target, uint32_t name) {
  ResetSharedStateIfRequired();
  // Any target other than GL_ARRAY_BUFFER is cached in the element array slot.
  uint32_t& cached =
      target == GL_ARRAY_BUFFER ? array_buffer_binding_ : element_array_buffer_binding_;
  // As with textures, name 0 never reaches GL: GL keeps the old buffer bound, and the cache
  // forgets it so that the next nonzero bind is issued. A caller that needs GL itself unbound must
  // call glBindBuffer directly.
  if (name == 0) {
    cached = 0;
    return;
  }
  if (cached == name) return;
  glBindBuffer(target, name);
  cached = name;
}

void GLState::BindFramebuffer(uint32_t name) {
  if (!framebuffer_binding_stale_ && framebuffer_binding_ == name) return;
  glBindFramebuffer(GL_FRAMEBUFFER, name);
  framebuffer_binding_ = name;
  framebuffer_binding_stale_ = false;
}

void GLState::BindRenderbuffer(uint32_t name) {
  if (!renderbuffer_binding_stale_ && renderbuffer_binding_ == name) return;
  glBindRenderbuffer(GL_RENDERBUFFER, name);
  renderbuffer_binding_ = name;
  renderbuffer_binding_stale_ = false;
}

void GLState::BindVertexArray(uint32_t name) {
  // The element array binding belongs to the vertex array object.
  element_array_buffer_binding_ = 0;
  if (!vertex_array_binding_stale_ && vertex_array_binding_ == name) return;
  const platform::GLExtensions& extensions = platform::GLExtensions::Shared();
  // Without the extension nothing is bound, and the cached name and its stale flag stay as they
  // were.
  if (!extensions.hasVertexArrayObject()) {
    KRV_REPORT_ERROR_INTERNAL("Vertex array objects are not available");
    return;
  }
  extensions.glBindVertexArrayOES(name);
  vertex_array_binding_ = name;
  vertex_array_binding_stale_ = false;
}

void GLState::ClearColor(math::Vector4f rgba) {
  if (!clear_color_stale_ && clear_color_ == rgba) return;
  glClearColor(rgba.x, rgba.y, rgba.z, rgba.w);
  clear_color_ = rgba;
  clear_color_stale_ = false;
}

void GLState::ClearStencil(int32_t value) {
  if (!clear_stencil_stale_ && clear_stencil_ == value) return;
  glClearStencil(value);
  clear_stencil_ = value;
  clear_stencil_stale_ = false;
}

void GLState::ClearDepth(float value) {
  // The comparison is exact on floats, so only the identical value is skipped.
  if (!clear_depth_stale_ && clear_depth_ == value) return;
  glClearDepthf(value);
  clear_depth_ = value;
  clear_depth_stale_ = false;
}

void GLState::ColorMask(bool r, bool g, bool b, bool a) {
  if (!color_mask_stale_ && color_mask_[0] == r && color_mask_[1] == g && color_mask_[2] == b &&
      color_mask_[3] == a) {
    return;
  }
  glColorMask(r, g, b, a);
  color_mask_[0] = r;
  color_mask_[1] = g;
  color_mask_[2] = b;
  color_mask_[3] = a;
  color_mask_stale_ = false;
}

void GLState::DepthMask(bool flag) {
  if (!depth_mask_stale_ && depth_mask_ == flag) return;
  glDepthMask(flag);
  depth_mask_ = flag;
  depth_mask_stale_ = false;
}

void GLState::DepthFunc(uint32_t function) {
  if (!depth_function_stale_ && depth_function_ == function) return;
  glDepthFunc(function);
  depth_function_ = function;
  depth_function_stale_ = false;
}

void GLState::FrontFace(uint32_t mode) {
  if (!front_face_stale_ && front_face_ == mode) return;
  glFrontFace(mode);
  front_face_ = mode;
  front_face_stale_ = false;
}

void GLState::BlendFunc(uint32_t source, uint32_t destination) {
  if (!blend_stale_ && blend_source_ == source && blend_destination_ == destination) return;
  glBlendFunc(source, destination);
  blend_source_ = source;
  blend_destination_ = destination;
  blend_stale_ = false;
}

void GLState::StencilFunc(uint32_t function, int32_t reference, uint32_t mask) {
  if (!stencil_function_stale_ && stencil_function_ == function &&
      stencil_reference_ == reference && stencil_compare_mask_ == mask) {
    return;
  }
  glStencilFunc(function, reference, mask);
  stencil_function_ = function;
  stencil_reference_ = reference;
  stencil_compare_mask_ = mask;
  stencil_function_stale_ = false;
}

void GLState::StencilMask(uint32_t mask) {
  if (!stencil_write_mask_stale_ && stencil_write_mask_ == mask) return;
  glStencilMask(mask);
  stencil_write_mask_ = mask;
  stencil_write_mask_stale_ = false;
}

void GLState::StencilOp(uint32_t fail, uint32_t depth_fail, uint32_t depth_pass) {
  if (!stencil_op_stale_ && stencil_fail_ == fail && stencil_depth_fail_ == depth_fail &&
      stencil_depth_pass_ == depth_pass) {
    return;
  }
  glStencilOp(fail, depth_fail, depth_pass);
  stencil_fail_ = fail;
  stencil_depth_fail_ = depth_fail;
  stencil_depth_pass_ = depth_pass;
  stencil_op_stale_ = false;
}

void GLState::PolygonOffset(float factor, float units) {
  if (!polygon_offset_stale_ && polygon_offset_factor_ == factor &&
      polygon_offset_units_ == units) {
    return;
  }
  glPolygonOffset(factor, units);
  polygon_offset_factor_ = factor;
  polygon_offset_units_ = units;
  polygon_offset_stale_ = false;
}

void GLState::LineWidth(float width) {
  if (!line_width_stale_ && line_width_ == width) return;
  glLineWidth(width);
  line_width_ = width;
  line_width_stale_ = false;
}

void GLState::UseProgram(uint32_t program) {
  if (!current_program_stale_ && current_program_ == program) return;
  glUseProgram(program);
  current_program_ = program;
  current_program_stale_ = false;
}

void GLState::EnableCapability(uint32_t capability, uint32_t bit) {
  // Enable is skipped only when the bit is fresh and already on. For example, after Reset every
  // bit is stale, so EnableBlend calls glEnable, sets kBlendBit in the enabled mask and clears it
  // from the stale mask; a second EnableBlend returns early.
  if ((stale_capabilities_ & bit) == 0 && (enabled_capabilities_ & bit) != 0) return;
  glEnable(capability);
  enabled_capabilities_ |= bit;
  stale_capabilities_ &= ~bit;
}

void GLState::DisableCapability(uint32_t capability, uint32_t bit) {
  // This mirrors EnableCapability: the call is skipped only when the bit is fresh and already off.
  if ((stale_capabilities_ & bit) == 0 && (enabled_capabilities_ & bit) == 0) return;
  glDisable(capability);
  enabled_capabilities_ &= ~bit;
  stale_capabilities_ &= ~bit;
}

void GLState::EnableBlend() { EnableCapability(GL_BLEND, kBlendBit); }
void GLState::DisableBlend() { DisableCapability(GL_BLEND, kBlendBit); }
void GLState::EnableCullFace() { EnableCapability(GL_CULL_FACE, kCullFaceBit); }
void GLState::DisableCullFace() { DisableCapability(GL_CULL_FACE, kCullFaceBit); }
void GLState::EnableDepthTest() { EnableCapability(GL_DEPTH_TEST, kDepthTestBit); }
void GLState::DisableDepthTest() { DisableCapability(GL_DEPTH_TEST, kDepthTestBit); }
void GLState::EnablePolygonOffsetFill() {
  EnableCapability(GL_POLYGON_OFFSET_FILL, kPolygonOffsetFillBit);
}
void GLState::DisablePolygonOffsetFill() {
  DisableCapability(GL_POLYGON_OFFSET_FILL, kPolygonOffsetFillBit);
}
void GLState::EnableStencilTest() { EnableCapability(GL_STENCIL_TEST, kStencilTestBit); }
void GLState::DisableStencilTest() { DisableCapability(GL_STENCIL_TEST, kStencilTestBit); }
void GLState::EnableScissorTest() { EnableCapability(GL_SCISSOR_TEST, kScissorTestBit); }
void GLState::DisableScissorTest() { DisableCapability(GL_SCISSOR_TEST, kScissorTestBit); }

void GLState::Reset() {
  // Only the flags change here; the old cached values remain but no longer suppress calls, and
  // each is overwritten by its next setter call.
  viewport_stale_ = scissor_stale_ = clear_color_stale_ = clear_stencil_stale_ = true;
  clear_depth_stale_ = color_mask_stale_ = depth_mask_stale_ = depth_function_stale_ = true;
  framebuffer_binding_stale_ = renderbuffer_binding_stale_ = front_face_stale_ = true;
  vertex_array_binding_stale_ = blend_stale_ = stencil_function_stale_ = true;
  stencil_write_mask_stale_ = stencil_op_stale_ = polygon_offset_stale_ = true;
  current_program_stale_ = line_width_stale_ = true;
  active_texture_unit_ = 0;
  generation_seen_ = 0;
  // All ones covers every capability bit, so each Enable or Disable after Reset reaches GL once.
  stale_capabilities_ = ~0u;
}

// GLCommands: the frame loop's calls land on the same cache as the entity states'.
void GLState::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  Viewport(x, y, width, height);
}
void GLState::SetClearColor(math::Vector4f rgba) { ClearColor(rgba); }
void GLState::SetClearStencil(int32_t value) { ClearStencil(value); }
void GLState::Clear(uint32_t mask) {
  // The driver lock is held for the glClear alone; no other setter in this file takes it.
  platform::GLDriverLock lock;
  glClear(mask);
}
void GLState::SetFrontFace(uint32_t mode) { FrontFace(mode); }

void GLState::SetCapabilityEnabled(uint32_t capability, bool enabled) {
  uint32_t bit = 0;
  // Only these six capabilities have cache bits.
  switch (capability) {
    case GL_BLEND:
      bit = kBlendBit;
      break;
    case GL_CULL_FACE:
      bit = kCullFaceBit;
      break;
    case GL_DEPTH_TEST:
      bit = kDepthTestBit;
      break;
    case GL_POLYGON_OFFSET_FILL:
      bit = kPolygonOffsetFillBit;
      break;
    case GL_STENCIL_TEST:
      bit = kStencilTestBit;
      break;
    case GL_SCISSOR_TEST:
      bit = kScissorTestBit;
      break;
    default:
      // Not cached: go straight to GL so the request still takes effect.
      if (enabled) {
        glEnable(capability);
      } else {
        glDisable(capability);
      }
      return;
  }
  // Known capabilities go through the same cached path as the EnableX and DisableX methods, so
  // both kinds of caller see one record.
  if (enabled) {
    EnableCapability(capability, bit);
  } else {
    DisableCapability(capability, bit);
  }
}

void BindBufferOnCurrentContext(uint32_t target, uint32_t name) {
  // With a current state the bind goes through its cache, where name 0 is only forgotten. With no
  // state, glBindBuffer is issued directly, 0 included.
  if (GLState* gl = GLState::Current()) {
    gl->BindBuffer(target, name);
  } else {
    glBindBuffer(target, name);
  }
}

}  // namespace renderer
}  // namespace krvcore
