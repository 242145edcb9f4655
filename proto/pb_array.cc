/*
 * Implements a typed array whose elements are either shared object references or fixed-width
 * scalars, kept in one raw buffer; element width, boxing, unboxing and printing come from
 * PBValueTypes, indexed by the value type. Each factory first constructs the array, then sizes the
 * buffer through reallocate, then fills it through copyElementsToEnd, a placement or zeroing loop,
 * or an unbox loop, and finally sets count_. reallocate chooses between heap realloc, heap malloc
 * plus copy, and allocation in the parse arena open on this thread. bufferArena_ records whether
 * the buffer lies in an arena, and releaseBuffer reads it before freeing anything. Accessors check
 * the index first and then the type, raising on a mismatch; the enumerators raise if
 * mutationMarker changes while the block runs.
 */
#include "proto/pb_array.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/foundation/text.h"
#include "proto/pb_array_value_types.h"
#include "proto/pb_exceptions.h"
#include "proto/pb_mutable_array.h"

namespace {

// The constructor uses this check to refuse an out-of-range type before any PBValueTypes lookup is
// indexed by it.
bool IsValidValueType(KRVx_PBArrayValueType valueType) {
  return valueType >= KRVx_PBArrayValueTypeObject && valueType <= KRVx_PBArrayValueTypeDouble;
}

}  // namespace

// There is no range check here. The callers shown pass a type the constructor has already
// accepted.
uint64_t KRVx_PBArrayElementWidth(KRVx_PBArrayValueType valueType) {
  return PBValueTypes[valueType].width;
}

KRVx_PBArray::KRVx_PBArray(KRVx_PBArrayValueType valueType) : valueType_(valueType) {
  if (!IsValidValueType(valueType)) {
    PBRaise(kPBInvalidArgumentException,
            platform::StringPrintf("invalid value type %d", valueType));
  }
}

KRVx_PBArray::~KRVx_PBArray() { releaseBuffer(); }

