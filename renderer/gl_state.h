#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/vector4f.h"
#include "renderer/gl_commands.h"

namespace krvcore {
namespace renderer {

class ShaderProgram;
class ShaderState;

struct GLrectangle {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const GLrectangle&, const GLrectangle&) = default;
};

// The GL state of one context as last set through it. Each setter compares the request with the
// cached value and reaches GL only when they differ or the cached value is stale, so entity
// states can call it unconditionally between thousands of entities. Used only by the thread on
// which its context is current. It also serves the frame loop's narrow GLCommands seam.
class GLState : public GLCommands {
 public:
  // Capability bits, the only capabilities the cache manages.
  enum CapabilityBit : uint32_t {
    kBlendBit = 1,
    kCullFaceBit = 2,
    kDepthTestBit = 4,
    kPolygonOffsetFillBit = 8,
    kStencilTestBit = 16,
    kScissorTestBit = 32,
  };
  static constexpr int kNumCachedTextureUnits = 8;

  GLState();
  ~GLState() override;
  GLState(const GLState&) = delete;
  GLState& operator=(const GLState&) = delete;

  // The calling thread's state, or null. UnsafeCurrent is the same read; it exists for callers
  // that must not take the checks a future Current may grow.
  static GLState* Current();
  static GLState* UnsafeCurrent();

  void Viewport(int32_t x, int32_t y, int32_t width, int32_t height);
  void Scissor(int32_t x, int32_t y, int32_t width, int32_t height);
  void ActiveTexture(uint32_t unit);
  void BindTexture(uint32_t name);
  void BindBuffer(uint32_t target, uint32_t name);
  void BindFramebuffer(uint32_t name);
  void BindRenderbuffer(uint32_t name);
  void BindVertexArray(uint32_t name) override;
  void ClearColor(math::Vector4f rgba);
  void ClearStencil(int32_t value);
  void ClearDepth(float value);
  void ColorMask(bool r, bool g, bool b, bool a);
  void DepthMask(bool flag);
  void DepthFunc(uint32_t function);
  void FrontFace(uint32_t mode);
  void BlendFunc(uint32_t source, uint32_t destination);
  void StencilFunc(uint32_t function, int32_t reference, uint32_t mask);
  void StencilMask(uint32_t mask);
  void StencilOp(uint32_t fail, uint32_t depth_fail, uint32_t depth_pass);
  void PolygonOffset(float factor, float units);
  void LineWidth(float width);
  void UseProgram(uint32_t program);

  void EnableCapability(uint32_t capability, uint32_t bit);
  void DisableCapability(uint32_t capability, uint32_t bit);
  void EnableBlend();
  void DisableBlend();
  void EnableCullFace();
  void DisableCullFace();
  void EnableDepthTest();
  void DisableDepthTest();
  void EnablePolygonOffsetFill();
  void DisablePolygonOffsetFill();
  void EnableStencilTest();
  void DisableStencilTest();
  void EnableScissorTest();
  void DisableScissorTest();

  // Texture and buffer names come from the process-wide recycled pools first. Deleting returns
  // them there; only RecoverResources deletes GL objects.
  static void GenTextures(int32_t n, uint32_t* names);
  static void GenBuffers(int32_t n, uint32_t* names);
  static void DeleteTextures(int32_t n, const uint32_t* names);
  static void DeleteBuffers(int32_t n, const uint32_t* names);
  void GenFramebuffers(int32_t n, uint32_t* names);
  void GenRenderbuffers(int32_t n, uint32_t* names);
  void GenVertexArrays(int32_t n, uint32_t* names);
  void DeleteFramebuffers(int32_t n, const uint32_t* names);
  void DeleteRenderbuffers(int32_t n, const uint32_t* names);
  void DeleteVertexArrays(int32_t n, const uint32_t* names);
  void TexParameteri(uint32_t pname, int32_t value);
  uint32_t GetBoundTexture(uint32_t target);

  // Drops the buffer and texture bindings when RecoverResources ran since they were cached.
  void ResetSharedStateIfRequired();
  // Marks every cached value stale, as construction does.
  void Reset();

  // The program of a shader state, built at first request on this context and kept while the
  // state lives.
  ShaderProgram* GetShaderProgram(ShaderState* state);

  // Deletes every recycled texture and buffer name and makes every state forget its shared
  // bindings. Runs on a borrowed pool context.
  static void RecoverResources();

  static void InitializeCapabilities();
  static int32_t GetMaxTextureSize();
  static float GetMaxLineWidth();
  static bool ExtensionSupported(const std::string& name);

