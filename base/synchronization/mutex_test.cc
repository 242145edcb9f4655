/*
 * Exercises the mutex and condition-variable API through its observable behaviour: locks placed in
 * static storage without a constructor, exclusion under writer and reader guards, conditional
 * waits with and without deadlines, deadline clamping to a timespec, condition equality, and
 * refusal of a one-shot callback. TryLockElsewhere checks from a fresh thread whether someone
 * holds a mutex, and FlagCallback counts how often a condition evaluates it.
 */
#include "base/synchronization/mutex.h"

#include <doctest/doctest.h>

#include <thread>
#include <vector>

#include "base/log_test_util.h"

namespace mutex_cases {

using namespace base;

namespace {

// Never constructed at run time: all zeros, as the library's own static locks are.
constinit KRVx_Mutex static_mutex(KRVx_kLinkerInitialized);
constinit KRVx_CondVar static_cv(KRVx_kLinkerInitialized);

// Serves as the function half of a function-plus-argument condition; the argument must point at a
// bool.
bool IsTrue(void* arg) { return *static_cast<bool*>(arg); }
// Ignores its argument, so it can be paired with nullptr.
bool Never(void*) { return false; }

// Probing from a new thread asks whether any holder exists, apart from the caller. The join makes
// the by-reference `got` final before it is returned.
bool TryLockElsewhere(KRVx_Mutex* mu) {
  bool got = false;
  std::thread([&] {
    got = mu->TryLock();
    // A successful probe releases at once, so the mutex is left as it was found.
    if (got) mu->Unlock();
  }).join();
  return got;
}

// Answers the flag and counts its evaluations.
class FlagCallback : public KRVx_ResultCallback<bool> {
 public:
  FlagCallback(bool repeatable, const bool* flag) : repeatable_(repeatable), flag_(flag) {}
  bool IsRepeatable() const override { return repeatable_; }
  // Counts before answering, so false evaluations are counted as well.
  bool Run() override {
    ++runs;
    return *flag_;
  }
  int runs = 0;

