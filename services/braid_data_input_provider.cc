/*
 * Implements the byte buffer behind a reply that is still arriving. AddData and FinishAdding
 * append bytes or mark the end under the mutex and wake any waiting reader. Each read takes the
 * same mutex and waits in EnsureBytesLeft until enough bytes are buffered, then copies, visits or
 * skips them. Advance then moves the position and sometimes drops the read prefix, while base_ +
 * offset_ keeps counting every byte read.
 */
#include "services/braid_data_input_provider.h"

#include <chrono>
#include <cstring>

#include "base/internal_report.h"

namespace krvcore::braid {

namespace {
// Read bytes are dropped from the buffer only past this size, so that small replies never copy.
constexpr size_t kCompactThreshold = 64 * 1024;
}  // namespace

BRAIDDataInputProvider::BRAIDDataInputProvider(double idleLimitSeconds)
    : idleLimitSeconds_(idleLimitSeconds) {}

void BRAIDDataInputProvider::AddData(const platform::Data& chunk) {
  {
    std::lock_guard lock(mutex_);
    data_.insert(data_.end(), chunk.begin(), chunk.end());
  }
  // The reader is woken after the lock is released, so it can take the mutex at once.
  dataReady_.notify_all();
}

void BRAIDDataInputProvider::FinishAdding(bool failed) {
  {
    std::lock_guard lock(mutex_);
    doneAdding_ = true;
    if (failed) gotError_ = true;
  }
  dataReady_.notify_all();
}

void BRAIDDataInputProvider::EnsureBytesLeft(std::unique_lock<std::mutex>& lock, size_t n) {
  // The deadline is fixed once per call, so bytes that trickle in without ever reaching n still
  // end the wait at the idle limit counted from the call.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(idleLimitSeconds_));
  size_t available = data_.size() - offset_;
  while (true) {
    // This is checked before the byte count, so a failed reply throws even when enough bytes are
    // already buffered.
    if (gotError_) {
      KRVCLog("Needed %zu bytes, only 0 left", n);
      throw NotEnoughDataException();
    }
    available = data_.size() - offset_;
    if (available >= n) return;
    if (doneAdding_) {
      KRVCLog("Needed %zu bytes, only %zu left", n, available);
      throw NotEnoughDataException();
    }
    // After a time-out the state is tested again, because bytes or the end may have come just at
    // the deadline; in that case the loop returns or throws for the end.
    if (dataReady_.wait_until(lock, deadline) == std::cv_status::timeout &&
        data_.size() - offset_ < n && !doneAdding_ && !gotError_) {
      KRVCLog("Needed %zu bytes, none came in time", n);
      throw NotEnoughDataException();
    }
  }
}

void BRAIDDataInputProvider::Advance(size_t n) {
  offset_ += n;
  // For example, with 200000 bytes and offset 150000, 150000 passes the threshold and 300000 >=
  // 200000, so 150000 bytes are erased, base_ becomes 150000 and offset_ becomes 0.
  if (offset_ >= kCompactThreshold && offset_ * 2 >= data_.size()) {
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(offset_));
    base_ += offset_;
    offset_ = 0;
  }
}

bool BRAIDDataInputProvider::IsAtEnd() const {
  std::lock_guard lock(mutex_);
  return doneAdding_ && offset_ == data_.size();
}

uint8_t BRAIDDataInputProvider::ReadUnsignedByte() {
  uint8_t value;
  ReadBytes(&value, 1);
  return value;
}

void BRAIDDataInputProvider::ReadBytes(void* dst, size_t n) {
  std::unique_lock lock(mutex_);
  EnsureBytesLeft(lock, n);
  // A throw from EnsureBytesLeft skips both the copy and Advance, so a failed read leaves the
  // position where it was.
  if (n > 0) std::memcpy(dst, data_.data() + offset_, n);
  Advance(n);
}

void BRAIDDataInputProvider::ReadBytesRaw(size_t n, const RawVisitor& visitor) {
  std::unique_lock lock(mutex_);
  EnsureBytesLeft(lock, n);
  // The visitor runs with the lock held and gets a pointer into data_, which holds only during the
  // call because a later AddData may reallocate.
  visitor(data_.data() + offset_);
  Advance(n);
}

void BRAIDDataInputProvider::SkipBytes(size_t n) {
  std::unique_lock lock(mutex_);
  EnsureBytesLeft(lock, n);
  Advance(n);
}

size_t BRAIDDataInputProvider::BytesConsumed() const {
  std::lock_guard lock(mutex_);
  return base_ + offset_;
}

}  // namespace krvcore::braid
