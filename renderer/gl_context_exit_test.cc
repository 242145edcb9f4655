#include <doctest/doctest.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/dispatch_queue.h"
#include "platform/gl/gles.h"
#include "renderer/gl_context_pool.h"
#include "renderer/gl_scoped_context.h"
#include "renderer/gl_state.h"
#include "renderer/image_data_upload.h"
#include "renderer/ios_gl_context.h"
#include "tests/support/case_in_copy.h"

namespace {

using krvcore::renderer::GLContextPool;
using krvcore::renderer::GLScopedContext;
using krvcore::renderer::GLScopedContextFromPool;
using krvcore::renderer::GLState;
using krvcore::renderer::UploadTextureImage;

constexpr char kGLExitCase[] = "A process ends cleanly while other threads work with GL contexts";
// Set in the copy of the test program that plays the exiting process.
constexpr char kGLExitVariable[] = "KRV_GL_CONTEXT_EXIT_COPY";
// Written by the copy once every worker has worked; the parent looks for it.
constexpr char kGLExitWorking[] = "every GL worker is at work as the process exits";
// Written by a worker whose borrow from the pool answered a token but made no context current:
// a borrow refused at exit must answer none, as callers take a token for a context to work in.
constexpr char kGLExitTokenWithoutContext[] = "a pooled borrow answered a token without a context";
constexpr int kGLExitWorkersPerKind = 2;
// Only keeps a copy whose workers never start from hanging.
constexpr auto kGLExitStartWait = std::chrono::seconds(60);

// How a worker of the exiting process uses GL, round after round, until a round finds no context
// made current for it.
enum class ExitingGLWork {
  // Borrows a context of the pool for each round, as tile builds do.
  PooledContext,
  // Makes a context of its own current for each round, as views release their resources.
  OwnContext,
  // Makes a context for each round and destroys it afterwards, on the worker.
  ContextMadeAndDestroyed,
  // Runs each round on a thread of its own that ends with its context still current.
  ThreadEndsWithContextCurrent,
};
constexpr ExitingGLWork kExitingGLWorks[] = {
    ExitingGLWork::PooledContext, ExitingGLWork::OwnContext, ExitingGLWork::ContextMadeAndDestroyed,
    ExitingGLWork::ThreadEndsWithContextCurrent};

// Counts the workers that have finished a round.
class WorkersAtWork {
 public:
  void arrive() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  bool waitFor(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGLExitStartWait, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Uploads a texture in the calling thread's context and deletes it again; false when the thread
// has no context of ours current.
bool UploadTexture() {
  GLState* gl = GLState::Current();
  if (gl == nullptr) return false;
  constexpr int kSide = 32;
  const std::vector<uint8_t> pixels(kSide * kSide * 4, 0x80);
  uint32_t texture = 0;
  GLState::GenTextures(1, &texture);
  gl->BindTexture(texture);
  const bool uploaded = UploadTextureImage(GL_RGBA, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE,
                                           pixels.data(), pixels.size());
  gl->BindTexture(0);
  GLState::DeleteTextures(1, &texture);
  return uploaded;
}

std::shared_ptr<KRVIOSGLContext> MakeSharedContext() {
  return KRVIOSGLContext::initWithAPISharegroup(
      kKRVRenderingAPIOpenGLES2, GLContextPool::GetGLContextPool()->GetSystemSharegroup());
}

// One round of the work; false once the process's exit refuses it a context.
bool WorkRound(ExitingGLWork work, const std::shared_ptr<KRVIOSGLContext>& own) {
  switch (work) {
    case ExitingGLWork::PooledContext: {
      GLScopedContextFromPool scope;
      if ((scope.token() != nullptr) != (GLState::Current() != nullptr)) {
        std::fputs(kGLExitTokenWithoutContext, stderr);
        std::fputs("\n", stderr);
      }
      return UploadTexture();
    }
    case ExitingGLWork::OwnContext: {
      GLScopedContext scope(own);
      return scope.is_current() && UploadTexture();
    }
    case ExitingGLWork::ContextMadeAndDestroyed: {
      std::shared_ptr<KRVIOSGLContext> context = MakeSharedContext();
      if (context == nullptr) return false;
      GLScopedContext scope(context);
      return scope.is_current() && UploadTexture();
    }
    case ExitingGLWork::ThreadEndsWithContextCurrent: {
      bool worked = false;
      std::thread round([&worked] {
        std::shared_ptr<KRVIOSGLContext> context = MakeSharedContext();
        worked =
            context != nullptr && KRVIOSGLContext::setCurrentContext(context) && UploadTexture();
      });
      round.join();
      return worked;
    }
  }
  return false;
}

// The exiting process's part: workers on the dispatch pool's threads work with GL contexts of
// every kind, and are still at it when the test returns and the process exits.
void WorkWithGLWhileExiting() {
  // Made here, on the main thread, as an application's first view makes it.
  REQUIRE(GLContextPool::GetGLContextPool()->GetSystemSharegroup() != nullptr);
  // Never destroyed: the workers use it while the process exits.
  static WorkersAtWork& atWork = *new WorkersAtWork;
  auto queue = platform::DispatchQueue::global();
  int workers = 0;
  for (ExitingGLWork work : kExitingGLWorks) {
    for (int copy = 0; copy < kGLExitWorkersPerKind; ++copy, ++workers) {
      queue->async([work] {
        std::shared_ptr<KRVIOSGLContext> own =
            work == ExitingGLWork::OwnContext ? MakeSharedContext() : nullptr;
        bool first = true;
        while (WorkRound(work, own)) {
          if (first) atWork.arrive();
          first = false;
        }
      });
    }
  }
  REQUIRE(atWork.waitFor(workers));
  std::fputs(kGLExitWorking, stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

}  // namespace

// GL work on other threads goes on while the process exits: libEGL's teardown at exit must not
// meet an EGL call, nor the driver it unloads a context still current. A fault shows as the
// copy's sanitizer report or crash.
TEST_CASE(kGLExitCase) {
  if (std::getenv(kGLExitVariable) != nullptr) {
    WorkWithGLWhileExiting();
    return;
  }
  krv_testing::ProgramRun run =
      krv_testing::RunCaseInCopy(kGLExitCase, {std::string(kGLExitVariable) + "=1"});
  CAPTURE(run.output);
  CHECK(run.output.find(kGLExitWorking) != std::string::npos);
  CHECK(run.output.find(kGLExitTokenWithoutContext) == std::string::npos);
  // Ended by exit with 0: no crash, and no sanitizer report, which sets a failing exit code.
  CHECK(WIFEXITED(run.status));
  CHECK(WEXITSTATUS(run.status) == 0);
  CHECK(run.output.find("Sanitizer") == std::string::npos);
}
