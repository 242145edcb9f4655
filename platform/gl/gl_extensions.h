#pragma once

#include <string>
#include <string_view>

#include "platform/gl/gles.h"

namespace platform {

// The GL extensions the engine relies on where present, looked up once per process. An entry
// point is non-null only when the extension string lists its extension and the driver gives an
// address for it, so a non-null pointer can be called (with a context current) without further
// checks. All contexts of the process come from one driver, so one lookup serves all of them.
class GLExtensions {
 public:
  // The process-wide set. The first call reads the extension string with the calling thread's
  // current context, or with a short-lived context of its own when none is current (the thread's
  // current context is left as it was). Without GL at all the set is empty.
  static const GLExtensions& Shared();

  // Whether name is one whole token of the extension string (a prefix of a token is not).
  bool isSupported(std::string_view name) const;
  const std::string& extensionsString() const { return extensions_; }

  // GL_OES_vertex_array_object.
  bool hasVertexArrayObject() const {
    return glGenVertexArraysOES != nullptr && glBindVertexArrayOES != nullptr &&
           glDeleteVertexArraysOES != nullptr && glIsVertexArrayOES != nullptr;
  }
  // GL_OES_mapbuffer.
  bool hasMapBuffer() const {
    return glMapBufferOES != nullptr && glUnmapBufferOES != nullptr &&
           glGetBufferPointervOES != nullptr;
  }
  // GL_EXT_discard_framebuffer.
  bool hasDiscardFramebuffer() const { return glDiscardFramebufferEXT != nullptr; }
  // GL_KHR_debug: object labels and debug groups, for GL debuggers and driver logs.
  bool hasDebug() const {
    return glObjectLabelKHR != nullptr && glGetObjectLabelKHR != nullptr &&
           glPushDebugGroupKHR != nullptr && glPopDebugGroupKHR != nullptr;
  }
  // Extensions without entry points that decide how render targets are built.
  bool hasPackedDepthStencil() const { return isSupported("GL_OES_packed_depth_stencil"); }
  bool hasRGBA8Renderbuffer() const { return isSupported("GL_OES_rgb8_rgba8"); }

  PFNGLGENVERTEXARRAYSOESPROC glGenVertexArraysOES = nullptr;
  PFNGLBINDVERTEXARRAYOESPROC glBindVertexArrayOES = nullptr;
  PFNGLDELETEVERTEXARRAYSOESPROC glDeleteVertexArraysOES = nullptr;
  PFNGLISVERTEXARRAYOESPROC glIsVertexArrayOES = nullptr;
  PFNGLMAPBUFFEROESPROC glMapBufferOES = nullptr;
  PFNGLUNMAPBUFFEROESPROC glUnmapBufferOES = nullptr;
  PFNGLGETBUFFERPOINTERVOESPROC glGetBufferPointervOES = nullptr;
  PFNGLDISCARDFRAMEBUFFEREXTPROC glDiscardFramebufferEXT = nullptr;
  PFNGLOBJECTLABELKHRPROC glObjectLabelKHR = nullptr;
  PFNGLGETOBJECTLABELKHRPROC glGetObjectLabelKHR = nullptr;
  PFNGLPUSHDEBUGGROUPKHRPROC glPushDebugGroupKHR = nullptr;
  PFNGLPOPDEBUGGROUPKHRPROC glPopDebugGroupKHR = nullptr;

  // Fills a set from an extension string and an address lookup; Shared() uses it with the
  // driver's, tests with their own to see that listed-but-missing and unlisted entry points
  // both stay null.
  using ProcLookup = void* (*)(const char* name);
  GLExtensions(std::string extensions, ProcLookup lookup);
  GLExtensions() = default;

 private:
  std::string extensions_;
};

}  // namespace platform
