#pragma once

#include <cstdint>

#include "model/vector4f.h"

namespace krvcore {
namespace renderer {

// GL values carried unchanged through the engine's own fields.
inline constexpr uint32_t kGLDepthBufferBit = 0x0100;
inline constexpr uint32_t kGLStencilBufferBit = 0x0400;
inline constexpr uint32_t kGLColorBufferBit = 0x4000;
inline constexpr uint32_t kGLCullFace = 0x0B44;
inline constexpr uint32_t kGLDepthTest = 0x0B71;
inline constexpr uint32_t kGLClockwise = 0x0900;
inline constexpr uint32_t kGLCounterClockwise = 0x0901;

// The few GL calls that the core of the render engine makes itself (viewport, frame clears,
// per-frame switches). The GL layer implements them on its per-context state cache and makes
// its instance current on the thread whose context is current; with none current the calls
// have nowhere to go and are skipped, which keeps the frame loop usable without a display.
class GLCommands {
 public:
  virtual ~GLCommands() = default;

  virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void SetClearColor(math::Vector4f rgba) = 0;
  virtual void SetClearStencil(int32_t value) = 0;
  virtual void Clear(uint32_t mask) = 0;
  virtual void SetCapabilityEnabled(uint32_t capability, bool enabled) = 0;
  virtual void SetFrontFace(uint32_t mode) = 0;
  virtual void BindVertexArray(uint32_t name) = 0;

  // The instance of the calling thread, or null.
  static GLCommands* Current();
  static void SetCurrent(GLCommands* commands);
};

}  // namespace renderer
}  // namespace krvcore
