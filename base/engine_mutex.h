#pragma once

#include <pthread.h>

namespace krvcore {
namespace base {

// The engine mutex: a plain, non-recursive POSIX mutex embedded by value in the objects it
// guards (a thread that locks it twice deadlocks). Failed mutex calls never stop the program:
// they are reported and the caller goes on as though the call had worked.
class KRVx_Mutex {
 public:
  KRVx_Mutex();
  ~KRVx_Mutex();
  KRVx_Mutex(const KRVx_Mutex&) = delete;
  KRVx_Mutex& operator=(const KRVx_Mutex&) = delete;

  void Lock();
  void Unlock();

 private:
  pthread_mutex_t mutex_;
  // Both are true for every mutex in the system; they have no setter.
  bool is_safe_ = true;
  bool destroy_ = true;
};

// Scope lock: locks at construction, unlocks at destruction.
class MutexLock {
 public:
  explicit MutexLock(KRVx_Mutex* mutex) : mutex_(mutex) { mutex_->Lock(); }
  ~MutexLock() { mutex_->Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  KRVx_Mutex* mutex_;
};

// The engine has no shared mode: readers and writers both take the mutex exclusively.
class ReaderMutexLock : public MutexLock {
 public:
  using MutexLock::MutexLock;
};
class WriterMutexLock : public MutexLock {
 public:
  using MutexLock::MutexLock;
};

namespace detail {

// Runs a mutex call, repeating it while it is interrupted; reports any other failure. Returns
// the final result.
template <class Call>
int CallMutexFunction(Call&& call);
void ReportMutexCallError(int error);

template <class Call>
int CallMutexFunction(Call&& call) {
  constexpr int kInterrupted = 4;  // EINTR
  int result;
  do {
    result = call();
  } while (result == kInterrupted);
  if (result != 0) ReportMutexCallError(result);
  return result;
}

}  // namespace detail

}  // namespace base
}  // namespace krvcore
