/*
 * Implements an array of signed 32-bit values stored either in four slots inside the object or in
 * a heap block. setCount is the one place that chooses, moves and frees that storage. The
 * constructor, the factories, appending, popping and decoding all size the array through setCount
 * and then write into buffer_. Readers check indexes against count_ and raise range exceptions
 * that show the index and the last valid index. The mutable subclass adds writers and a copy that
 * always takes a snapshot, while the immutable copy may return the object itself.
 */
#include "base/int32_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/text.h"

namespace {

// Both numbers are cut to 32 bits for the message, so the wrapped last index of an empty array,
// UINT64_MAX, reads 4294967295.
[[noreturn]] void RaiseRange(uint64_t index, uint64_t last) {
  throw platform::Exception(
      platform::kRangeException,
      platform::StringPrintf("index (%u) out of range (%u)", static_cast<uint32_t>(index),
                             static_cast<uint32_t>(last)));
}

}  // namespace

KRVInt32Array::KRVInt32Array(const int32_t* buffer, uint64_t count) {
  // buffer_ is still null at this point, so setCount never returns early here and always picks
  // storage, which is inline for up to four values.
  setCount(count);
  if (buffer != nullptr && count > 0) std::memcpy(buffer_, buffer, count * sizeof(int32_t));
}

KRVInt32Array::~KRVInt32Array() {
  // Only a heap block is freed; the inline slots are part of the object.
  if (buffer_ != internalBuffer_) std::free(buffer_);
}

void KRVInt32Array::setCount(uint64_t n) {
  // An unchanged count keeps the current storage. A null buffer_ (on the first call, or after a
  // failed allocation) always goes on to choose storage.
  if (buffer_ != nullptr && n == count_) return;
  // The inline slots are wired up the first time storage is needed.
  if (internalBuffer_ == nullptr) {
    internalBuffer_ = internalFixedBuffer_;
    internalBufferMaxCount_ = kInternalCapacity;
  }
  bool onHeap = buffer_ != nullptr && buffer_ != internalBuffer_;
  // Four or fewer values always move back inline. When shrinking from the heap, the surviving
  // values are copied before the block is freed.
  if (n <= kInternalCapacity) {
    if (onHeap) {
      std::memcpy(internalBuffer_, buffer_, std::min(count_, n) * sizeof(int32_t));
      std::free(buffer_);
    }
    buffer_ = internalBuffer_;
    bufferCapacity_ = kInternalCapacity;
  } else if (!(buffer_ != nullptr && bufferCapacity_ >= n && bufferCapacity_ / 4 <= n)) {
    // Twice the new count; a size that cannot even be expressed fails like a refused block.
    uint64_t capacity = n <= UINT64_MAX / 8 ? 2 * n : 0;
    // This branch runs only when there is no block yet, the block is too small, or it is more than
    // four times too large. A 200-slot block serves counts from 50 to 200; a count of 30 gets a
    // fresh 60-slot block.
    void* block = nullptr;
    // The bound on n keeps capacity * 4, which is 8n bytes, from wrapping. A heap block is resized
    // with realloc, which keeps its contents, while inline storage needs a fresh block.
    if (capacity != 0)
      block = onHeap ? std::realloc(buffer_, capacity * 4) : std::malloc(capacity * 4);
    // On failure the array is left empty with no storage, yet stays usable: the next setCount
    // starts again from the inline slots.
    if (block == nullptr) {
      if (onHeap) std::free(buffer_);
      buffer_ = nullptr;
      count_ = 0;
      bufferCapacity_ = 0;
      throw platform::Exception(
          "NSMallocException",
          platform::StringPrintf("allocation too large (%u)", static_cast<uint32_t>(n * 4)));
    }
    // Coming from inline storage, the values must be copied by hand, because realloc carries over
    // only a heap block's contents.
    if (!onHeap && buffer_ != nullptr) {
      std::memcpy(block, buffer_, std::min(count_, n) * sizeof(int32_t));
    }
    buffer_ = static_cast<int32_t*>(block);
    bufferCapacity_ = capacity;
  }
  count_ = n;
}

std::shared_ptr<KRVInt32Array> KRVInt32Array::arrayWithBuffer(const int32_t* buffer,
                                                              uint64_t count) {
  return std::make_shared<KRVInt32Array>(buffer, count);
}

