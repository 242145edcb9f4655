/*
 * Builds the process-wide GLExtensions. Shared reads the extension string once, with the thread's
 * current context or a probe context, and the constructor then looks up an entry point only when
 * its extension is listed. isSupported matches whole space-separated tokens.
 */
#include "platform/gl/gl_extensions.h"

#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/foundation/log_sink.h"
#include "platform/gl/egl_display.h"
#include "platform/gl/egl_exit.h"
#include "platform/gl/gl_context.h"

namespace platform {
namespace {

// The cast lets eglGetProcAddress fit the void* signature of ProcLookup.
void* DriverLookup(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

std::string ReadExtensionsString() {
  const GLubyte* text = glGetString(GL_EXTENSIONS);
  // A null GL_EXTENSIONS string becomes an empty string, for which isSupported finds nothing.
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace

GLExtensions::GLExtensions(std::string extensions, ProcLookup lookup)
    : extensions_(std::move(extensions)) {
  // Mesa hands out addresses even for functions of extensions the context lacks, so the
  // extension string decides first and the address second.
  auto resolve = [&](const char* extension, const char* function, auto& pointer) {
    // An unlisted extension leaves the pointer at its default null.
    if (!isSupported(extension)) return;
    // pointer is a reference to the member, so remove_reference yields the function-pointer type
    // needed for the cast.
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(lookup(function));
  };
  resolve("GL_OES_vertex_array_object", "glGenVertexArraysOES", glGenVertexArraysOES);
  resolve("GL_OES_vertex_array_object", "glBindVertexArrayOES", glBindVertexArrayOES);
  resolve("GL_OES_vertex_array_object", "glDeleteVertexArraysOES", glDeleteVertexArraysOES);
  resolve("GL_OES_vertex_array_object", "glIsVertexArrayOES", glIsVertexArrayOES);
  resolve("GL_OES_mapbuffer", "glMapBufferOES", glMapBufferOES);
  resolve("GL_OES_mapbuffer", "glUnmapBufferOES", glUnmapBufferOES);
  resolve("GL_OES_mapbuffer", "glGetBufferPointervOES", glGetBufferPointervOES);
  resolve("GL_EXT_discard_framebuffer", "glDiscardFramebufferEXT", glDiscardFramebufferEXT);
  resolve("GL_KHR_debug", "glObjectLabelKHR", glObjectLabelKHR);
  resolve("GL_KHR_debug", "glGetObjectLabelKHR", glGetObjectLabelKHR);
  resolve("GL_KHR_debug", "glPushDebugGroupKHR", glPushDebugGroupKHR);
  resolve("GL_KHR_debug", "glPopDebugGroupKHR", glPopDebugGroupKHR);
}

const GLExtensions& GLExtensions::Shared() {
  static std::once_flag once;
  static const GLExtensions* shared = nullptr;
  // Concurrent first callers wait until this finishes. The set is never freed, so returned
  // references stay valid; an empty result is kept for the process and never retried.
  std::call_once(once, [] {
    std::string extensions;
    ScopedEGLUse use;
    if (!use.began()) {
      // Without the extensions' names no entry point is looked up either.
      LogSink::Log("GLExtensions: " + EGLClosedForExitError().localizedDescription());
    } else if (GLContext::currentUnretained() != nullptr) {
      extensions = ReadExtensionsString();
    } else if (auto probe = GLContext::create()) {
      // performWhileCurrent puts back whatever was current before, and the probe is destroyed at
      // the end of this branch.
      probe->performWhileCurrent([&extensions] { extensions = ReadExtensionsString(); });
    } else {
      LogSink::Log("GLExtensions: no GL context, extensions unavailable");
    }
    shared = new GLExtensions(std::move(extensions), DriverLookup);
  });
  return *shared;
}

bool GLExtensions::isSupported(std::string_view name) const {
  // Without this guard an empty name would match the empty token that two adjacent spaces produce.
  if (name.empty()) return false;
  std::string_view rest = extensions_;
  while (!rest.empty()) {
    // For example, "GL_OES_mapbuffer GL_EXT_discard" with the name GL_EXT_discard: the first token
    // fails, end is 16, and 17 bytes are dropped; find then gives npos and the whole remainder
    // matches.
    size_t end = rest.find(' ');
    std::string_view token = rest.substr(0, end);
    if (token == name) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace platform
