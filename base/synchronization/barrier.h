#pragma once

#include <cstdint>

#include "base/synchronization/mutex.h"

// Blocks until a fixed number of threads have arrived, then lets them all go. Used once.
class KRVx_Barrier {
 public:
  explicit KRVx_Barrier(int num_threads);
  KRVx_Barrier(const KRVx_Barrier&) = delete;
  KRVx_Barrier& operator=(const KRVx_Barrier&) = delete;

  // Exactly one caller, the last to leave, gets true and may then destroy the barrier. More
  // calls than threads are a fatal check.
  bool Block();

 private:
  base::KRVx_Mutex lock_;
  int32_t num_to_block_;
  int32_t num_to_exit_;
};

// Counts down to zero; one thread may wait for the zero.
class KRVx_BlockingCounter {
 public:
  explicit KRVx_BlockingCounter(int initial_count);
  KRVx_BlockingCounter(const KRVx_BlockingCounter&) = delete;
  KRVx_BlockingCounter& operator=(const KRVx_BlockingCounter&) = delete;

  // True when this call brought the count to zero; going below zero is a fatal check.
  bool DecrementCount();
  // Blocks until the count is zero. A second waiter is a fatal check.
  void Wait();

 private:
  base::KRVx_Mutex lock_;
  int32_t count_;
  int32_t num_waiting_ = 0;
};
