#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gl/gl_context.h"
#include "renderer/ios_gl_context.h"

// The receipt of one context borrowed from the pool: the context that was current when it was
// made, and the borrowed one.
class KRVIOSContextToken {
 public:
  explicit KRVIOSContextToken(std::shared_ptr<platform::GLContext> old_context)
      : oldContext_(std::move(old_context)) {}

  const std::shared_ptr<platform::GLContext>& oldContext() const { return oldContext_; }
  const std::shared_ptr<KRVIOSGLContext>& currentContext() const { return currentContext_; }
  void setCurrentContext(std::shared_ptr<KRVIOSGLContext> context) {
    currentContext_ = std::move(context);
  }

 private:
  const std::shared_ptr<platform::GLContext> oldContext_;
  std::shared_ptr<KRVIOSGLContext> currentContext_;
};

namespace krvcore {
namespace renderer {

using GLContextToken = std::shared_ptr<KRVIOSContextToken>;

// Spare contexts in the one share group of the system, for work that creates or deletes shared
// GL objects away from a drawing context.
class GLContextPool {
 public:
  virtual ~GLContextPool() = default;

  virtual std::shared_ptr<platform::GLShareGroup> GetSystemSharegroup() = 0;
  virtual std::shared_ptr<platform::GLContext> GetCurrentGLContext() = 0;
  virtual int GetNumAllocatedContexts() = 0;
  virtual int GetNumContextsInUse() = 0;
  virtual int GetMaxPoolSize() = 0;
  virtual bool HasContextAvailable() = 0;
  // Makes a spare context current and answers its receipt; null when the calling thread already
  // draws in the system share group. Blocks while every context is out.
  virtual GLContextToken UseAGLContext() = 0;
  // Gives the context back and restores the one current before.
  virtual void ReleaseAGLContext(GLContextToken token) = 0;
  // Whether every context given back is kept for the next borrower (the default), or one spare
  // at most while nothing draws: each context holds driver state of its own (some 2.5 MiB with
  // Mesa's software GL), and the one spare serves the releases that follow the last view.
  // Turning keeping off destroys the spares beyond one.
  virtual void SetKeepsFreeContexts(bool keep) = 0;

  // The process-wide pool, made at first use.
  static GLContextPool* GetGLContextPool();
};

class KRVIOSGLContextPool : public GLContextPool {
 public:
  static constexpr int kMaxPoolSize = 5;

  KRVIOSGLContextPool();
  ~KRVIOSGLContextPool() override;

  std::shared_ptr<platform::GLShareGroup> GetSystemSharegroup() override { return sharegroup_; }
  std::shared_ptr<platform::GLContext> GetCurrentGLContext() override;
  int GetNumAllocatedContexts() override;
  int GetNumContextsInUse() override;
  int GetMaxPoolSize() override { return kMaxPoolSize; }
  bool HasContextAvailable() override;
  GLContextToken UseAGLContext() override;
  void ReleaseAGLContext(GLContextToken token) override;
  void SetKeepsFreeContexts(bool keep) override;

  // Borrowers waiting for a context right now; lets tests see a blocked borrower without timing.
  int GetNumWaitingBorrowers();

 private:
  std::vector<std::shared_ptr<KRVIOSGLContext>> free_list_;
  int64_t allocated_ = 0;
  KRVRenderingAPI api_ = kKRVRenderingAPIOpenGLES2;
  std::shared_ptr<platform::GLShareGroup> sharegroup_;
  // The condition lock: condition 0 while a context can be handed out, 1 when exhausted.
  std::mutex mutex_;
  std::condition_variable condition_changed_;
  int condition_ = 0;
  int waiting_ = 0;
  bool keeps_free_contexts_ = true;
};

// Borrows a pool context for a scope; flushes and gives it back at the end.
class GLScopedContextFromPool {
 public:
  explicit GLScopedContextFromPool(GLContextPool* pool = GLContextPool::GetGLContextPool());
  ~GLScopedContextFromPool();
  GLScopedContextFromPool(const GLScopedContextFromPool&) = delete;
  GLScopedContextFromPool& operator=(const GLScopedContextFromPool&) = delete;

  const GLContextToken& token() const { return token_; }

 private:
  GLContextPool* pool_;
  GLContextToken token_;
};

}  // namespace renderer
}  // namespace krvcore
