/*
 * Implements the byte source over a caller-owned buffer. Each read checks the remaining count,
 * then copies or exposes the bytes, then advances, so a throw leaves the position unchanged. The
 * base class's fixed-width reads copy raw bytes through ReadBytes without swapping them.
 */
#include "services/data_input_provider.h"

#include <cstring>

#include "base/internal_report.h"

namespace krvcore::utils {

PtrDataInputProvider::PtrDataInputProvider(const void* start, size_t size)
    : start_(static_cast<const uint8_t*>(start)), current_(start_), remaining_(size) {}

void PtrDataInputProvider::EnsureBytesLeft(size_t n) const {
  if (n <= remaining_) return;
  KRVCLog("Needed %zu bytes, only %zu left", n, remaining_);
  throw NotEnoughDataException();
}

// Has no check of its own; every caller runs EnsureBytesLeft first, which keeps remaining_ from
// wrapping.
void PtrDataInputProvider::Advance(size_t n) {
  current_ += n;
  remaining_ -= n;
}

uint8_t PtrDataInputProvider::ReadUnsignedByte() {
  EnsureBytesLeft(1);
  uint8_t value = *current_;
  Advance(1);
  return value;
}

uint16_t DataInputProvider::ReadBEUnsignedShort() {
  uint16_t value;
  ReadBytes(&value, sizeof value);
  return value;
}

uint32_t DataInputProvider::ReadBEInt() {
  uint32_t value;
  ReadBytes(&value, sizeof value);
  return value;
}

uint64_t DataInputProvider::ReadBELong() {
  uint64_t value;
  ReadBytes(&value, sizeof value);
  return value;
}

void PtrDataInputProvider::ReadBytes(void* dst, size_t n) {
  EnsureBytesLeft(n);
  if (n > 0) std::memcpy(dst, current_, n);
  Advance(n);
}

void PtrDataInputProvider::ReadBytesRaw(size_t n, const RawVisitor& visitor) {
  EnsureBytesLeft(n);
  // If the visitor throws, the position is not advanced.
  visitor(current_);
  Advance(n);
}

void PtrDataInputProvider::SkipBytes(size_t n) {
  EnsureBytesLeft(n);
  Advance(n);
}

}  // namespace krvcore::utils
