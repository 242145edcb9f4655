#include "base/synchronization/once.h"

#include <sched.h>

#include <cerrno>
#include <ctime>
#include <new>

namespace base {
namespace KRVx_subtle {

namespace {
// The drand48 generator's state, shared by every delaying thread. Races only make the sleeps
// less random, so relaxed access is enough.
std::atomic<uint64_t> delay_rand{0};
}  // namespace

int32_t SpinLockWait(std::atomic<int32_t>* w, int n, const SpinLockWaitTransition trans[],
                     int scheduling_mode) {
  for (int loop = 0;; ++loop) {
    int32_t v = w->load(std::memory_order_acquire);
    int i = 0;
    while (i < n && trans[i].from != v) ++i;
    if (i == n) {
      SpinLockDelay(w, v, loop, scheduling_mode);
      continue;
    }
    if (trans[i].to == v || w->compare_exchange_strong(v, trans[i].to, std::memory_order_seq_cst)) {
      if (trans[i].done) return v;
    }
    // Either a transition that is not the end, or the word changed under the swap: look again
    // at once.
  }
}

void SpinLockDelay(std::atomic<int32_t>*, int32_t, int loop, int) {
  if (loop == 0) return;
  const int saved_errno = errno;
  if (loop == 1) {
    sched_yield();
  } else {
    uint64_t state = delay_rand.load(std::memory_order_relaxed);
    state = state * 0x5DEECE66Dull + 0xB;
    delay_rand.store(state, std::memory_order_relaxed);
    const int shift = 44 - (loop < 32 ? loop : 32) / 8;
    timespec ts{};
    ts.tv_nsec = static_cast<uint32_t>((state << 16) >> shift);
    if (ts.tv_nsec >= 1000000000) ts.tv_nsec = 999999999;
    nanosleep(&ts, nullptr);
  }
  errno = saved_errno;
}

void SpinLockWake(std::atomic<int32_t>*, bool) {}

}  // namespace KRVx_subtle
}  // namespace base

void KRVx_OrvaneOnceInternalInit(OrvaneOnceType* control, void (*func)(),
                                 void (*func_with_arg)(void*), void* arg, int scheduling_mode) {
  static const base::KRVx_subtle::SpinLockWaitTransition trans[] = {
      {KRVx_kOnceInit, KRVx_kOnceRunning, true},
      {KRVx_kOnceRunning, KRVx_kOnceWaiter, false},
      {KRVx_kOnceDone, KRVx_kOnceDone, true},
  };
  int32_t expected = KRVx_kOnceInit;
  while (
      !control->compare_exchange_strong(expected, KRVx_kOnceRunning, std::memory_order_seq_cst)) {
    if (expected != KRVx_kOnceInit) {
      // Someone else runs or ran it. A result of 0 means this thread took the control from
      // "not started" to "running" itself while waiting.
      if (base::KRVx_subtle::SpinLockWait(control, 3, trans, scheduling_mode) != KRVx_kOnceInit) {
        return;
      }
      break;
    }
  }
  if (func != nullptr) {
    func();
  } else if (func_with_arg != nullptr) {
    func_with_arg(arg);
  }
  const int32_t old = control->exchange(KRVx_kOnceDone, std::memory_order_seq_cst);
  if (old == KRVx_kOnceWaiter) base::KRVx_subtle::SpinLockWake(control, true);
}

void KRVx_OrvaneOnceInternalInitSchedCoopAndKernel(OrvaneOnceType* control, void (*func)()) {
  KRVx_OrvaneOnceInternalInit(control, func, nullptr, nullptr, KRVx_kSchedulingCoopAndKernel);
}