 private:
  // Reported by IsRepeatable; a false value makes condition construction abort, as the last test
  // shows.
  bool repeatable_;
  const bool* flag_;
};

}  // namespace

TEST_CASE("a zero-filled static lock works without construction") {
  static_mutex.Lock();
  // The probe fails while this thread holds the lock and succeeds once it is released.
  CHECK_FALSE(TryLockElsewhere(&static_mutex));
  static_mutex.Unlock();
  CHECK(TryLockElsewhere(&static_mutex));
  // Its condition variable too: a deadline before 1970 waits against the epoch and has passed.
  static_mutex.Lock();
  CHECK(static_cv.WaitWithDeadline(&static_mutex, KRVx_FromUnixSeconds(-100)));
  static_mutex.Unlock();
}

TEST_CASE("the lock excludes every holder readers included") {
  KRVx_Mutex mu;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (i % 2 == 0) {
          WriterMutexLock l(&mu);
          ++counter;
        } else {
          ReaderMutexLock l(&mu);
          ++counter;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  // Four threads times 2000 iterations gives 8000, half of them under the reader guard; any lost
  // increment would leave fewer.
  CHECK(counter == 8000);
}

TEST_CASE("awaiting conditions with and without deadlines") {
  KRVx_Mutex mu;
  SUBCASE("a condition made true by another thread ends the wait") {
    bool ready = false;
    std::thread setter([&] {
      MutexLock l(&mu);
      ready = true;
    });
    // Either thread order passes: if the setter ran first the condition already holds, and
    // otherwise the setter needs mu before it can set the flag.
    mu.LockWhen(KRVx_Condition(&ready));
    CHECK(ready);
    mu.Unlock();
    setter.join();
  }
  SUBCASE("a far deadline is met by the condition") {
    bool flag = false;
    std::thread later([&] {
      MutexLock l(&mu);
      flag = true;
    });
    // With an infinite deadline only the condition can end the wait, and true reports that it
    // held.
    CHECK(mu.LockWhenWithDeadline(KRVx_Condition(IsTrue, &flag), KRVx_InfiniteFuture()));
    mu.Unlock();
    later.join();
  }
  SUBCASE("a passed deadline times out and the mutex stays held") {
    // Even on timeout the call returns with the mutex held, as the probe then confirms, so the
    // Unlock below is still required.
    CHECK_FALSE(mu.LockWhenWithDeadline(KRVx_Condition(Never, nullptr), KRVx_InfinitePast()));
    CHECK_FALSE(TryLockElsewhere(&mu));
    // A negative timeout counts as already expired, giving false while mu stays held.
    CHECK_FALSE(mu.AwaitWithTimeout(KRVx_Condition(Never, nullptr), -KRVx_Seconds(1)));
    mu.Unlock();
  }
  SUBCASE("a condition that already holds answers true at once") {
    MutexLock l(&mu);
    // A condition that already holds answers true even with a zero timeout or a passed deadline.
    CHECK(mu.AwaitWithTimeout(KRVx_Condition::kTrue, KRVx_ZeroDuration()));
    bool yes = true;
    CHECK(mu.AwaitWithDeadline(KRVx_Condition(&yes), KRVx_InfinitePast()));
  }
  SUBCASE("a repeatable callback is evaluated until it answers true") {
    bool flag = false;
    FlagCallback callback(true, &flag);
    std::thread setter([&] {
      MutexLock l(&mu);
      flag = true;
    });
    // The exact run count depends on which thread wins; at least the first evaluation always
    // happens.
    CHECK(mu.LockWhenWithTimeout(KRVx_Condition(&callback), KRVx_InfiniteDuration()));
    CHECK(callback.runs >= 1);
    mu.Unlock();
    setter.join();
  }
}

TEST_CASE("condition variables signal waiters and honour deadlines") {
  KRVx_Mutex mu;
  KRVx_CondVar cv;
  bool go = false;
  std::thread signaller([&] {
    MutexLock l(&mu);
    go = true;
    cv.SignalAll();
  });
  {
    // The loop tests go under mu, so a SignalAll sent before this thread waits is not missed.
    MutexLock l(&mu);
    while (!go) cv.Wait(&mu);
  }
  signaller.join();
  MutexLock l(&mu);
  // With no one left to signal, both waits end by time, because a negative timeout and the epoch
  // deadline have passed; true reports the timeout.
  CHECK(cv.WaitWithTimeout(&mu, -KRVx_Seconds(5)));
  CHECK(cv.WaitWithDeadline(&mu, KRVx_UnixEpoch()));
}

TEST_CASE("deadlines are clamped between the epoch and 2038") {
  using KRVx_internal::LimitedDeadline;
  // Deadlines before the epoch clamp to 0 seconds; late ones clamp to 2147483647 seconds with 0
  // nanoseconds; 1500 ms splits into 1 s and 500000000 ns.
  CHECK(LimitedDeadline(KRVx_InfinitePast()).tv_sec == 0);
  CHECK(LimitedDeadline(KRVx_FromUnixSeconds(-5)).tv_sec == 0);
  CHECK(LimitedDeadline(KRVx_InfiniteFuture()).tv_sec == 2147483647);
  CHECK(LimitedDeadline(KRVx_InfiniteFuture()).tv_nsec == 0);
  CHECK(LimitedDeadline(KRVx_FromUnixSeconds(4000000000)).tv_sec == 2147483647);
  const timespec inside = LimitedDeadline(KRVx_FromUnixMillis(1500));
  CHECK(inside.tv_sec == 1);
  CHECK(inside.tv_nsec == 500000000);
}

TEST_CASE("conditions compare by their functions and arguments") {
  bool flag = false;
  const KRVx_Condition a(IsTrue, &flag), b(IsTrue, &flag), c(Never, &flag), d(&flag);
  // A null condition compares equal to kTrue in either order.
  CHECK(KRVx_Condition::GuaranteedEqual(nullptr, &KRVx_Condition::kTrue));
  CHECK(KRVx_Condition::GuaranteedEqual(&KRVx_Condition::kTrue, nullptr));
  CHECK(KRVx_Condition::GuaranteedEqual(nullptr, nullptr));
  CHECK(KRVx_Condition::GuaranteedEqual(&a, &b));
  CHECK_FALSE(KRVx_Condition::GuaranteedEqual(&a, &c));
  // d evaluates the same flag as a, yet it is built in another form and is not guaranteed equal.
  CHECK_FALSE(KRVx_Condition::GuaranteedEqual(&a, &d));
  CHECK_FALSE(KRVx_Condition::GuaranteedEqual(&a, nullptr));
  FlagCallback x(true, &flag), y(true, &flag);
  const KRVx_Condition cx(&x), cx2(&x), cy(&y);
  // Callback conditions match only when they share one callback object; x and y have the same
  // state but still differ.
  CHECK(KRVx_Condition::GuaranteedEqual(&cx, &cx2));
  CHECK_FALSE(KRVx_Condition::GuaranteedEqual(&cx, &cy));
  CHECK(KRVx_Condition::kTrue.Eval());
  CHECK_FALSE(a.Eval());
  flag = true;
  CHECK(d.Eval());
}

TEST_CASE("a one-shot callback is refused as a condition") {
  // The lambda runs in a child process, so the abort shows up as outcome data instead of ending
  // the test binary.
  const auto outcome = base_test::RunInChild([] {
    bool flag = true;
    FlagCallback once(false, &flag);
    KRVx_Condition refused(&once);
    (void)refused;
  });
  CHECK(outcome.aborted);
  CHECK(outcome.stderr_text.find("Check failed: callback->IsRepeatable() ") != std::string::npos);
}

}  // namespace mutex_cases
