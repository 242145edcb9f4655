#include "renderer/ios_gl_context.h"

#include <mutex>
#include <unordered_set>

#include "base/internal_report.h"

namespace {

// Every live context of ours, so that a platform context can be recognised as one. Never
// destroyed: a render thread may still make a context current while the process exits.
std::mutex& RegistryMutex() {
  static std::mutex& mutex = *new std::mutex;
  return mutex;
}
std::unordered_set<const platform::GLContext*>& Registry() {
  static auto& registry = *new std::unordered_set<const platform::GLContext*>;
  return registry;
}

}  // namespace

KRVIOSGLContext::KRVIOSGLContext(PrivateTag, KRVRenderingAPI api,
                                 std::shared_ptr<platform::GLShareGroup> sharegroup)
    : platform::GLContext(std::move(sharegroup)),
      api_(api),
      gl_state_(std::make_unique<krvcore::renderer::ios::IOSGLState>()) {
  std::lock_guard<std::mutex> hold(RegistryMutex());
  Registry().insert(this);
}

std::shared_ptr<KRVIOSGLContext> KRVIOSGLContext::initWithAPI(KRVRenderingAPI api) {
  return initWithAPISharegroup(api, nullptr);
}

std::shared_ptr<KRVIOSGLContext> KRVIOSGLContext::initWithAPISharegroup(
    KRVRenderingAPI api, std::shared_ptr<platform::GLShareGroup> sharegroup) {
  if (api != kKRVRenderingAPIOpenGLES2) {
    KRV_REPORT_ERROR_INTERNAL("Unsupported rendering API %d", static_cast<int>(api));
    return nullptr;
  }
  auto context = std::make_shared<KRVIOSGLContext>(PrivateTag{}, api, std::move(sharegroup));
  if (!context->isValid()) return nullptr;
  return context;
}

// The state is destroyed with this context current, so the programs it caches are deleted on
// the context that made them. The thread's slot is then put back to the state of whatever
// context the platform restores (ours, or none for a foreign context).
KRVIOSGLContext::~KRVIOSGLContext() {
  {
    std::lock_guard<std::mutex> hold(RegistryMutex());
    Registry().erase(this);
  }
  using krvcore::renderer::GLState;
  using krvcore::renderer::ios::IOSGLState;
  GLState* previous = GLState::Current();
  if (previous == gl_state_.get()) previous = nullptr;
  if (isValid()) {
    performWhileCurrent([this] {
      IOSGLState::SetCurrent(gl_state_.get());
      gl_state_.reset();
      IOSGLState::SetCurrent(nullptr);
    });
  }
  gl_state_.reset();
  IOSGLState::SetCurrent(previous);
}

KRVIOSGLContext* KRVIOSGLContext::FromContext(const platform::GLContext* context) {
  if (context == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(RegistryMutex());
  if (Registry().count(context) == 0) return nullptr;
  return static_cast<KRVIOSGLContext*>(const_cast<platform::GLContext*>(context));
}

bool KRVIOSGLContext::setCurrentContext(const std::shared_ptr<platform::GLContext>& context) {
  if (!platform::GLContext::setCurrent(context)) return false;
  KRVIOSGLContext* ours = FromContext(context.get());
  krvcore::renderer::ios::IOSGLState::SetCurrent(ours != nullptr ? ours->glState() : nullptr);
  return true;
}
