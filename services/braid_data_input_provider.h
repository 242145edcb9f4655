#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/foundation/data.h"
#include "services/data_input_provider.h"

namespace krvcore::braid {

// The byte source of a reply that is still arriving: the fetcher's delegate queue appends
// chunks while the reader, on another thread, reads and waits for more. A read that needs
// bytes not yet here waits until they come, the reply ends, or it fails; it never holds the
// lock while it waits, and no wait lasts longer than the idle limit (the fetch's own time-out
// ends a stalled reply well before it). Running out, a failed reply or the idle limit throw
// NotEnoughDataException.
class BRAIDDataInputProvider : public utils::DataInputProvider {
 public:
  explicit BRAIDDataInputProvider(double idleLimitSeconds);

  // Delegate-queue side.
  void AddData(const platform::Data& chunk);
  // No more bytes will come; with failed, reads that need more fail at once.
  void FinishAdding(bool failed);

  // Reader side.
  bool IsAtEnd() const override;
  uint8_t ReadUnsignedByte() override;
  void ReadBytes(void* dst, size_t n) override;
  void ReadBytesRaw(size_t n, const RawVisitor& visitor) override;
  void SkipBytes(size_t n) override;
  size_t BytesConsumed() const override;

 private:
  // Waits (lock held on entry and return) until n bytes are here past the offset, or throws.
  void EnsureBytesLeft(std::unique_lock<std::mutex>& lock, size_t n);
  // Moves past n bytes and drops what has been read once it is the larger part of the buffer.
  void Advance(size_t n);

  const double idleLimitSeconds_;
  mutable std::mutex mutex_;
  std::condition_variable dataReady_;
  bool doneAdding_ = false;
  bool gotError_ = false;
  std::vector<uint8_t> data_;
  // Bytes dropped from the front of data_ (read long ago) and the read position in data_.
  size_t base_ = 0;
  size_t offset_ = 0;
};

}  // namespace krvcore::braid
