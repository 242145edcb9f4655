#include "base/port/mutex.h"

#include <cerrno>

#include "base/logging.h"

// The file and line of each check are part of the line it writes, so they are fixed here.
#define KRVx_MUTEX_CHECK(condition, line) \
  KRVx_CHECK_AT(condition, "base/port/mutex.cc", line, #condition " ")

namespace base {
namespace KRVx_internal {

MutexImpl::MutexImpl() {
  // `released_` is built before the platform mutex, as a member listed after it but
  // initialised before this body runs.
  KRVx_MUTEX_CHECK(0 == pthread_mutex_init(&pthread_mutex_, __null), 98);
}

MutexImpl::~MutexImpl() {
  if (locked_) {
    KRVx_MUTEX_CHECK(0 == pthread_mutex_unlock(&pthread_mutex_), 103);
  }
  KRVx_MUTEX_CHECK(0 == pthread_mutex_destroy(&pthread_mutex_), 105);
}

void MutexImpl::Lock() {
  KRVx_MUTEX_CHECK(0 == pthread_mutex_lock(&pthread_mutex_), 109);
  locked_ = true;
}

bool MutexImpl::TryLock() {
  if (pthread_mutex_trylock(&pthread_mutex_) != 0) return false;
  locked_ = true;
  return true;
}

void MutexImpl::Unlock() {
  locked_ = false;
  released_.SignalAll();
  KRVx_MUTEX_CHECK(0 == pthread_mutex_unlock(&pthread_mutex_), 122);
}

CondVarImpl::CondVarImpl() { KRVx_MUTEX_CHECK(0 == pthread_cond_init(&pthread_cv_, __null), 126); }

CondVarImpl::~CondVarImpl() { KRVx_MUTEX_CHECK(0 == pthread_cond_destroy(&pthread_cv_), 129); }

void CondVarImpl::Signal() { KRVx_MUTEX_CHECK(0 == pthread_cond_signal(&pthread_cv_), 131); }

void CondVarImpl::SignalAll() { KRVx_MUTEX_CHECK(0 == pthread_cond_broadcast(&pthread_cv_), 134); }

void CondVarImpl::Wait(MutexImpl* mu) {
  KRVx_MUTEX_CHECK(0 == pthread_cond_wait(&pthread_cv_, &mu->pthread_mutex_), 139);
  // Others may have locked and unlocked meanwhile; the waiter holds the mutex again.
  mu->locked_ = true;
}

bool CondVarImpl::WaitWithDeadline(MutexImpl* mu, KRVx_Time deadline) {
  const timespec ts = LimitedDeadline(deadline);
  const int rc = pthread_cond_timedwait(&pthread_cv_, &mu->pthread_mutex_, &ts);
  mu->locked_ = true;
  if (rc == ETIMEDOUT) return true;
  KRVx_MUTEX_CHECK(rc == 0, 147);
  return false;
}

timespec LimitedDeadline(KRVx_Time deadline) {
  const KRVx_Time earliest = KRVx_UnixEpoch();
  const KRVx_Time latest = KRVx_UnixEpoch() + KRVx_Seconds(2147483647);
  if (deadline < earliest) deadline = earliest;
  if (deadline > latest) deadline = latest;
  return KRVx_ToTimespec(deadline);
}

}  // namespace KRVx_internal
}  // namespace base
