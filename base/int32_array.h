#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/comma_delimited.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/value.h"

class KRVMutableInt32Array;

// Signed 32-bit integers stored contiguously, with room for four values inside the object so that
// short arrays (style indexes, zoom lists) need no heap block. The immutable class already
// carries the resizing primitive; the mutable subclass adds the writers.
class KRVInt32Array : public std::enable_shared_from_this<KRVInt32Array> {
 public:
  static constexpr uint64_t kInternalCapacity = 4;
  // The answer of indexOfInt32 when the value is absent.
  static constexpr int64_t kNotFound = INT64_MAX;

  KRVInt32Array() : KRVInt32Array(nullptr, 0) {}
  // Count values, copied from buffer when it is not null (else left for the caller to write).
  KRVInt32Array(const int32_t* buffer, uint64_t count);  // initWithBuffer
  virtual ~KRVInt32Array();
  KRVInt32Array(const KRVInt32Array&) = delete;
  KRVInt32Array& operator=(const KRVInt32Array&) = delete;

  static std::shared_ptr<KRVInt32Array> arrayWithBuffer(const int32_t* buffer, uint64_t count);
  static std::shared_ptr<KRVInt32Array> arrayWithCount(uint64_t count, int32_t value = 0);
  static std::shared_ptr<KRVInt32Array> arrayWithValue(int32_t value);
  // None when the argument is none.
  static std::shared_ptr<KRVInt32Array> arrayWithInt32Array(const KRVInt32Array* other);
  // Each number truncated to 32 bits.
  static std::shared_ptr<KRVInt32Array> arrayWithArray(std::span<const int64_t> numbers);
  // The count and raw values of a repeated 32-bit protocol-buffer field (Int32 or UInt32 typed
  // array; unsigned values keep their bits). Any other typed array is refused: its buffer does
  // not hold count 32-bit values.
  template <typename PBArray>
  static std::shared_ptr<KRVInt32Array> arrayWithPBInt32Array(const PBArray& array) {
    return arrayWithPB32BitValues(static_cast<int>(array.valueType()), array.data(), array.count());
  }
  template <typename PBArray>
  static std::shared_ptr<KRVInt32Array> arrayWithPBUInt32Array(const PBArray& array) {
    return arrayWithPBInt32Array(array);
  }

  uint64_t count() const { return count_; }
  const int32_t* buffer() const { return buffer_; }
  uint64_t bufferCapacity() const { return bufferCapacity_; }
  uint64_t internalCapacity() const { return kInternalCapacity; }
  const int32_t* internalBuffer(uint64_t* count) const {
    *count = kInternalCapacity;
    return internalFixedBuffer_;
  }

  int32_t int32AtIndex(uint64_t index) const;
  int64_t indexOfInt32(int32_t value) const;
  int32_t lastInt32() const;
  // Pointer to count values from index; the range must lie inside the array.
  const int32_t* bufferAtIndex(uint64_t index, uint64_t count) const;
  void enumerateInt32sUsingBlock(const std::function<void(int32_t, uint64_t, bool*)>& block) const;

  // "(1, 2)"; "()" when empty.
  std::string stringValue() const;
  // "<class> <address>: <count> ints <stringValue>".
  std::string description() const;
  virtual std::string className() const { return "KRVInt32Array"; }

  // Same count and the same values, whatever the mutability.
  bool isEqual(const KRVInt32Array& other) const;
  uint64_t hash() const;

  virtual std::shared_ptr<KRVInt32Array> copy() const;
  std::shared_ptr<KRVMutableInt32Array> mutableCopy() const;

  static bool supportsSecureCoding() { return true; }
  // The raw values, in the machine's byte order, under the key "Data".
  void encodeWithCoder(platform::Value& coder) const;
  // Takes length / 4 values of the coded bytes; none when the key holds no data.
  static std::shared_ptr<KRVInt32Array> initWithCoder(const platform::Value& coder);

  void setCount(uint64_t count);

 protected:
  void checkIndex(uint64_t index) const;
  int32_t* writableRange(uint64_t index, uint64_t count) const;

  uint64_t count_ = 0;
  int32_t* buffer_ = nullptr;
  uint64_t bufferCapacity_ = 0;
  int32_t* internalBuffer_ = nullptr;
  uint64_t internalBufferMaxCount_ = 0;
  int32_t internalFixedBuffer_[kInternalCapacity] = {};

 private:
  static std::shared_ptr<KRVInt32Array> arrayWithPB32BitValues(int valueType, const void* values,
                                                               uint64_t count);
};

class KRVMutableInt32Array final : public KRVInt32Array {
 public:
  using KRVInt32Array::KRVInt32Array;

  static std::shared_ptr<KRVMutableInt32Array> arrayWithBuffer(const int32_t* buffer,
                                                               uint64_t count);

  int32_t* mutableBuffer() { return buffer_; }
  int32_t* mutableBufferAtIndex(uint64_t index, uint64_t count) {
    return writableRange(index, count);
  }
  void setInt32(int32_t value, uint64_t atIndex);
  void appendInt32(int32_t value);
  void appendInt32Array(const KRVInt32Array& other);
  void removeAll() { setCount(0); }
  int32_t popInt32();
  void enumerateMutableBufferUsingBlock(const std::function<void(int32_t*, uint64_t)>& block);

  std::shared_ptr<KRVInt32Array> copy() const override;
  std::string className() const override { return "KRVMutableInt32Array"; }
};

// Both empty (none counts as empty), or both none, or equal.
bool KRVAreInt32ArraysEqualOrBothEmpty(const KRVInt32Array* a, const KRVInt32Array* b);