std::shared_ptr<KRVInt32Array> KRVInt32Array::arrayWithCount(uint64_t count, int32_t value) {
  auto array = std::make_shared<KRVInt32Array>(nullptr, count);
  // The constructor was given no source buffer, so every slot is written here.
  std::fill_n(array->buffer_, count, value);
  return array;
}

std::shared_ptr<KRVInt32Array> KRVInt32Array::arrayWithValue(int32_t value) {
  return arrayWithBuffer(&value, 1);
}

std::shared_ptr<KRVInt32Array> KRVInt32Array::arrayWithInt32Array(const KRVInt32Array* other) {
  if (other == nullptr) return nullptr;
  return arrayWithBuffer(other->buffer_, other->count_);
}

std::shared_ptr<KRVInt32Array> KRVInt32Array::arrayWithArray(std::span<const int64_t> numbers) {
  auto array = std::make_shared<KRVInt32Array>(nullptr, numbers.size());
  // The cast keeps only the low 32 bits, so 4294967297 becomes 1.
  for (size_t i = 0; i < numbers.size(); ++i) array->buffer_[i] = static_cast<int32_t>(numbers[i]);
  return array;
}

std::shared_ptr<KRVInt32Array> KRVInt32Array::arrayWithPB32BitValues(int valueType,
                                                                     const void* values,
                                                                     uint64_t count) {
  constexpr int kInt32 = 2, kUInt32 = 3;  // the typed arrays' value type codes
  // Any other value type code raises before the buffer is read.
  if (valueType != kInt32 && valueType != kUInt32) {
    throw platform::Exception(platform::kInvalidArgumentException,
                              "expected a typed array of 32-bit integers");
  }
  return arrayWithBuffer(static_cast<const int32_t*>(values), count);
}

void KRVInt32Array::checkIndex(uint64_t index) const {
  // On an empty array count_ - 1 wraps to UINT64_MAX, which the message shows as 4294967295.
  if (index >= count_) RaiseRange(index, count_ - 1);
}

int32_t KRVInt32Array::int32AtIndex(uint64_t index) const {
  checkIndex(index);
  return buffer_[index];
}

int64_t KRVInt32Array::indexOfInt32(int32_t value) const {
  // A linear scan that returns the first matching position.
  for (uint64_t i = 0; i < count_; ++i) {
    if (buffer_[i] == value) return static_cast<int64_t>(i);
  }
  return kNotFound;
}

int32_t KRVInt32Array::lastInt32() const {
  // An empty array reports index 0 against the last index UINT32_MAX, the same text checkIndex
  // prints for an empty array.
  if (count_ == 0) RaiseRange(0, UINT32_MAX);
  return buffer_[count_ - 1];
}

// A request for no values needs only a valid position (the end included). Otherwise the last
// value asked for must exist; the test is written so that no sum can wrap around.
int32_t* KRVInt32Array::writableRange(uint64_t index, uint64_t n) const {
  if (n == 0) {
    if (index > count_) RaiseRange(index, count_ - 1);
    return buffer_ + index;
  }
  if (index >= count_) RaiseRange(index, count_ - 1);
  // Comparing n with the room left after index avoids computing index + n; only the message uses
  // that sum.
  if (n > count_ - index) RaiseRange(index + n - 1, count_ - 1);
  return buffer_ + index;
}

const int32_t* KRVInt32Array::bufferAtIndex(uint64_t index, uint64_t n) const {
  return writableRange(index, n);
}

void KRVInt32Array::enumerateInt32sUsingBlock(
    const std::function<void(int32_t, uint64_t, bool*)>& block) const {
  bool stop = false;
  // The flag is read before each call, so setting it stops the loop after the current value.
  for (uint64_t i = 0; i < count_ && !stop; ++i) block(buffer_[i], i, &stop);
}

std::string KRVInt32Array::stringValue() const {
  std::string values;
  for (uint64_t i = 0; i < count_; ++i) {
    if (i > 0) values += ", ";
    values += platform::StringPrintf("%d", buffer_[i]);
  }
  return "(" + values + ")";
}

std::string KRVInt32Array::description() const {
  return platform::StringPrintf("%s %p: %u ints %s", className().c_str(),
                                static_cast<const void*>(this), static_cast<uint32_t>(count_),
                                stringValue().c_str());
}

bool KRVInt32Array::isEqual(const KRVInt32Array& other) const {
  if (this == &other) return true;
  // The counts are compared first, and an empty pair skips memcmp, so a null buffer_ left by a
  // failed allocation is never passed to it.
  return count_ == other.count_ &&
         (count_ == 0 || std::memcmp(buffer_, other.buffer_, count_ * sizeof(int32_t)) == 0);
}

