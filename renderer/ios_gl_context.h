#pragma once

#include <memory>

#include "platform/gl/gl_context.h"
#include "renderer/gl_state.h"

// The rendering APIs a context can be made for; the engine draws with OpenGL ES 2.0 only.
enum KRVRenderingAPI : int {
  kKRVRenderingAPIOpenGLES2 = 2,
};

// The GL context class of the system. Each one owns the GL state cache of its context, and
// making one current through setCurrentContext also makes that cache the thread's current
// state, so the cache always describes the context the thread draws with.
class KRVIOSGLContext : public platform::GLContext {
 public:
  // Null (and logged by the platform) when no context can be made, or for an API other than
  // OpenGL ES 2.0.
  static std::shared_ptr<KRVIOSGLContext> initWithAPI(KRVRenderingAPI api);
  static std::shared_ptr<KRVIOSGLContext> initWithAPISharegroup(
      KRVRenderingAPI api, std::shared_ptr<platform::GLShareGroup> sharegroup);
  // A context needs its API; there is no plain initialiser.
  KRVIOSGLContext() = delete;

  ~KRVIOSGLContext() override;

  krvcore::renderer::GLState* glState() const { return gl_state_.get(); }
  KRVRenderingAPI API() const { return api_; }

  // Makes context current on the calling thread, with its state when it is one of ours. Null,
  // or a context that is not ours, leaves the thread with no current state, so nothing on this
  // thread can reach a cache that belongs to a context current elsewhere. False when the
  // platform refuses the switch; the thread then keeps both its context and its state.
  static bool setCurrentContext(const std::shared_ptr<platform::GLContext>& context);

  // The constructor is public only for make_shared; the tag keeps it to the initialisers.
  class PrivateTag {
    PrivateTag() = default;
    friend class KRVIOSGLContext;
  };
  KRVIOSGLContext(PrivateTag, KRVRenderingAPI api,
                  std::shared_ptr<platform::GLShareGroup> sharegroup);

  // The context as one of ours, or null when it is another kind (looked up, not cast blindly:
  // engine classes carry no run-time type information).
  static KRVIOSGLContext* FromContext(const platform::GLContext* context);

 private:
  const KRVRenderingAPI api_;
  std::unique_ptr<krvcore::renderer::ios::IOSGLState> gl_state_;
};
