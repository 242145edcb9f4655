#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/error.h"

namespace platform {

// A set of GL contexts that see the same textures, buffers, renderbuffers, shaders and programs.
// Every context is created into a group (a new one when none is given). The group keeps its
// objects alive on its own: contexts may come and go, and a texture made in a context that has
// since been destroyed is still there for the group's other and later contexts.
class GLShareGroup {
 public:
  // A new, empty group, or null with the reason in error when GL is unavailable.
  static std::shared_ptr<GLShareGroup> create(std::optional<Error>* error = nullptr);

  ~GLShareGroup();
  GLShareGroup(const GLShareGroup&) = delete;
  GLShareGroup& operator=(const GLShareGroup&) = delete;

  // The EGL context that anchors the group's objects; never made current. Contexts of the group
  // are created sharing with it. Typed as void* so that this header stays free of EGL.
  void* anchorContext() const { return anchor_; }

 private:
  explicit GLShareGroup(void* anchor) : anchor_(anchor) {}

  void* anchor_;
};

}  // namespace platform
