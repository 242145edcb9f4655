/*
 * A growable typed array: scalar values are stored inline at their element width, and objects as
 * PBObjectPtr values constructed in place. Every append or replace checks the value type first and
 * then increments mutationCount_. All growth goes through ensureAdditionalCapacity, which tells
 * the delegate of the request, rounds the capacity up, grows by half once the array is large, and
 * raises kPBArrayAllocationFailureException when memory cannot be had.
 */
#include "proto/pb_mutable_array.h"

#include <algorithm>
#include <new>

#include "platform/foundation/text.h"
#include "proto/pb_array_value_types.h"
#include "proto/pb_exceptions.h"

std::shared_ptr<KRVx_PBMutableArray> KRVx_PBMutableArray::arrayWithValueType(
    KRVx_PBArrayValueType valueType) {
  // No capacity is allocated until the first append.
  return std::make_shared<KRVx_PBMutableArray>(valueType);
}

std::shared_ptr<KRVx_PBMutableArray> KRVx_PBMutableArray::arrayWithValueType(
    KRVx_PBArrayValueType valueType, uint64_t capacity) {
  auto array = std::make_shared<KRVx_PBMutableArray>(valueType);
  // A capacity of 0 allocates nothing. A failed allocation raises with the byte count, capacity
  // times element width.
  if (capacity > 0 && !array->reallocate(capacity)) {
    PBRaise(kPBArrayAllocationFailureException,
            platform::StringPrintf(
                "failed to allocate %lu bytes",
                static_cast<unsigned long>(capacity * KRVx_PBArrayElementWidth(valueType))));
  }
  return array;
}

std::shared_ptr<KRVx_PBMutableArray> KRVx_PBMutableArray::arrayWithValues(
    const void* values, uint64_t count, KRVx_PBArrayValueType valueType) {
  // The capacity is exactly the count, so the copy that follows needs no further growth.
  auto array = arrayWithValueType(valueType, count);
  array->copyElementsToEnd(values, count);
  return array;
}

void KRVx_PBMutableArray::ensureAdditionalCapacity(uint64_t n) {
  uint64_t wanted = count_ + n;
  // The delegate hears of every request, even one that the current capacity already covers.
  if (delegate_ != nullptr) delegate_->pbMutableArray(*this, n);
  // If count_ + n wraps around, asking for UINT64_MAX makes the request fail below instead of
  // looking small.
  if (wanted < count_) wanted = UINT64_MAX;  // an overflowing request cannot be allocated
  if (wanted <= capacity_) return;
  // Rounds up to a multiple of 32 above wanted: 33 gives 64, and 64 gives 96. UINT64_MAX wraps to
  // 0, which the check below catches.
  uint64_t newCapacity = capacity_ == 0 ? wanted : ((wanted + 32) & ~uint64_t{31});
  // A capacity this size is bounded by memory, so half as much again cannot overflow. The larger
  // step is a convenience: where it cannot be had, the wanted room still may.
  bool grown = false;
  // With capacity 1000, the geometric step is 1500. It is taken only when it exceeds the rounded
  // size. If it cannot be allocated, the rounded size is tried next.
  if (capacity_ >= kKRVx_PBArrayGeometricGrowthStart && newCapacity >= wanted) {
    uint64_t geometric = capacity_ + capacity_ / 2;
    grown = geometric > newCapacity && reallocate(geometric);
  }
  // Raises when the rounding wrapped around or when the allocation failed.
  if (!grown && (newCapacity < wanted || !reallocate(newCapacity))) {
    PBRaise(kPBArrayAllocationFailureException,
            platform::StringPrintf(
                "failed to allocate %lu bytes",
                static_cast<unsigned long>(newCapacity * KRVx_PBArrayElementWidth(valueType_))));
  }
}

void KRVx_PBMutableArray::addObject(PBObjectPtr object) {
  // A null object is refused before the value type is checked.
  if (!object) PBRaise(kPBInvalidArgumentException, "Attempting to add nil to a PBArray");
  KRVx_PBArrayAddRetainedObject(*this, std::move(object));
}

void KRVx_PBArrayAddRetainedObject(KRVx_PBMutableArray& array, PBObjectPtr object) {
  array.checkType(KRVx_PBArrayValueTypeObject);
  array.ensureAdditionalCapacity(1);
  // The slot at count_ is raw memory, so the pointer is constructed in place rather than assigned.
  new (&array.element<PBObjectPtr>(array.count_)) PBObjectPtr(std::move(object));
  ++array.count_;
  ++array.mutationCount_;
}

template <typename T>
void KRVx_PBMutableArray::addScalar(KRVx_PBArrayValueType type, T value) {
  checkType(type);
  ensureAdditionalCapacity(1);
  element<T>(count_) = value;
  ++count_;
  ++mutationCount_;
}

void KRVx_PBMutableArray::addBool(bool value) {
  // Bools are stored as one byte holding 0 or 1.
  addScalar<uint8_t>(KRVx_PBArrayValueTypeBool, value ? 1 : 0);
}
void KRVx_PBMutableArray::addInt32(int32_t value) { addScalar(KRVx_PBArrayValueTypeInt32, value); }
void KRVx_PBMutableArray::addUInt32(uint32_t value) {
  addScalar(KRVx_PBArrayValueTypeUInt32, value);
}
void KRVx_PBMutableArray::addInt64(int64_t value) { addScalar(KRVx_PBArrayValueTypeInt64, value); }
void KRVx_PBMutableArray::addUInt64(uint64_t value) {
  addScalar(KRVx_PBArrayValueTypeUInt64, value);
}
void KRVx_PBMutableArray::addFloat(float value) { addScalar(KRVx_PBArrayValueTypeFloat, value); }
void KRVx_PBMutableArray::addDouble(double value) { addScalar(KRVx_PBArrayValueTypeDouble, value); }

