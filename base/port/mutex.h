#pragma once

#include <pthread.h>

#include "base/time/time.h"

// The platform locks under base::KRVx_Mutex and base::KRVx_CondVar: a plain (not recursive)
// POSIX mutex that broadcasts `released` on every unlock, so that threads awaiting a condition
// re-evaluate it, and a POSIX condition variable whose deadlines are absolute calendar times.

namespace base {
namespace KRVx_internal {

class MutexImpl;

class CondVarImpl {
 public:
  CondVarImpl();
  ~CondVarImpl();
  CondVarImpl(const CondVarImpl&) = delete;
  CondVarImpl& operator=(const CondVarImpl&) = delete;

  void Signal();
  void SignalAll();
  // The mutex is released while waiting and held again on return; spurious returns happen.
  void Wait(MutexImpl* mu);
  // True when the deadline passed, false when woken. The deadline is first brought into the
  // range from the Unix epoch to 2^31 - 1 seconds after it.
  bool WaitWithDeadline(MutexImpl* mu, KRVx_Time deadline);

 private:
  pthread_cond_t pthread_cv_;
};

class MutexImpl {
 public:
  MutexImpl();
  ~MutexImpl();
  MutexImpl(const MutexImpl&) = delete;
  MutexImpl& operator=(const MutexImpl&) = delete;

  void Lock();
  void Unlock();
  bool TryLock();
  CondVarImpl* released() { return &released_; }

 private:
  friend class CondVarImpl;
  pthread_mutex_t pthread_mutex_;
  bool locked_ = false;
  CondVarImpl released_;
};

// The deadline handed to the platform: clamped into [epoch, epoch + 2^31 - 1 s].
timespec LimitedDeadline(KRVx_Time deadline);

}  // namespace KRVx_internal
}  // namespace base