// Object elements are destroyed one by one because the buffer is raw memory. An arena buffer is
// never freed; only its hold is dropped, which may delete the arena itself. The zeroed fields
// leave the array valid and empty.
void KRVx_PBArray::releaseBuffer() {
  if (valueType_ == KRVx_PBArrayValueTypeObject) {
    for (uint64_t i = 0; i < count_; ++i) element<PBObjectPtr>(i).~PBObjectPtr();
  }
  if (!bufferArena_) std::free(data_);
  bufferArena_.reset();
  data_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

// Returns false, with the old buffer untouched, when newCapacity * width would overflow size_t or
// the memory cannot be had. For example, with 8-byte elements on a 64-bit build, any capacity
// above SIZE_MAX / 8 is refused.
bool KRVx_PBArray::reallocate(uint64_t newCapacity) {
  uint64_t width = KRVx_PBArrayElementWidth(valueType_);
  if (newCapacity > SIZE_MAX / width) return false;
  size_t bytes = static_cast<size_t>(newCapacity * width);
  // A parse places new scalar buffers (and grows its own) in its arena; a buffer in an arena is
  // never resized in place or freed, only left behind. Object arrays grow one element at a time
  // while parsed, so theirs stay on the heap where growth gives the old block back.
  KRVx_PBArena* arena = KRVx_PBArena::current();
  // Examples. During a parse, an empty int32 array goes to the arena. A heap int32 array grown
  // during a parse stays on the heap, because data_ is set and bufferArena_ is empty. A buffer in
  // an earlier parse's arena moves to the heap through malloc.
  bool toArena = arena != nullptr && valueType_ != KRVx_PBArrayValueTypeObject &&
                 (data_ == nullptr || bufferArena_.get() == arena);
  // realloc is used only when a heap scalar buffer stays on the heap. Scalars are plain bytes, so
  // realloc may move them and free the old block in one step.
  if (!toArena && !bufferArena_ && valueType_ != KRVx_PBArrayValueTypeObject) {
    void* grown = std::realloc(data_, bytes);
    if (grown == nullptr) return false;
    data_ = grown;
  } else {
    // Arena memory is aligned to max_align_t, so every scalar width is aligned.
    void* grown = toArena ? arena->allocate(bytes, alignof(std::max_align_t)) : std::malloc(bytes);
    if (grown == nullptr) return false;
    if (valueType_ != KRVx_PBArrayValueTypeObject) {
      // Only the count_ live elements are copied, not the whole old capacity.
      if (count_ > 0) std::memcpy(grown, data_, static_cast<size_t>(count_ * width));
    } else {
      // Shared references are not plain bytes: move them into the new block one by one.
      auto* target = static_cast<PBObjectPtr*>(grown);
      for (uint64_t i = 0; i < count_; ++i) {
        // Each reference is moved and its moved-from shell is then destroyed, so use counts do not
        // change and the old block holds no live objects when it is released.
        new (&target[i]) PBObjectPtr(std::move(element<PBObjectPtr>(i)));
        element<PBObjectPtr>(i).~PBObjectPtr();
      }
    }
    // When the array grows inside the same arena, reset sees the same pointer and keeps the one
    // hold it already has instead of taking a second.
    if (!bufferArena_) std::free(data_);
    data_ = grown;
    bufferArena_.reset(toArena ? arena : nullptr);
  }
  capacity_ = newCapacity;
  // Every successful call is counted, including the first sizing; a packed record read in one go
  // therefore shows exactly 1.
  ++reallocationCount_;
  return true;
}

// Precondition: capacity_ already has room for count_ + count elements, because nothing here grows
// the buffer. Object entries are copy-constructed, so the source keeps its own references.
void KRVx_PBArray::copyElementsToEnd(const void* values, uint64_t count) {
  if (count == 0) return;
  if (valueType_ == KRVx_PBArrayValueTypeObject) {
    auto* source = static_cast<const PBObjectPtr*>(values);
    for (uint64_t i = 0; i < count; ++i)
      new (&element<PBObjectPtr>(count_ + i)) PBObjectPtr(source[i]);
  } else {
    uint64_t width = KRVx_PBArrayElementWidth(valueType_);
    std::memcpy(static_cast<uint8_t*>(data_) + count_ * width, values, count * width);
  }
  count_ += count;
}

// Object slots are built as null references, so releaseBuffer can later destroy them; scalar slots
// are zeroed. On allocation failure this returns null, whereas arrayWithValues raises.
std::shared_ptr<KRVx_PBArray> KRVx_PBArray::initWithCount(uint64_t count,
                                                          KRVx_PBArrayValueType valueType) {
  auto array = std::make_shared<KRVx_PBArray>(valueType);
  if (count == 0) return array;
  if (!array->reallocate(count)) return nullptr;
  if (valueType == KRVx_PBArrayValueTypeObject) {
    for (uint64_t i = 0; i < count; ++i) new (&array->element<PBObjectPtr>(i)) PBObjectPtr();
  } else {
    std::memset(array->data_, 0, count * KRVx_PBArrayElementWidth(valueType));
  }
  array->count_ = count;
  return array;
}

std::shared_ptr<KRVx_PBArray> KRVx_PBArray::arrayWithValueType(KRVx_PBArrayValueType valueType) {
  return std::make_shared<KRVx_PBArray>(valueType);
}

std::shared_ptr<KRVx_PBArray> KRVx_PBArray::arrayWithValues(const void* values, uint64_t count,
                                                            KRVx_PBArrayValueType valueType) {
  auto array = std::make_shared<KRVx_PBArray>(valueType);
  if (count > 0) {
    if (!array->reallocate(count)) {
      PBRaise(kPBArrayAllocationFailureException, "failed to allocate memory");
    }
    array->copyElementsToEnd(values, count);
  }
  return array;
}

std::shared_ptr<KRVx_PBArray> KRVx_PBArray::arrayWithArray(const std::vector<PBObjectPtr>& members,
                                                           KRVx_PBArrayValueType valueType) {
  auto array = std::make_shared<KRVx_PBArray>(valueType);
  if (members.empty()) return array;
  if (valueType == KRVx_PBArrayValueTypeObject) {
    if (!array->reallocate(members.size())) {
      PBRaise(kPBArrayAllocationFailureException, "failed to allocate memory");
    }
    array->copyElementsToEnd(members.data(), members.size());
    return array;
  }
  // Every member is checked to be a boxed number before any is unboxed, so a wrong member raises
  // before the buffer is sized; a null member is reported as nil.
  for (const PBObjectPtr& member : members) {
    if (dynamic_cast<const PBBoxedNumber*>(member.get()) == nullptr) {
      PBRaise(
          "KRVx_PBArrayNumberExpectedException",
          "NSNumber expected (got '" + (member ? member->className() : std::string("nil")) + "')");
    }
  }
  if (!array->reallocate(members.size())) {
    PBRaise(kPBArrayAllocationFailureException, "failed to allocate memory");
  }
  // unbox writes each number in the array's own representation into the slot starting at byte i *
  // width.
  auto unbox = PBValueTypes[valueType].unbox;
  uint64_t width = KRVx_PBArrayElementWidth(valueType);
  for (size_t i = 0; i < members.size(); ++i) {
    unbox(static_cast<const PBBoxedNumber&>(*members[i]),
          static_cast<uint8_t*>(array->data_) + i * width);
  }
  array->count_ = members.size();
  return array;
}

// The single value is passed by address as a one-element buffer.
std::shared_ptr<KRVx_PBArray> KRVx_PBArray::arrayWithObject(PBObjectPtr object) {
  return arrayWithValues(&object, 1, KRVx_PBArrayValueTypeObject);
}

std::shared_ptr<KRVx_PBArray> KRVx_PBArray::arrayWithInt32(int32_t value) {
  return arrayWithValues(&value, 1, KRVx_PBArrayValueTypeInt32);
}

std::shared_ptr<KRVx_PBMutableArray> KRVx_PBArray::arrayWithObjects(
    std::initializer_list<PBObjectPtr> objects) {
  auto array = std::make_shared<KRVx_PBMutableArray>(KRVx_PBArrayValueTypeObject);
  for (const PBObjectPtr& object : objects) array->addObject(object);
  return array;
}

std::shared_ptr<KRVx_PBMutableArray> KRVx_PBArray::arrayWithInt32s(
    std::initializer_list<int32_t> values) {
  auto array = std::make_shared<KRVx_PBMutableArray>(KRVx_PBArrayValueTypeInt32);
  for (int32_t value : values) {
    // INT32_MAX ends the list, so neither it nor anything after it is added: {1, INT32_MAX, 3}
    // yields [1].
    if (value == INT32_MAX) break;
    array->addInt32(value);
  }
  return array;
}

void KRVx_PBArray::checkType(KRVx_PBArrayValueType expected) const {
  if (valueType_ != expected) {
    PBRaise(kPBArrayTypeMismatchException, std::string("array value type mismatch (expected '") +
                                               PBValueTypes[expected].name + "')");
  }
}

void KRVx_PBArray::checkIndex(uint64_t index) const {
  if (index >= count_) {
    PBRaise(kPBRangeException, platform::StringPrintf("idx (%lu) beyond bounds (%lu)",
                                                      static_cast<unsigned long>(index),
                                                      static_cast<unsigned long>(count_)));
  }
}

// The index is checked before the type, so an out-of-range index on an array of the wrong type
// raises the range error.
PBObjectPtr KRVx_PBArray::objectAtIndex(uint64_t index) const {
  checkIndex(index);
  checkType(KRVx_PBArrayValueTypeObject);
  return element<PBObjectPtr>(index);
}

#define KRV_PB_SCALAR_AT(method, T, type)        \
  T KRVx_PBArray::method(uint64_t index) const { \
    checkIndex(index);                           \
    checkType(type);                             \
    return element<T>(index);                    \
  }
KRV_PB_SCALAR_AT(int32AtIndex, int32_t, KRVx_PBArrayValueTypeInt32)
KRV_PB_SCALAR_AT(uint32AtIndex, uint32_t, KRVx_PBArrayValueTypeUInt32)
KRV_PB_SCALAR_AT(int64AtIndex, int64_t, KRVx_PBArrayValueTypeInt64)
KRV_PB_SCALAR_AT(uint64AtIndex, uint64_t, KRVx_PBArrayValueTypeUInt64)
KRV_PB_SCALAR_AT(floatAtIndex, float, KRVx_PBArrayValueTypeFloat)
KRV_PB_SCALAR_AT(doubleAtIndex, double, KRVx_PBArrayValueTypeDouble)
#undef KRV_PB_SCALAR_AT

// Bool elements are single bytes; any non-zero byte (raw buffers may hold 2) reads as true.
bool KRVx_PBArray::boolAtIndex(uint64_t index) const {
  checkIndex(index);
  checkType(KRVx_PBArrayValueTypeBool);
  return element<uint8_t>(index) != 0;
}

// Unlike objectAtIndex, an empty array yields null here instead of raising.
PBObjectPtr KRVx_PBArray::firstObject() const {
  checkType(KRVx_PBArrayValueTypeObject);
  return count_ == 0 ? nullptr : element<PBObjectPtr>(0);
}

PBObjectPtr KRVx_PBArray::lastObject() const {
  checkType(KRVx_PBArrayValueTypeObject);
  return count_ == 0 ? nullptr : element<PBObjectPtr>(count_ - 1);
}

std::vector<PBObjectPtr> KRVx_PBArray::array() const {
  std::vector<PBObjectPtr> result;
  result.reserve(count_);
  if (valueType_ == KRVx_PBArrayValueTypeObject) {
    for (uint64_t i = 0; i < count_; ++i) result.push_back(element<PBObjectPtr>(i));
  } else {
    // Scalars are boxed one at a time by the type's box function, so the result holds new objects
    // rather than views into the buffer.
    for (uint64_t i = 0; i < count_; ++i) result.push_back(PBValueTypes[valueType_].box(data_, i));
  }
  return result;
}

std::vector<PBObjectPtr> KRVx_PBArray::arrayWithConversion(
    const std::function<PBObjectPtr(const PBObjectPtr&)>& block) const {
  std::vector<PBObjectPtr> result;
  for (uint64_t i = 0; i < count_; ++i) {
    PBObjectPtr converted =
        block(valueType_ == KRVx_PBArrayValueTypeObject ? element<PBObjectPtr>(i)
                                                        : PBValueTypes[valueType_].box(data_, i));
    // Null results from the block are dropped, so the result can be shorter than count_.
    if (converted) result.push_back(std::move(converted));
  }
  return result;
}

std::shared_ptr<KRVx_PBArray> KRVx_PBArray::arrayByAppendingArray(const KRVx_PBArray& other) const {
  if (other.valueType_ != valueType_) {
    PBRaise(kPBArrayTypeMismatchException,
            "array value type mismatch (expected 'array->_valueType')");
  }
  // Both parts are copied into the new array's buffer, sized once for both. For example, 2
  // elements followed by 3 give slots 0 to 1 from this array and slots 2 to 4 from other.
  std::shared_ptr<KRVx_PBArray> result = makeEmptyOfSameClass();
  uint64_t total = count_ + other.count_;
  if (total > 0) {
    if (!result->reallocate(total)) {
      PBRaise(kPBArrayAllocationFailureException, "failed to allocate memory");
    }
    result->copyElementsToEnd(data_, count_);
    result->copyElementsToEnd(other.data_, other.count_);
  }
  return result;
}

std::shared_ptr<KRVx_PBArray> KRVx_PBArray::makeEmptyOfSameClass() const {
  return std::make_shared<KRVx_PBArray>(valueType_);
}

std::span<const PBObjectPtr> KRVx_PBArray::objects() const {
  checkType(KRVx_PBArrayValueTypeObject);
  // An empty array may have a null data_, so an empty span is returned instead of one built on
  // that pointer.
  if (count_ == 0) return {};
  return {static_cast<const PBObjectPtr*>(data_), static_cast<size_t>(count_)};
}

namespace {

[[noreturn]] void RaiseMutated(const KRVx_PBArray& array) {
  PBRaise(kPBGenericException,
          platform::StringPrintf("*** Collection <%s: %p> was mutated while being enumerated.",
                                 array.className().c_str(), static_cast<const void*>(&array)));
}

}  // namespace

// An empty array calls the block no time at all: there is no element 0 to hand it.
void KRVx_PBArray::enumerateObjectsUsingBlock(
    const std::function<void(const PBObjectPtr&, uint64_t, bool*)>& block) const {
  checkType(KRVx_PBArrayValueTypeObject);
  // The marker is read once and compared after each call, so a mutation made by the block raises
  // before the next element is read. A stop set by the block ends the loop after the current
  // element.
  uint64_t marker = mutationMarker();
  bool stop = false;
  for (uint64_t i = 0; i < count_ && !stop; ++i) {
    // A copy of the reference keeps the element alive for the whole call even if the block drops
    // it elsewhere.
    PBObjectPtr object = element<PBObjectPtr>(i);
    block(object, i, &stop);
    if (mutationMarker() != marker) RaiseMutated(*this);
  }
}

void KRVx_PBArray::enumerateInt32sUsingBlock(
    const std::function<void(int32_t, uint64_t, bool*)>& block) const {
  checkType(KRVx_PBArrayValueTypeInt32);
  uint64_t marker = mutationMarker();
  bool stop = false;
  for (uint64_t i = 0; i < count_ && !stop; ++i) {
    block(element<int32_t>(i), i, &stop);
    if (mutationMarker() != marker) RaiseMutated(*this);
  }
}

std::shared_ptr<KRVx_PBArray> KRVx_PBArray::copy() const {
  // An array already owned by a shared pointer returns itself, so a copy shares it; only an array
  // with no owning shared pointer gets its elements copied.
  if (auto self = std::const_pointer_cast<KRVx_PBArray>(weak_from_this().lock())) return self;
  return arrayWithValues(data_, count_, valueType_);
}

// This always builds a new mutable array, even when this one is shared.
std::shared_ptr<KRVx_PBMutableArray> KRVx_PBArray::mutableCopy() const {
  return KRVx_PBMutableArray::arrayWithValues(data_, count_, valueType_);
}

// References are compared by pointer first; if they differ, both must be non-null before a deep
// isEqual. Scalars are compared as raw bytes, so the floats 0.0 and -0.0 differ, while two NaNs
// with the same bits are equal.
bool KRVx_PBArray::isEqual(const PBObject& object) const {
  if (this == &object) return true;
  auto* other = dynamic_cast<const KRVx_PBArray*>(&object);
  if (other == nullptr || other->valueType_ != valueType_ || other->count_ != count_) return false;
  if (valueType_ == KRVx_PBArrayValueTypeObject) {
    for (uint64_t i = 0; i < count_; ++i) {
      const PBObjectPtr& mine = element<PBObjectPtr>(i);
      const PBObjectPtr& theirs = other->element<PBObjectPtr>(i);
      if (mine == theirs) continue;
      if (!mine || !theirs || !mine->isEqual(*theirs)) return false;
    }
    return true;
  }
  return count_ == 0 ||
         std::memcmp(data_, other->data_, count_ * KRVx_PBArrayElementWidth(valueType_)) == 0;
}

// Only the type and the count feed the hash, which keeps equal arrays hashing alike. For example,
// a type with value 2 and 5 elements hashes to 200005.
uint64_t KRVx_PBArray::hash() const { return static_cast<uint64_t>(valueType_) * 100000u + count_; }

std::string KRVx_PBArray::description() const {
  std::string text =
      platform::StringPrintf("<%s %p> { ", className().c_str(), static_cast<const void*>(this));
  bool objects = valueType_ == KRVx_PBArrayValueTypeObject;
  for (uint64_t i = 0; i < count_; ++i) {
    bool last = i + 1 == count_;
    // Objects are printed one per line between newlines; scalars are printed on one line separated
    // by commas, so int32 values 1 and 2 give "{ 1, 2 }" after the header.
    if (objects) text += i == 0 ? "\n\t" : "\t";
    text += PBValueTypes[valueType_].print(data_, i);
    if (objects) {
      text += last ? "\n" : ",\n";
    } else if (!last) {
      text += ", ";
    }
  }
  return text + " }";
}

namespace {

template <typename T>
std::vector<T> CopyFourByteElements(const KRVx_PBArray& array) {
  // The element type is not looked at, but the copy must stay inside the buffer: arrays whose
  // elements are not four bytes wide are refused rather than read past their end or misread.
  if (KRVx_PBArrayElementWidth(array.valueType()) != 4) {
    PBRaise(kPBArrayTypeMismatchException,
            "array value type mismatch (expected 'PBArrayValueTypeInt32')");
  }
  const T* values = static_cast<const T*>(array.data());
  // An array whose buffer was never allocated has a null data pointer and yields an empty vector.
  return values == nullptr ? std::vector<T>() : std::vector<T>(values, values + array.count());
}

}  // namespace

std::vector<int32_t> KRVx_MakeInt32VectorFromPBArray(const KRVx_PBArray& array) {
  return CopyFourByteElements<int32_t>(array);
}

std::vector<uint32_t> KRVx_MakeUInt32VectorFromPBArray(const KRVx_PBArray& array) {
  return CopyFourByteElements<uint32_t>(array);
}

std::vector<float> KRVx_MakeFloatVectorFromPBArray(const KRVx_PBArray& array) {
  return CopyFourByteElements<float>(array);
}
