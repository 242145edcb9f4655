#include "renderer/gl_context_pool.h"

#include <iterator>

#include "base/internal_report.h"
#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gles.h"

namespace krvcore {
namespace renderer {

GLContextPool* GLContextPool::GetGLContextPool() {
  // Lives until the process ends, so contexts borrowed during exit stay valid.
  static GLContextPool* pool = new KRVIOSGLContextPool();
  return pool;
}

KRVIOSGLContextPool::KRVIOSGLContextPool() {
  std::shared_ptr<KRVIOSGLContext> first = KRVIOSGLContext::initWithAPI(kKRVRenderingAPIOpenGLES2);
  if (first == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("Could not create the first context of the GL context pool");
    return;
  }
  api_ = first->API();
  sharegroup_ = first->sharegroup();
  free_list_.push_back(std::move(first));
  allocated_ = 1;
}

KRVIOSGLContextPool::~KRVIOSGLContextPool() = default;

std::shared_ptr<platform::GLContext> KRVIOSGLContextPool::GetCurrentGLContext() {
  return platform::GLContext::current();
}

int KRVIOSGLContextPool::GetNumAllocatedContexts() {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<int>(allocated_);
}

int KRVIOSGLContextPool::GetNumContextsInUse() {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<int>(allocated_ - static_cast<int64_t>(free_list_.size()));
}

bool KRVIOSGLContextPool::HasContextAvailable() {
  std::lock_guard<std::mutex> hold(mutex_);
  return condition_ == 0;
}

int KRVIOSGLContextPool::GetNumWaitingBorrowers() {
  std::lock_guard<std::mutex> hold(mutex_);
  return waiting_;
}

GLContextToken KRVIOSGLContextPool::UseAGLContext() {
  std::shared_ptr<platform::GLContext> current = platform::GLContext::current();
  // A caller already in the system share group can create shared objects where it is.
  if (current != nullptr && sharegroup_ != nullptr && current->sharegroup() == sharegroup_) {
    return nullptr;
  }
  auto token = std::make_shared<KRVIOSContextToken>(std::move(current));
  std::shared_ptr<KRVIOSGLContext> context;
  {
    std::unique_lock<std::mutex> hold(mutex_);
    ++waiting_;
    condition_changed_.wait(hold, [this] { return condition_ == 0; });
    --waiting_;
    if (!free_list_.empty()) {
      context = std::move(free_list_.back());
      free_list_.pop_back();
    } else {
      context = KRVIOSGLContext::initWithAPISharegroup(api_, sharegroup_);
      if (context != nullptr) ++allocated_;
    }
    condition_ = free_list_.empty() && allocated_ >= kMaxPoolSize ? 1 : 0;
  }
  if (context == nullptr) {
    // Nothing was taken from the pool; the caller goes on without a context of its own.
    KRV_REPORT_ERROR_INTERNAL("Could not create a context for the GL context pool");
    return nullptr;
  }
  if (!KRVIOSGLContext::setCurrentContext(context)) {
    // The platform refuses the switch once the process has begun to exit, so that no thread
    // starts GL work that EGL's teardown could meet. The context goes back, and the caller goes
    // on without one.
    KRV_REPORT_ERROR_INTERNAL("Could not make a pooled GL context current");
    token->setCurrentContext(std::move(context));
    ReleaseAGLContext(std::move(token));
    return nullptr;
  }
  token->setCurrentContext(std::move(context));
  return token;
}

void KRVIOSGLContextPool::ReleaseAGLContext(GLContextToken token) {
  if (token == nullptr) return;
  // Restoring through KRVIOSGLContext also clears or switches the thread's GL state, so the
  // borrower keeps no pointer to the cache of a context that other threads may now use. It
  // happens before the context is listed as free: a context current here cannot be made current
  // by the next borrower.
  KRVIOSGLContext::setCurrentContext(token->oldContext());
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (token->currentContext() != nullptr) {
      if (keeps_free_contexts_ || free_list_.empty()) {
        free_list_.push_back(token->currentContext());
      } else {
        --allocated_;
      }
    }
    condition_ = 0;
  }
  condition_changed_.notify_all();
  // A context not kept is destroyed here, when the token (the last owner) goes, outside the lock.
}

void KRVIOSGLContextPool::SetKeepsFreeContexts(bool keep) {
  std::vector<std::shared_ptr<KRVIOSGLContext>> released;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    keeps_free_contexts_ = keep;
    if (keep || free_list_.size() <= 1) return;
    released.assign(std::make_move_iterator(free_list_.begin() + 1),
                    std::make_move_iterator(free_list_.end()));
    free_list_.resize(1);
    allocated_ -= static_cast<int64_t>(released.size());
    condition_ = 0;
  }
  condition_changed_.notify_all();
}

GLScopedContextFromPool::GLScopedContextFromPool(GLContextPool* pool)
    : pool_(pool), token_(pool->UseAGLContext()) {}

GLScopedContextFromPool::~GLScopedContextFromPool() {
  // Objects made here must be complete before another context draws with them.
  if (platform::GLContext::currentUnretained() != nullptr) {
    platform::GLDriverLock lock;
    glFlush();
  }
  pool_->ReleaseAGLContext(std::move(token_));
}

}  // namespace renderer
}  // namespace krvcore
