/*
 * Holds GL error checks and KHR_debug helpers. CheckGlError first treats any current context that
 * KRVIOSGLContext::FromContext does not accept as fatal. It then drains every queued GL error,
 * logging each one, and sends one internal report with a stack shot if any were found.
 * CheckGLProgramVar logs a negative program variable location along with the call stack. The
 * helpers in gl label objects and push or pop debug groups only while a context is current and
 * offers the debug extension, and they skip any call the driver would refuse.
 */
#include "renderer/gl_checks.h"

#include <algorithm>
#include <string>

#include "base/internal_report.h"
#include "base/stackshot/stack_shot.h"
#include "base/string_printf.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_extensions.h"
#include "platform/gl/gles.h"
#include "renderer/ios_gl_context.h"

namespace krvcore {
namespace renderer {
namespace {

const char* ErrorName(GLenum error) {
  switch (error) {
    case GL_INVALID_ENUM:
      return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
      return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
      return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY:
      return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default:
      // Other codes still log, because the caller prints the numeric value beside this name.
      return "GL_UNKNOWN_ERROR";
  }
}

void LogCallStack() {
  KRVx_TVCSStackShot stack;
  KRVCLog("%s", stack.description().c_str());
}

// The KHR_debug entry points, when a context is current and offers them.
const platform::GLExtensions* DebugExtensions() {
  // Without a current context, the extensions are never queried.
  if (platform::GLContext::currentUnretained() == nullptr) return nullptr;
  const platform::GLExtensions& extensions = platform::GLExtensions::Shared();
  return extensions.hasDebug() ? &extensions : nullptr;
}

// Whether name is an existing object of the KHR_debug type, as labelling requires.
bool IsObject(const platform::GLExtensions& extensions, uint32_t type, GLuint name) {
  switch (type) {
    case GL_TEXTURE:
      return glIsTexture(name) == GL_TRUE;
    case GL_BUFFER_KHR:
      return glIsBuffer(name) == GL_TRUE;
    case GL_PROGRAM_KHR:
      return glIsProgram(name) == GL_TRUE;
    case GL_SHADER_KHR:
      return glIsShader(name) == GL_TRUE;
    case GL_FRAMEBUFFER:
      return glIsFramebuffer(name) == GL_TRUE;
    case GL_RENDERBUFFER:
      return glIsRenderbuffer(name) == GL_TRUE;
    case GL_VERTEX_ARRAY_KHR:
      return extensions.hasVertexArrayObject() && extensions.glIsVertexArrayOES(name) == GL_TRUE;
    default:
      // An unknown type answers false, so no label is attempted.
      return false;
  }
}

GLint GetInteger(GLenum pname) {
  GLint value = 0;
  glGetIntegerv(pname, &value);
  return value;
}

}  // namespace

bool CheckGlError(const char* tag) {
  platform::GLContext* current = platform::GLContext::currentUnretained();
  if (KRVIOSGLContext::FromContext(current) == nullptr) {
    const std::string context = current ? krvcore::utils::krvutils::KRVx_StringPrintf(
                                              "<GLContext: %p>", static_cast<void*>(current))
                                        : "(null)";
    KRV_FATAL_CHECK_TEXT(false,
                         "[[EAGLContext currentContext] isKindOfClass:[KRVIOSGLContext class]]",
                         "No current GL context or it's not from KRV: %s.", context.c_str());
  }
  bool had_error = false;
  // glGetError hands out one recorded error per call, so this loops until GL_NO_ERROR. Otherwise,
  // errors left in the queue would be blamed on the next check.
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    KRVCLog("%s %s 0x%04x\n", tag, ErrorName(error), error);
    had_error = true;
  }
  if (had_error) {
    KRVx_TVCSStackShot stack;
    // One report per check, however many errors were logged above.
    KRVReportErrorInternal(true, nullptr, nullptr, 0, nullptr, "%s", stack.description().c_str());
  }
  return had_error;
}

bool CheckGLProgramVar(int32_t location, const char* call, const char* variable, const char* file,
                       int line) {
  // Non-negative locations are valid; GL answers -1 for a name that is not an active variable, and
  // that is the only case that logs.
  if (location >= 0) return false;
  KRVCLog("%s returned %d for \"%s\" @ %s:%d\n", call, location, variable, file, line);
  LogCallStack();
  return true;
}

bool CheckGLProgramVar(int32_t location, const char* call) {
  if (location >= 0) return false;
  KRVCLog("%s returned %d\n", call, location);
  LogCallStack();
  return true;
}

namespace gl {

void LabelObject(uint32_t type, uint32_t name, const char* label) {
  const platform::GLExtensions* debug = DebugExtensions();
  if (debug == nullptr || label == nullptr || !IsObject(*debug, type, name)) return;
  // A label at or past the driver's limit would be refused; the start of it still helps.
  const std::string text(label);
  // The limit counts the terminator, so at most limit - 1 characters go out: with a limit of 256,
  // a 300-character label is cut to 255. The max with 1 makes a limit of 0 give a length of 0
  // rather than wrapping.
  const size_t limit = static_cast<size_t>(std::max<GLint>(GetInteger(GL_MAX_LABEL_LENGTH_KHR), 1));
  const size_t length = std::min(text.size(), limit - 1);
  debug->glObjectLabelKHR(type, name, static_cast<GLsizei>(length), text.data());
}

void PushGroupMarker(const char* text) {
  const platform::GLExtensions* debug = DebugExtensions();
  if (debug == nullptr || text == nullptr) return;
  // A full group stack would refuse the push with an error.
  if (GetInteger(GL_DEBUG_GROUP_STACK_DEPTH_KHR) >=
      GetInteger(GL_MAX_DEBUG_GROUP_STACK_DEPTH_KHR)) {
    return;
  }
  const std::string message(text);
  const size_t limit =
      static_cast<size_t>(std::max<GLint>(GetInteger(GL_MAX_DEBUG_MESSAGE_LENGTH_KHR), 1));
  // Message id 0 with the application source; the text is cut to the driver's message length limit
  // in the same way as labels.
  debug->glPushDebugGroupKHR(GL_DEBUG_SOURCE_APPLICATION_KHR, 0,
                             static_cast<GLsizei>(std::min(message.size(), limit - 1)),
                             message.data());
}

void PopGroupMarker() {
  const platform::GLExtensions* debug = DebugExtensions();
  if (debug == nullptr) return;
  // The bottom group is the driver's own; popping it is an error.
  if (GetInteger(GL_DEBUG_GROUP_STACK_DEPTH_KHR) <= 1) return;
  debug->glPopDebugGroupKHR();
}

}  // namespace gl

}  // namespace renderer
}  // namespace krvcore
