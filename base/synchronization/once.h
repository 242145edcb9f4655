#pragma once

#include <atomic>
#include <cstdint>

// Once-initialisation with a spin-and-sleep wait. A zero-filled control is "not started", so a
// static control needs no constructor. Waiters poll with growing sleeps rather than being woken.

using OrvaneOnceType = std::atomic<int32_t>;

inline constexpr int32_t KRVx_kOnceInit = 0;
inline constexpr int32_t KRVx_kOnceRunning = 0x65C2937B;
inline constexpr int32_t KRVx_kOnceWaiter = 0x05A308D2;
inline constexpr int32_t KRVx_kOnceDone = 0x3F2D8AB0;

// The scheduling mode is passed along and changes nothing.
inline constexpr int KRVx_kSchedulingCoopAndKernel = 1;

// Runs func (or, when it is null, func_with_arg(arg)) exactly once per control; every caller
// returns only after the control is done.
void KRVx_OrvaneOnceInternalInit(OrvaneOnceType* control, void (*func)(),
                                 void (*func_with_arg)(void*), void* arg, int scheduling_mode);
void KRVx_OrvaneOnceInternalInitSchedCoopAndKernel(OrvaneOnceType* control, void (*func)());

// The caller's fast path: only a control that is not yet done pays for the call.
inline void KRVx_OrvaneOnceInit(OrvaneOnceType* control, void (*func)()) {
  if (control->load(std::memory_order_acquire) != KRVx_kOnceDone) {
    KRVx_OrvaneOnceInternalInitSchedCoopAndKernel(control, func);
  }
}

// The adaptor through which a construction function taking a T pointer runs once.
template <typename T>
struct OrvaneOnceInitArg {
  static void Run(void* arg) { new (arg) T(); }
};

namespace base {
namespace KRVx_subtle {

struct SpinLockWaitTransition {
  int32_t from;
  int32_t to;
  bool done;
};

// Waits until a transition marked done is taken; answers the value the word held then.
int32_t SpinLockWait(std::atomic<int32_t>* w, int n, const SpinLockWaitTransition trans[],
                     int scheduling_mode);
// Loop 0 returns at once, loop 1 yields, later loops sleep for a growing pseudo-random time.
void SpinLockDelay(std::atomic<int32_t>* w, int32_t value, int loop, int scheduling_mode);
// Waiters poll, so there is nobody to wake.
void SpinLockWake(std::atomic<int32_t>* w, bool all);

}  // namespace KRVx_subtle
}  // namespace base
