#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "base/port/mutex.h"
#include "base/synchronization/once.h"
#include "base/time/time.h"

// The general base library's lock, condition variable and conditions. The implementation of a
// lock is built on first use, so a static lock made with KRVx_kLinkerInitialized (all zeros)
// works before any constructor has run and is never torn down at exit. Readers are not shared:
// a reader lock is the exclusive lock.

namespace base {

struct KRVx_LinkerInitialized {};
inline constexpr KRVx_LinkerInitialized KRVx_kLinkerInitialized{};

namespace KRVx_internal {

// A dynamic flag, a once control and room for one T, all zero in a static that was never
// constructed.
template <typename T>
class SynchronizationStorage {
 public:
  constexpr SynchronizationStorage() = default;
  explicit SynchronizationStorage(bool is_dynamic) : is_dynamic_(is_dynamic) {}
  ~SynchronizationStorage() {
    if (is_dynamic_) get()->~T();
  }
  SynchronizationStorage(const SynchronizationStorage&) = delete;
  SynchronizationStorage& operator=(const SynchronizationStorage&) = delete;

  T* get() {
    if (once_.load(std::memory_order_seq_cst) != KRVx_kOnceDone) {
      KRVx_OrvaneOnceInternalInit(&once_, nullptr, &OrvaneOnceInitArg<T>::Run, space_,
                                  KRVx_kSchedulingCoopAndKernel);
    }
    return std::launder(reinterpret_cast<T*>(space_));
  }

 private:
  bool is_dynamic_ = false;
  OrvaneOnceType once_{KRVx_kOnceInit};
  alignas(T) unsigned char space_[sizeof(T)] = {};
};

}  // namespace KRVx_internal

// A result callback that a condition can run repeatedly.
template <typename R>
class KRVx_ResultCallback {
 public:
  virtual ~KRVx_ResultCallback() = default;
  virtual bool IsRepeatable() const = 0;
  virtual R Run() = 0;
};

class KRVx_Condition {
 public:
  // Always true.
  constexpr KRVx_Condition() = default;
  // Holds when func(arg) is true.
  KRVx_Condition(bool (*func)(void*), void* arg);
  // Holds while *cond is true.
  explicit KRVx_Condition(const bool* cond);
  // Holds when the callback answers true; a one-shot callback is a fatal check.
  explicit KRVx_Condition(KRVx_ResultCallback<bool>* callback);

  static const KRVx_Condition kTrue;

  // Always called with the mutex held.
  bool Eval() const;
  // Whether a and b surely hold at the same times; null stands for the always-true condition.
  static bool GuaranteedEqual(const KRVx_Condition* a, const KRVx_Condition* b);

 private:
  using Method = bool (KRVx_ResultCallback<bool>::*)();
  static bool CallFunction(const KRVx_Condition* c);
  static bool CallMethod(const KRVx_Condition* c);

  bool (*eval_)(const KRVx_Condition*) = nullptr;
  bool (*function_)(void*) = nullptr;
  Method method_ = nullptr;
  void* arg_ = nullptr;
};

class KRVx_Mutex {
 public:
  KRVx_Mutex() : storage_(true) {}
  // For statics: all zeros, usable without construction, never destroyed.
  explicit constexpr KRVx_Mutex(KRVx_LinkerInitialized) {}
  KRVx_Mutex(const KRVx_Mutex&) = delete;
  KRVx_Mutex& operator=(const KRVx_Mutex&) = delete;

  void Lock() { impl()->Lock(); }
  void Unlock() { impl()->Unlock(); }
  bool TryLock() { return impl()->TryLock(); }
  void ReaderLock() { Lock(); }
  void ReaderUnlock() { Unlock(); }
  void WriterLock() { Lock(); }
  void WriterUnlock() { Unlock(); }

  // With the mutex held: returns once cond holds.
  void Await(const KRVx_Condition& cond);
  void LockWhen(const KRVx_Condition& cond);
  // True when cond holds, false on time-out; the mutex is held on return either way.
  bool AwaitWithDeadline(const KRVx_Condition& cond, KRVx_Time deadline);
  bool AwaitWithTimeout(const KRVx_Condition& cond, KRVx_Duration timeout);
  bool LockWhenWithDeadline(const KRVx_Condition& cond, KRVx_Time deadline);
  bool LockWhenWithTimeout(const KRVx_Condition& cond, KRVx_Duration timeout);
  void ReaderLockWhen(const KRVx_Condition& cond) { LockWhen(cond); }
  bool ReaderLockWhenWithDeadline(const KRVx_Condition& cond, KRVx_Time deadline) {
    return LockWhenWithDeadline(cond, deadline);
  }
  bool ReaderLockWhenWithTimeout(const KRVx_Condition& cond, KRVx_Duration timeout) {
    return LockWhenWithTimeout(cond, timeout);
  }

  // Debugging hooks of the interface; this implementation keeps no such state.
  void EnableDebugLog(const char*) {}
  void EnableInvariantDebugging(void (*)(void*), void*) {}
  void ForgetDeadlockInfo() {}
  void AssertHeld() const {}
  void AssertReaderHeld() const {}
  void AssertNotHeld() const {}

  KRVx_internal::MutexImpl* impl() { return storage_.get(); }

 private:
  KRVx_internal::SynchronizationStorage<KRVx_internal::MutexImpl> storage_;
};

class KRVx_CondVar {
 public:
  KRVx_CondVar() : storage_(true) {}
  explicit constexpr KRVx_CondVar(KRVx_LinkerInitialized) {}
  KRVx_CondVar(const KRVx_CondVar&) = delete;
  KRVx_CondVar& operator=(const KRVx_CondVar&) = delete;

  void Signal() { impl()->Signal(); }
  void SignalAll() { impl()->SignalAll(); }
  // mu must be held; it is released while waiting. Spurious returns happen.
  void Wait(KRVx_Mutex* mu);
  // True when the deadline passed, false when woken.
  bool WaitWithDeadline(KRVx_Mutex* mu, KRVx_Time deadline);
  bool WaitWithTimeout(KRVx_Mutex* mu, KRVx_Duration timeout);
  void EnableDebugLog(const char*) {}

  KRVx_internal::CondVarImpl* impl() { return storage_.get(); }

 private:
  KRVx_internal::SynchronizationStorage<KRVx_internal::CondVarImpl> storage_;
};

class MutexLock {
 public:
  explicit MutexLock(KRVx_Mutex* mu) : mu_(mu) { mu_->Lock(); }
  ~MutexLock() { mu_->Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  KRVx_Mutex* const mu_;
};

class ReaderMutexLock {
 public:
  explicit ReaderMutexLock(KRVx_Mutex* mu) : mu_(mu) { mu_->ReaderLock(); }
  ~ReaderMutexLock() { mu_->ReaderUnlock(); }
  ReaderMutexLock(const ReaderMutexLock&) = delete;
  ReaderMutexLock& operator=(const ReaderMutexLock&) = delete;

 private:
  KRVx_Mutex* const mu_;
};

class WriterMutexLock {
 public:
  explicit WriterMutexLock(KRVx_Mutex* mu) : mu_(mu) { mu_->WriterLock(); }
  ~WriterMutexLock() { mu_->WriterUnlock(); }
  WriterMutexLock(const WriterMutexLock&) = delete;
  WriterMutexLock& operator=(const WriterMutexLock&) = delete;

 private:
  KRVx_Mutex* const mu_;
};

}  // namespace base
