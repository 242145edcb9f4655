#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "proto/pb_object.h"

// The value type of a typed array, fixed when the array is made.
enum KRVx_PBArrayValueType : int32_t {
  KRVx_PBArrayValueTypeObject = 0,
  KRVx_PBArrayValueTypeBool = 1,
  KRVx_PBArrayValueTypeInt32 = 2,
  KRVx_PBArrayValueTypeUInt32 = 3,
  KRVx_PBArrayValueTypeInt64 = 4,
  KRVx_PBArrayValueTypeUInt64 = 5,
  KRVx_PBArrayValueTypeFloat = 6,
  KRVx_PBArrayValueTypeDouble = 7,
};

// Element width in bytes of a value type. An object element is a shared reference.
uint64_t KRVx_PBArrayElementWidth(KRVx_PBArrayValueType valueType);

class KRVx_PBMutableArray;

// Repeated values of one type in one contiguous buffer: scalars unboxed, so that repeated numbers
// are copied, compared and written in bulk; objects as shared references. Every repeated field,
// the runtime's descriptor tables and the unknown field lists use it.
class KRVx_PBArray : public PBObject, public std::enable_shared_from_this<KRVx_PBArray> {
 public:
  explicit KRVx_PBArray(KRVx_PBArrayValueType valueType);  // initWithValueType
  ~KRVx_PBArray() override;
  KRVx_PBArray(const KRVx_PBArray&) = delete;
  KRVx_PBArray& operator=(const KRVx_PBArray&) = delete;

  // Count n with room for exactly n elements (scalars zero, objects empty references) for the
  // caller to fill; none when the buffer cannot be allocated.
  static std::shared_ptr<KRVx_PBArray> initWithCount(uint64_t count,
                                                     KRVx_PBArrayValueType valueType);
  static std::shared_ptr<KRVx_PBArray> arrayWithValueType(KRVx_PBArrayValueType valueType);
  // A copy of count raw elements of the given type (objects are shared, not copied).
  static std::shared_ptr<KRVx_PBArray> arrayWithValues(const void* values, uint64_t count,
                                                       KRVx_PBArrayValueType valueType);
  // One element per member; scalar types unbox numbers and raise
  // "KRVx_PBArrayNumberExpectedException" for any other member.
  static std::shared_ptr<KRVx_PBArray> arrayWithArray(const std::vector<PBObjectPtr>& members,
                                                      KRVx_PBArrayValueType valueType);
  static std::shared_ptr<KRVx_PBArray> arrayWithObject(PBObjectPtr object);
  static std::shared_ptr<KRVx_PBArray> arrayWithInt32(int32_t value);
  // Always mutable arrays, built by adding each value in order (nulls are rejected by addObject).
  static std::shared_ptr<KRVx_PBMutableArray> arrayWithObjects(
      std::initializer_list<PBObjectPtr> objects);
  // Stops at the first 2147483647, which marks the end of the list.
  static std::shared_ptr<KRVx_PBMutableArray> arrayWithInt32s(
      std::initializer_list<int32_t> values);

  KRVx_PBArrayValueType valueType() const { return valueType_; }
  uint64_t count() const { return count_; }
  uint64_t capacity() const { return capacity_; }
  // How many times the buffer was allocated or moved, so that growth can be checked by count.
  uint64_t reallocationCount() const { return reallocationCount_; }
  // The buffer itself (no copy); null while the capacity is 0.
  const void* data() const { return data_; }

  PBObjectPtr objectAtIndex(uint64_t index) const;
  PBObjectPtr operator[](uint64_t index) const { return objectAtIndex(index); }
  bool boolAtIndex(uint64_t index) const;
  int32_t int32AtIndex(uint64_t index) const;
  uint32_t uint32AtIndex(uint64_t index) const;
  int64_t int64AtIndex(uint64_t index) const;
  uint64_t uint64AtIndex(uint64_t index) const;
  float floatAtIndex(uint64_t index) const;
  double doubleAtIndex(uint64_t index) const;
  PBObjectPtr firstObject() const;
  PBObjectPtr lastObject() const;

  // The elements as objects: scalars boxed as PBBoxedNumber.
  std::vector<PBObjectPtr> array() const;
  // The block's non-null results in element order.
  std::vector<PBObjectPtr> arrayWithConversion(
      const std::function<PBObjectPtr(const PBObjectPtr&)>& block) const;
  // A new array of the receiver's class: its elements, then the other's.
  std::shared_ptr<KRVx_PBArray> arrayByAppendingArray(const KRVx_PBArray& other) const;

  // Every element reference at once (object arrays only), the counterpart of fast enumeration.
  std::span<const PBObjectPtr> objects() const;
  void enumerateObjectsUsingBlock(
      const std::function<void(const PBObjectPtr&, uint64_t, bool*)>& block) const;
  void enumerateInt32sUsingBlock(const std::function<void(int32_t, uint64_t, bool*)>& block) const;

  // An immutable array returns itself; a mutable one an immutable copy.
  virtual std::shared_ptr<KRVx_PBArray> copy() const;
  std::shared_ptr<KRVx_PBMutableArray> mutableCopy() const;

  bool isEqual(const PBObject& other) const override;
  uint64_t hash() const override;
  std::string description() const override;
  std::string className() const override { return "KRVx_PBArray"; }

 protected:
  // Marks the enumeration state; the mutable class counts its changes here.
  virtual uint64_t mutationMarker() const { return 0; }
  // An empty array of the receiver's own class.
  virtual std::shared_ptr<KRVx_PBArray> makeEmptyOfSameClass() const;

  void checkType(KRVx_PBArrayValueType expected) const;
  void checkIndex(uint64_t index) const;
  template <typename T>
  T& element(uint64_t index) const {
    return static_cast<T*>(data_)[index];
  }
  // Moves the buffer to room for newCapacity elements; false when that cannot be allocated.
  bool reallocate(uint64_t newCapacity);
  // Copies count raw elements of the array's type to the end (objects shared).
  void copyElementsToEnd(const void* values, uint64_t count);
  void releaseBuffer();

  KRVx_PBArrayValueType valueType_;
  // The arena the buffer was taken from (during a parse), which the array holds; none for a
  // buffer of its own.
  KRVx_PBArenaHold bufferArena_;
  uint64_t capacity_ = 0;
  uint64_t reallocationCount_ = 0;
  uint64_t count_ = 0;
  void* data_ = nullptr;

  friend class KRVx_PBMutableArray;
  friend void KRVx_PBArrayAddRetainedObject(KRVx_PBMutableArray& array, PBObjectPtr object);
};

// Count of an array, 0 for none.
inline uint64_t KRVx_PBArrayCount(const KRVx_PBArray* array) {
  return array == nullptr ? 0 : array->count();
}

// Copies of the count 4-byte elements of an array's buffer, whatever its value type.
std::vector<int32_t> KRVx_MakeInt32VectorFromPBArray(const KRVx_PBArray& array);
std::vector<uint32_t> KRVx_MakeUInt32VectorFromPBArray(const KRVx_PBArray& array);
std::vector<float> KRVx_MakeFloatVectorFromPBArray(const KRVx_PBArray& array);
