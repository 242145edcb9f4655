/*
 * Implements the engine mutex on a POSIX mutex, sending destroy, lock and unlock through the
 * retrying call wrapper so that failures are reported and never stop the program.
 */
#include "base/engine_mutex.h"

#include "base/internal_report.h"

namespace krvcore {
namespace base {
namespace detail {

void ReportMutexCallError(int error) { KRV_REPORT_ERROR_INTERNAL("Mutex fncall error: %d", error); }

}  // namespace detail

KRVx_Mutex::KRVx_Mutex() {
  if (!is_safe_) return;
  // A failed init is only reported; the object is still built, and later calls on it report their
  // own errors.
  const int result = pthread_mutex_init(&mutex_, nullptr);
  if (result != 0) KRV_REPORT_ERROR_INTERNAL("Mutex pthread_mutex_init error: %d", result);
}

KRVx_Mutex::~KRVx_Mutex() {
  if (is_safe_ && destroy_)
    detail::CallMutexFunction([this] { return pthread_mutex_destroy(&mutex_); });
}

void KRVx_Mutex::Lock() {
  if (is_safe_) detail::CallMutexFunction([this] { return pthread_mutex_lock(&mutex_); });
}

void KRVx_Mutex::Unlock() {
  if (is_safe_) detail::CallMutexFunction([this] { return pthread_mutex_unlock(&mutex_); });
}

}  // namespace base
}  // namespace krvcore