  // Names waiting in the pools; for diagnostics and tests.
  static size_t RecycledTextureCount();
  static size_t RecycledBufferCount();

  // GLCommands.
  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void SetClearColor(math::Vector4f rgba) override;
  void SetClearStencil(int32_t value) override;
  void Clear(uint32_t mask) override;
  void SetCapabilityEnabled(uint32_t capability, bool enabled) override;
  void SetFrontFace(uint32_t mode) override;

  // Read-only views of the cache, for tests and debug text.
  uint32_t texture_binding(int unit) const { return texture_bindings_[unit]; }
  uint32_t array_buffer_binding() const { return array_buffer_binding_; }
  uint32_t element_array_buffer_binding() const { return element_array_buffer_binding_; }
  uint32_t current_program() const { return current_program_; }
  uint32_t enabled_capabilities() const { return enabled_capabilities_; }
  size_t program_cache_size() const { return program_cache_.size(); }

 private:
  // The cached binding of the selected texture unit, or null for none or a unit past 7.
  uint32_t* SelectedTextureBinding();
  // The calling thread's state with the bindings of names cleared.
  static void ForgetTextureBindings(int32_t n, const uint32_t* names);
  static void ForgetBufferBindings(int32_t n, const uint32_t* names);

  GLrectangle viewport_;
  bool viewport_stale_ = true;
  GLrectangle scissor_box_;
  bool scissor_stale_ = true;
  uint32_t active_texture_unit_ = 0;
  math::Vector4f clear_color_;
  bool clear_color_stale_ = true;
  int32_t clear_stencil_ = 0;
  bool clear_stencil_stale_ = true;
  float clear_depth_ = 1.0f;
  bool clear_depth_stale_ = true;
  bool color_mask_[4] = {true, true, true, true};
  bool color_mask_stale_ = true;
  bool depth_mask_ = true;
  bool depth_mask_stale_ = true;
  uint32_t depth_function_ = 0;
  bool depth_function_stale_ = true;
  uint32_t array_buffer_binding_ = 0;
  uint32_t element_array_buffer_binding_ = 0;
  uint32_t texture_bindings_[kNumCachedTextureUnits] = {};
  uint32_t framebuffer_binding_ = 0;
  bool framebuffer_binding_stale_ = true;
  uint32_t renderbuffer_binding_ = 0;
  bool renderbuffer_binding_stale_ = true;
  uint32_t front_face_ = 0;
  bool front_face_stale_ = true;
  uint32_t vertex_array_binding_ = 0;
  bool vertex_array_binding_stale_ = true;
  uint32_t blend_source_ = 0;
  uint32_t blend_destination_ = 0;
  bool blend_stale_ = true;
  uint32_t stencil_function_ = 0;
  int32_t stencil_reference_ = 0;
  uint32_t stencil_compare_mask_ = 0;
  bool stencil_function_stale_ = true;
  uint32_t stencil_write_mask_ = 0;
  bool stencil_write_mask_stale_ = true;
  uint32_t stencil_fail_ = 0;
  uint32_t stencil_depth_fail_ = 0;
  uint32_t stencil_depth_pass_ = 0;
  bool stencil_op_stale_ = true;
  float polygon_offset_factor_ = 0;
  float polygon_offset_units_ = 0;
  bool polygon_offset_stale_ = true;
  uint32_t current_program_ = 0;
  bool current_program_stale_ = true;
  // Each program with whether the cache's own use of it succeeded (and so must be released).
  struct CachedProgram {
    base::reffed_ptr<ShaderProgram> program;
    bool in_use = false;
  };
  std::map<std::string, CachedProgram> program_cache_;
  float line_width_ = 1.0f;
  bool line_width_stale_ = true;
  uint64_t generation_seen_ = 0;
  uint32_t enabled_capabilities_ = 0;
  uint32_t stale_capabilities_ = ~0u;

  // The generation of the shared bindings; RecoverResources moves it on.
  static std::atomic<uint64_t> s_shared_state_value;
};

// Buffers are made on whichever context of the group is current; it may be one without our state
// cache (a bare platform context), and then the binding goes to GL directly.
void BindBufferOnCurrentContext(uint32_t target, uint32_t name);

namespace ios {

// The state bound to the calling thread along with its context.
class IOSGLState : public GLState {
 public:
  IOSGLState() = default;
  ~IOSGLState() override = default;

  // Stores state in the calling thread's slot, and makes it the thread's GLCommands so that the
  // frame loop reaches the same cache; null clears both.
  static void SetCurrent(GLState* state);
};

}  // namespace ios

}  // namespace renderer
}  // namespace krvcore
