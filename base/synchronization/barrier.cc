/*
 * Builds the barrier and the blocking counter on the mutex's Await with a condition that tests a
 * counter for zero. Each call takes the lock, changes its counter, checks it with a fatal check on
 * over-use, and then waits or answers.
 */
#include "base/synchronization/barrier.h"

#include "base/logging.h"

namespace {

// The file and line of each check are part of the line it writes.
constexpr char kFile[] = "base/synchronization/barrier.cc";

// The condition reads the counter through a pointer; Await calls it only with the lock held.
bool IsZero(void* arg) { return *static_cast<int32_t*>(arg) == 0; }

}  // namespace

KRVx_Barrier::KRVx_Barrier(int num_threads)
    : num_to_block_(num_threads), num_to_exit_(num_threads) {}

bool KRVx_Barrier::Block() {
  base::MutexLock l(&lock_);
  this->num_to_block_--;
  // The third argument appears after the file name in the fatal message, and the tests match that
  // exact text.
  KRVx_CHECK_AT(this->num_to_block_ >= 0, kFile, 90, "this->num_to_block_ >= 0 ")
      << "Block() called too many times.  num_to_block_=" << num_to_block_
      << " out of total=" << num_to_exit_;
  // Await gives up the lock while waiting, so the other threads can still decrement num_to_block_.
  lock_.Await(base::KRVx_Condition(IsZero, &num_to_block_));
  this->num_to_exit_--;
  KRVx_CHECK_AT(this->num_to_exit_ >= 0, kFile, 98, "this->num_to_exit_ >= 0 ");
  // Each released thread counts down num_to_exit_, so the last one to leave sees 0 and gets true.
  return num_to_exit_ == 0;
}

KRVx_BlockingCounter::KRVx_BlockingCounter(int initial_count) : count_(initial_count) {}

bool KRVx_BlockingCounter::DecrementCount() {
  base::MutexLock l(&lock_);
  count_--;
  KRVx_CHECK_AT(count_ >= 0, kFile, 111, "count_ >= 0 ")
      << "BlockingCounter::DecrementCount() called too many"
      << " times.  count=" << count_;
  return count_ == 0;
}

void KRVx_BlockingCounter::Wait() {
  base::MutexLock l(&lock_);
  KRVx_CHECK_AT(count_ >= 0, kFile, 118, "count_ >= 0 ");
  KRVx_CHECK_AT(num_waiting_ == 0, kFile, 122, "num_waiting_ == 0 ");
  num_waiting_++;
  // num_waiting_ is never lowered again, so a second Wait on the same counter fails the check
  // above; Await returns at once when the count is already zero.
  lock_.Await(base::KRVx_Condition(IsZero, &count_));
}
