/*
 * Evaluates conditions and waits on them under the mutex. A condition keeps a dispatch pointer
 * that calls either a plain function with its argument or a repeatable callback's Run; a null
 * pointer means always true. Await and its deadline forms loop on the implementation's released
 * condition variable until the condition holds, and the LockWhen forms lock first and then await.
 * Every wait first signals all waiters on released, because giving up the mutex may make their
 * conditions true.
 */
#include "base/synchronization/mutex.h"

#include "base/logging.h"

namespace base {

// Default-built, so eval_ is null and Eval always answers true.
const KRVx_Condition KRVx_Condition::kTrue;

namespace {
// Lets the bool-pointer form reuse CallFunction with the flag's address as argument.
bool DereferenceBool(void* arg) { return *static_cast<const bool*>(arg); }
}  // namespace

KRVx_Condition::KRVx_Condition(bool (*func)(void*), void* arg)
    : eval_(&CallFunction), function_(func), arg_(arg) {}

KRVx_Condition::KRVx_Condition(const bool* cond)
    : eval_(&CallFunction), function_(&DereferenceBool), arg_(const_cast<bool*>(cond)) {}

KRVx_Condition::KRVx_Condition(KRVx_ResultCallback<bool>* callback)
    : eval_(&CallMethod), method_(&KRVx_ResultCallback<bool>::Run), arg_(callback) {
  // A one-shot callback would be gone after its first evaluation, and a condition is evaluated
  // again after every release of the mutex.
  KRVx_CHECK(callback->IsRepeatable());
}

// The stored function gets the stored argument, as in IsZero with a counter's address.
bool KRVx_Condition::CallFunction(const KRVx_Condition* c) { return c->function_(c->arg_); }

bool KRVx_Condition::CallMethod(const KRVx_Condition* c) {
  auto* callback = static_cast<KRVx_ResultCallback<bool>*>(c->arg_);
  return (callback->*(c->method_))();
}

// A null dispatch pointer means always true, without any call.
bool KRVx_Condition::Eval() const { return eval_ == nullptr || eval_(this); }

// A null pointer and a default condition both mean always true. Otherwise all fields must match:
// the same function on the same address are equal, while the same function on another address is
// not.
bool KRVx_Condition::GuaranteedEqual(const KRVx_Condition* a, const KRVx_Condition* b) {
  if (a == nullptr) return b == nullptr || b->eval_ == nullptr;
  if (b == nullptr || b->eval_ == nullptr) return a->eval_ == nullptr;
  return a->eval_ == b->eval_ && a->function_ == b->function_ && a->arg_ == b->arg_ &&
         a->method_ == b->method_;
}

void KRVx_Mutex::Await(const KRVx_Condition& cond) {
  // A condition that already holds returns without waiting or waking anyone.
  if (cond.Eval()) return;
  KRVx_internal::MutexImpl* mu = impl();
  do {
    // The wait releases the mutex, which may be what another awaiter is waiting for.
    mu->released()->SignalAll();
    // Waking is not proof that the condition holds, since any release signals it and returns can
    // be spurious, so the loop evaluates it again.
    mu->released()->Wait(mu);
  } while (!cond.Eval());
}

void KRVx_Mutex::LockWhen(const KRVx_Condition& cond) {
  Lock();
  Await(cond);
}

bool KRVx_Mutex::AwaitWithDeadline(const KRVx_Condition& cond, KRVx_Time deadline) {
  if (cond.Eval()) return true;
  KRVx_internal::MutexImpl* mu = impl();
  for (;;) {
    mu->released()->SignalAll();
    // Once the wait reports the deadline passed, false is returned without evaluating the
    // condition again.
    if (mu->released()->WaitWithDeadline(mu, deadline)) return false;
    if (cond.Eval()) return true;
  }
}

bool KRVx_Mutex::AwaitWithTimeout(const KRVx_Condition& cond, KRVx_Duration timeout) {
  // The timeout becomes one absolute deadline, so repeated wake-ups do not extend the wait.
  return AwaitWithDeadline(cond, KRVx_Now() + timeout);
}

bool KRVx_Mutex::LockWhenWithDeadline(const KRVx_Condition& cond, KRVx_Time deadline) {
  Lock();
  return AwaitWithDeadline(cond, deadline);
}

bool KRVx_Mutex::LockWhenWithTimeout(const KRVx_Condition& cond, KRVx_Duration timeout) {
  // The deadline counts from the call, not from when the lock was obtained.
  const KRVx_Time deadline = KRVx_Now() + timeout;
  Lock();
  return AwaitWithDeadline(cond, deadline);
}

void KRVx_CondVar::Wait(KRVx_Mutex* mu) {
  KRVx_internal::MutexImpl* m = mu->impl();
  // Waiting gives up mu, so awaiters of the mutex are woken first to re-check their conditions.
  m->released()->SignalAll();
  impl()->Wait(m);
}

bool KRVx_CondVar::WaitWithDeadline(KRVx_Mutex* mu, KRVx_Time deadline) {
  KRVx_internal::MutexImpl* m = mu->impl();
  m->released()->SignalAll();
  return impl()->WaitWithDeadline(m, deadline);
}

bool KRVx_CondVar::WaitWithTimeout(KRVx_Mutex* mu, KRVx_Duration timeout) {
  // As with the mutex, the timeout is turned into a deadline once, at the call.
  return WaitWithDeadline(mu, KRVx_Now() + timeout);
}

}  // namespace base