uint64_t KRVInt32Array::hash() const {
  uint64_t hash = 0;
  for (uint64_t i = 0; i < count_; ++i) {
    // Each value is sign-extended before mixing, so {1, 2} hashes to 31 * 1 + 2 = 33 and {-1}
    // hashes to UINT64_MAX.
    hash = 31 * hash + static_cast<uint64_t>(static_cast<int64_t>(buffer_[i]));
  }
  return hash;
}

std::shared_ptr<KRVInt32Array> KRVInt32Array::copy() const {
  // An immutable array held by a shared_ptr cannot change, so its copy is the object itself. An
  // object not owned that way gets a new array.
  if (auto self = std::const_pointer_cast<KRVInt32Array>(weak_from_this().lock())) return self;
  return arrayWithBuffer(buffer_, count_);
}

std::shared_ptr<KRVMutableInt32Array> KRVInt32Array::mutableCopy() const {
  // The result is always a new mutable array with storage of its own.
  return KRVMutableInt32Array::arrayWithBuffer(buffer_, count_);
}

void KRVInt32Array::encodeWithCoder(platform::Value& coder) const {
  // The coded data is count * 4 raw bytes, in the machine's byte order.
  coder.set("Data", platform::Data(buffer_, count_ * sizeof(int32_t)));
}

std::shared_ptr<KRVInt32Array> KRVInt32Array::initWithCoder(const platform::Value& coder) {
  const platform::Value* value = coder.find("Data");
  const platform::Data* data = value != nullptr ? value->asData() : nullptr;
  if (data == nullptr) return nullptr;
  // Trailing bytes that do not make a whole value are dropped, so 6 bytes give 1 value.
  auto array = std::make_shared<KRVInt32Array>(nullptr, data->size() / sizeof(int32_t));
  if (array->count_ > 0)
    std::memcpy(array->buffer_, data->bytes(), array->count_ * sizeof(int32_t));
  return array;
}

std::shared_ptr<KRVMutableInt32Array> KRVMutableInt32Array::arrayWithBuffer(const int32_t* buffer,
                                                                            uint64_t count) {
  return std::make_shared<KRVMutableInt32Array>(buffer, count);
}

void KRVMutableInt32Array::setInt32(int32_t value, uint64_t atIndex) {
  checkIndex(atIndex);
  buffer_[atIndex] = value;
}

void KRVMutableInt32Array::appendInt32(int32_t value) {
  // setCount runs first because it may move the buffer; the new slot is then the last one.
  setCount(count_ + 1);
  buffer_[count_ - 1] = value;
}

void KRVMutableInt32Array::appendInt32Array(const KRVInt32Array& other) {
  uint64_t oldCount = count_;
  uint64_t added = other.count();
  setCount(oldCount + added);
  // other may be this array, whose buffer setCount may just have moved.
  if (added > 0) std::memmove(buffer_ + oldCount, other.buffer(), added * sizeof(int32_t));
}

int32_t KRVMutableInt32Array::popInt32() {
  // lastInt32 raises on an empty array before count_ - 1 could wrap.
  int32_t value = lastInt32();
  setCount(count_ - 1);
  return value;
}

void KRVMutableInt32Array::enumerateMutableBufferUsingBlock(
    const std::function<void(int32_t*, uint64_t)>& block) {
  // There is no stop flag; the block may rewrite each value in place through its pointer.
  for (uint64_t i = 0; i < count_; ++i) block(&buffer_[i], i);
}

std::shared_ptr<KRVInt32Array> KRVMutableInt32Array::copy() const {
  // Unlike the base copy, a mutable array is always copied, so that later writes to it do not show
  // in the copy.
  return KRVInt32Array::arrayWithBuffer(buffer_, count_);
}

bool KRVAreInt32ArraysEqualOrBothEmpty(const KRVInt32Array* a, const KRVInt32Array* b) {
  uint64_t countA = a != nullptr ? a->count() : 0;
  uint64_t countB = b != nullptr ? b->count() : 0;
  // A null array counts as empty, so a null array and an empty array match.
  if (countA == 0 && countB == 0) return true;
  // Past the empty check, a null on one side means the other side holds values.
  if (a == nullptr || b == nullptr) return false;
  return a->isEqual(*b);
}
