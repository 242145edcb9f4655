/*
 * Sets up the process's surfaceless EGL display and one RGBA8 OpenGL ES 2.0 config, once per
 * process, and keeps the outcome in leaked shared state. The outcome is either the connection or
 * the first attempt's error. Shared runs the setup inside a span of EGL use, so that an exit
 * already under way refuses it. It registers the exit wait only after eglInitialize. ErrorName
 * turns EGL error codes into readable text for error descriptions.
 */
#include "platform/gl/egl_display.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/gl/egl_exit.h"

namespace platform {
namespace {

// Matches whole tokens in a space-separated list, so a name that is only a prefix of a token does
// not match. Runs of spaces are skipped, and a null list matches nothing.
bool HasToken(const char* list, const char* name) {
  if (list == nullptr) return false;
  size_t length = std::strlen(name);
  for (const char* p = list; *p != '\0';) {
    while (*p == ' ') ++p;
    const char* end = p;
    while (*end != '\0' && *end != ' ') ++end;
    if (static_cast<size_t>(end - p) == length && std::memcmp(p, name, length) == 0) return true;
    p = end;
  }
  return false;
}

// Exactly one of connection and failure ends up set, by the single attempt that once guards.
struct SharedState {
  std::once_flag once;
  const EGLDisplayConnection* connection = nullptr;
  std::optional<Error> failure;
};

SharedState& State() {
  // Deliberately never destroyed: other threads may still hold contexts at exit.
  static SharedState* state = new SharedState;
  return *state;
}

// Must run right after the failed EGL call, because eglGetError reports, and then clears, the
// calling thread's last error.
Error Failure(int64_t code, const std::string& what) {
  return Error::withDescription(kGLErrorDomain, code,
                                what + " (" + EGLDisplayConnection::ErrorName(eglGetError()) + ")");
}

}  // namespace

const EGLDisplayConnection* EGLDisplayConnection::Shared(std::optional<Error>* error) {
  SharedState& state = State();
  // Concurrent callers block until the first attempt finishes and then read the same result. A
  // failure recorded here, including a refusal during exit, is never retried.
  std::call_once(state.once, [&state] {
    ScopedEGLUse use;
    if (!use.began()) {
      state.failure = EGLClosedForExitError();
      return;
    }
    // EGL_NO_DISPLAY asks for client extensions; a null answer makes HasToken fail and so reports
    // no surfaceless platform.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!HasToken(clientExtensions, "EGL_MESA_platform_surfaceless") ||
        getPlatformDisplay == nullptr) {
      state.failure = Error::withDescription(kGLErrorDomain, kGLErrorNoDisplay,
                                             "EGL has no surfaceless platform");
      return;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
      state.failure = Failure(kGLErrorNoDisplay, "cannot initialise the surfaceless EGL display");
      return;
    }
    // After the driver has set up whatever it runs at exit, so that exit first waits for the
    // threads still using EGL.
    WaitForEGLUseAtExit();
    // Contexts are made current without any surface: every frame goes into framebuffers.
    if (!HasToken(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
      state.failure = Error::withDescription(kGLErrorDomain, kGLErrorNoDisplay,
                                             "EGL display cannot make surfaceless contexts");
      return;
    }
    // Attribute and value pairs ending in EGL_NONE. A surface type of 0 asks for no surface
    // support, since contexts are made current without surfaces.
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT,
                                 EGL_SURFACE_TYPE,
                                 0,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Only the first matching config is requested and kept.
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
      state.failure = Failure(kGLErrorNoConfig, "no EGL config for OpenGL ES 2.0 with RGBA8");
      return;
    }
    auto* connection = new EGLDisplayConnection;
    connection->display_ = display;
    connection->config_ = config;
    state.connection = connection;
  });
  // The stored failure is copied out only when setup failed and the caller passed a place for it.
  if (state.connection == nullptr && error != nullptr) *error = state.failure;
  return state.connection;
}

std::string EGLDisplayConnection::ErrorName(EGLint code) {
  switch (code) {
    case EGL_SUCCESS:
      return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
      return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
      return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
      return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
      return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
      return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
      return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
      return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
      return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
      return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
      return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
      return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
      return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
      return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
      return "EGL_CONTEXT_LOST";
  }
  // Codes with no case fall through to hex. For example, 0x1234 gives "EGL error 0x1234", and 32
  // bytes leave room for the prefix plus eight hex digits.
  char text[32];
  std::snprintf(text, sizeof text, "EGL error 0x%04x", static_cast<unsigned>(code));
  return text;
}

}  // namespace platform
