#pragma once

#include <atomic>
#include <cstdint>

// The diagnostics every cache keeps: loads found and missed, entries evicted by the bounds, and
// a tuning flag that is only stored and read back. Read and reset without queueing; they have no
// effect on caching.
class KRVCacheCounters {
 public:
  uint64_t hitCounter() const { return hits_.load(); }
  uint64_t missCounter() const { return misses_.load(); }
  uint64_t ejectCounter() const { return ejects_.load(); }
  // Hits over hits plus misses; 0 before the first load.
  float hitRatio() const {
    const uint64_t hits = hits_.load();
    const uint64_t lookups = hits + misses_.load();
    return lookups == 0 ? 0.0f : static_cast<float>(hits) / static_cast<float>(lookups);
  }
  void resetCounters() {
    hits_.store(0);
    misses_.store(0);
    ejects_.store(0);
  }
  bool isTuning() const { return tuning_.load(); }
  void setTuning(bool tuning) { tuning_.store(tuning); }

 protected:
  void countHit() { ++hits_; }
  void countMiss() { ++misses_; }
  void countEject() { ++ejects_; }

 private:
  std::atomic<uint64_t> hits_{0};
  std::atomic<uint64_t> misses_{0};
  std::atomic<uint64_t> ejects_{0};
  std::atomic<bool> tuning_{false};
};