void KRVx_PBMutableArray::replaceObjectAtIndex(uint64_t index, PBObjectPtr object) {
  checkType(KRVx_PBArrayValueTypeObject);
  checkIndex(index);
  PBObjectPtr& slot = element<PBObjectPtr>(index);
  // The slot is left untouched when it already holds this object, but the mutation is still
  // counted.
  if (slot != object) slot = std::move(object);
  ++mutationCount_;
}

void KRVx_PBMutableArray::setObject(PBObjectPtr object, uint64_t atIndexedSubscript) {
  // An index equal to the count appends; any other index must pass checkIndex.
  if (atIndexedSubscript == count_) {
    addObject(std::move(object));
  } else {
    replaceObjectAtIndex(atIndexedSubscript, std::move(object));
  }
}

template <typename T>
void KRVx_PBMutableArray::replaceScalar(KRVx_PBArrayValueType type, uint64_t index, T value) {
  checkType(type);
  checkIndex(index);
  element<T>(index) = value;
  ++mutationCount_;
}

void KRVx_PBMutableArray::replaceBoolAtIndex(uint64_t index, bool value) {
  replaceScalar<uint8_t>(KRVx_PBArrayValueTypeBool, index, value ? 1 : 0);
}
void KRVx_PBMutableArray::replaceInt32AtIndex(uint64_t index, int32_t value) {
  replaceScalar(KRVx_PBArrayValueTypeInt32, index, value);
}
void KRVx_PBMutableArray::replaceUInt32AtIndex(uint64_t index, uint32_t value) {
  replaceScalar(KRVx_PBArrayValueTypeUInt32, index, value);
}
void KRVx_PBMutableArray::replaceInt64AtIndex(uint64_t index, int64_t value) {
  replaceScalar(KRVx_PBArrayValueTypeInt64, index, value);
}
void KRVx_PBMutableArray::replaceUInt64AtIndex(uint64_t index, uint64_t value) {
  replaceScalar(KRVx_PBArrayValueTypeUInt64, index, value);
}
void KRVx_PBMutableArray::replaceFloatAtIndex(uint64_t index, float value) {
  replaceScalar(KRVx_PBArrayValueTypeFloat, index, value);
}
void KRVx_PBMutableArray::replaceDoubleAtIndex(uint64_t index, double value) {
  replaceScalar(KRVx_PBArrayValueTypeDouble, index, value);
}

void KRVx_PBMutableArray::appendArray(const KRVx_PBArray* other) {
  // A null array, or one without capacity, appends nothing and leaves mutationCount_ unchanged.
  if (other == nullptr || other->capacity_ == 0) return;
  if (other->valueType_ != valueType_) {
    PBRaise(kPBArrayTypeMismatchException,
            "array value type mismatch (expected 'array->_valueType')");
  }
  // The count is read before growing, so appending an array to itself adds its original elements
  // only once.
  uint64_t n = other->count_;
  ensureAdditionalCapacity(n);
  // Read the source buffer only now: appending an array to itself may just have moved it.
  copyElementsToEnd(other->data_, n);
  ++mutationCount_;
}

void KRVx_PBMutableArray::appendValues(const void* values, KRVx_PBArrayValueType valueType,
                                       uint64_t count) {
  if (valueType != valueType_) {
    PBRaise(kPBArrayTypeMismatchException, "array value type mismatch (expected 'valueType')");
  }
  ensureAdditionalCapacity(count);
  copyElementsToEnd(values, count);
  ++mutationCount_;
}

void KRVx_PBMutableArray::setArray(const KRVx_PBArray& other) {
  // Without this check, removeAllValues would release the very buffer about to be copied.
  if (&other == this) return;
  removeAllValues();
  appendArray(&other);
}

void KRVx_PBMutableArray::removeAllValues() {
  // Releases the buffer itself, not only the count.
  releaseBuffer();
  ++mutationCount_;
}

std::shared_ptr<KRVx_PBArray> KRVx_PBMutableArray::copy() const {
  // The copy is a KRVx_PBArray holding count_ elements of the same value type.
  return KRVx_PBArray::arrayWithValues(data_, count_, valueType_);
}

std::shared_ptr<KRVx_PBArray> KRVx_PBMutableArray::makeEmptyOfSameClass() const {
  return std::make_shared<KRVx_PBMutableArray>(valueType_);
}

// The checked appends behind appendScalarOfOwnType.
template void KRVx_PBMutableArray::addScalar(KRVx_PBArrayValueType, uint8_t);
template void KRVx_PBMutableArray::addScalar(KRVx_PBArrayValueType, int32_t);
template void KRVx_PBMutableArray::addScalar(KRVx_PBArrayValueType, uint32_t);
template void KRVx_PBMutableArray::addScalar(KRVx_PBArrayValueType, int64_t);
template void KRVx_PBMutableArray::addScalar(KRVx_PBArrayValueType, uint64_t);
template void KRVx_PBMutableArray::addScalar(KRVx_PBArrayValueType, float);
template void KRVx_PBMutableArray::addScalar(KRVx_PBArrayValueType, double);
