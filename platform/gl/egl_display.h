#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <optional>
#include <string>

#include "platform/foundation/error.h"

namespace platform {

// Domain of GL context and layer failures; codes below, descriptions name the EGL or GL error.
inline constexpr const char kGLErrorDomain[] = "platform.GL";
enum : int64_t {
  kGLErrorNoDisplay = 1,
  kGLErrorNoConfig = 2,
  kGLErrorContextCreation = 3,
  kGLErrorMakeCurrent = 4,
  // The process has begun to exit: EGL is no longer open to threads other than exit's own.
  kGLErrorProcessExiting = 5,
};

// The process-wide EGL display on Mesa's surfaceless platform and the one ES 2.0 config every
// context uses. Initialised once, on first use, from whichever thread gets there first; never
// terminated, because contexts may be current on other threads until the process ends.
class EGLDisplayConnection {
 public:
  // The connection, or null with the reason in error when the display or a config is missing.
  // The outcome of the first attempt is kept: a machine without the platform stays without it.
  static const EGLDisplayConnection* Shared(std::optional<Error>* error = nullptr);

  EGLDisplay display() const { return display_; }
  EGLConfig config() const { return config_; }

  // Readable name of an EGL error code ("EGL_BAD_ACCESS"); hexadecimal for unknown codes.
  static std::string ErrorName(EGLint code);

 private:
  EGLDisplayConnection() = default;

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
};

}  // namespace platform
