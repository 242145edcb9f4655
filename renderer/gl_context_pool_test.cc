/*
 * Drives KRVIOSGLContextPool instances made by each test, not the process-wide pool. The cases
 * cover borrowing and giving back on a worker thread and the null answer for a caller already in
 * the share group. They also cover blocking once kMaxPoolSize contexts are out and shrinking while
 * keeping free contexts is off. Threads coordinate through a latch, semaphores and the pool's
 * count of waiting borrowers, so no step depends on timing.
 */
#include "renderer/gl_context_pool.h"

#include <doctest/doctest.h>

#include <atomic>
#include <latch>
#include <semaphore>
#include <thread>
#include <vector>

#include "renderer/gl_commands.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/gl_state.h"

using krvcore::renderer::GLCommands;
using krvcore::renderer::GLContextToken;
using krvcore::renderer::GLState;
using krvcore::renderer::KRVIOSGLContextPool;

TEST_CASE("GL context pool borrowing on another thread leaves no state behind") {
  // The constructor makes one context, so each test starts with one allocated and free.
  KRVIOSGLContextPool pool;
  REQUIRE(pool.GetSystemSharegroup() != nullptr);
  bool had_state = false, state_matched = false, state_cleared = false, commands_cleared = false,
       context_cleared = false;
  std::thread worker([&] {
    // The worker thread has no current context, so it gets a pool context and a token.
    GLContextToken token = pool.UseAGLContext();
    if (token == nullptr) return;
    had_state = GLState::Current() != nullptr;
    // Borrowing makes the context's state cache current, and that same object serves as the
    // thread's GLCommands.
    state_matched = GLState::Current() == token->currentContext()->glState() &&
                    GLCommands::Current() == GLState::Current();
    // Release restores the context current before, none here, so state, commands and context are
    // all cleared.
    pool.ReleaseAGLContext(token);
    state_cleared = GLState::Current() == nullptr;
    commands_cleared = GLCommands::Current() == nullptr;
    context_cleared = platform::GLContext::current() == nullptr;
  });
  worker.join();
  CHECK(had_state);
  CHECK(state_matched);
  CHECK(state_cleared);
  CHECK(commands_cleared);
  CHECK(context_cleared);
  CHECK(pool.GetNumContextsInUse() == 0);
}

TEST_CASE("GL context pool borrower already in the share group gets no token") {
  KRVIOSGLContextPool pool;
  auto own =
      KRVIOSGLContext::initWithAPISharegroup(kKRVRenderingAPIOpenGLES2, pool.GetSystemSharegroup());
  REQUIRE(own != nullptr);
  REQUIRE(KRVIOSGLContext::setCurrentContext(own));
  // The caller already draws in the system share group: nothing is taken, and its own state stays
  // current.
  CHECK(pool.UseAGLContext() == nullptr);
  CHECK(GLState::Current() == own->glState());
  CHECK(pool.GetNumContextsInUse() == 0);
  KRVIOSGLContext::setCurrentContext(nullptr);
  CHECK(GLState::Current() == nullptr);
}

TEST_CASE("GL context pool blocks the sixth borrower until a context comes back") {
  KRVIOSGLContextPool pool;
  // Five holders exhaust the pool: the first takes the constructor's context, and the other four
  // each create one.
  constexpr int kHolders = KRVIOSGLContextPool::kMaxPoolSize;
  std::latch all_borrowed(kHolders);
  std::vector<std::unique_ptr<std::binary_semaphore>> give_back;
  for (int i = 0; i < kHolders; ++i)
    give_back.push_back(std::make_unique<std::binary_semaphore>(0));
  std::atomic<bool> first_returned{false};
  std::atomic<int> holders_with_context{0};

  std::vector<std::thread> holders;
  for (int i = 0; i < kHolders; ++i) {
    holders.emplace_back([&, i] {
      GLContextToken token = pool.UseAGLContext();
      if (token != nullptr) ++holders_with_context;
      all_borrowed.count_down();
      // Each holder waits on its own semaphore, so the test picks which context comes back first.
      give_back[i]->acquire();
      if (i == 0) first_returned = true;
      pool.ReleaseAGLContext(token);
    });
  }
  all_borrowed.wait();
  CHECK(holders_with_context == kHolders);
  CHECK(pool.GetNumAllocatedContexts() == kHolders);
  CHECK(pool.GetNumContextsInUse() == kHolders);
  // The free list is empty with 5 allocated, so the pool reports none available.
  CHECK_FALSE(pool.HasContextAvailable());

  std::atomic<bool> sixth_got_context{false};
  std::atomic<bool> sixth_saw_return{false};
  std::thread sixth([&] {
    GLContextToken token = pool.UseAGLContext();
    // Read after the borrow returns: true only if the sixth waited for holder 0's release.
    sixth_saw_return = first_returned.load();
    sixth_got_context = token != nullptr;
    pool.ReleaseAGLContext(token);
  });
  // The sixth borrower is known to be waiting inside the pool before any context comes back.
  while (pool.GetNumWaitingBorrowers() == 0) std::this_thread::yield();
  CHECK_FALSE(sixth_got_context.load());
  // Holder 0's context goes onto the free list and the pool becomes available again, which wakes
  // the sixth to take it.
  give_back[0]->release();
  sixth.join();
  CHECK(sixth_got_context);
  CHECK(sixth_saw_return);
  for (int i = 1; i < kHolders; ++i) give_back[i]->release();
  for (std::thread& holder : holders) holder.join();
  // The sixth reused a returned context, so no sixth one was ever created.
  CHECK(pool.GetNumAllocatedContexts() == kHolders);
  CHECK(pool.GetNumContextsInUse() == 0);
  CHECK(pool.HasContextAvailable());
}

TEST_CASE("GL context pool keeps one spare context at most while keeping is off") {
  KRVIOSGLContextPool pool;
  REQUIRE(renderer_gl_test::BorrowAtOnce(pool, 3));
  CHECK(pool.GetNumAllocatedContexts() == 3);

  // Turning keeping off keeps the first of the three free contexts and destroys the other two.
  pool.SetKeepsFreeContexts(false);
  CHECK(pool.GetNumAllocatedContexts() == 1);
  CHECK(pool.GetNumContextsInUse() == 0);
  // Borrowing still works, past the spare too; what comes back beyond one spare goes.
  REQUIRE(renderer_gl_test::BorrowAtOnce(pool, 3));
  // The spare and two new contexts go out; on return the first back fills the empty free list and
  // the other two are destroyed.
  CHECK(pool.GetNumAllocatedContexts() == 1);
  CHECK(pool.HasContextAvailable());

  pool.SetKeepsFreeContexts(true);
  REQUIRE(renderer_gl_test::BorrowAtOnce(pool, 2));
  // With keeping on again, the spare and one new context both stay on return.
  CHECK(pool.GetNumAllocatedContexts() == 2);
  CHECK(pool.GetNumContextsInUse() == 0);
}
