/*
 * Implements Data as a view of offset and length over a shared, immutable vector, and MutableData
 * as a growable vector. A slice copies the shared_ptr and moves the offset. Range errors raise an
 * Exception named kRangeException that carries the offending numbers. Equality, ordering and
 * hashing read only the viewed bytes, so a slice equals a fresh Data with the same content.
 */
#include "platform/foundation/data.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"

namespace platform {
namespace {

// One shared empty buffer, so that default-constructed Data never allocates and bytes() is
// never null.
const std::shared_ptr<const std::vector<uint8_t>>& EmptyStorage() {
  // The pointer is never freed, so the shared empty buffer outlives any Data destroyed during
  // exit.
  static const auto* empty = new std::shared_ptr<const std::vector<uint8_t>>(
      std::make_shared<const std::vector<uint8_t>>());
  return *empty;
}

const uint8_t kNoBytes = 0;

[[noreturn]] void RaiseRange(size_t offset, size_t length, size_t size) {
  throw Exception(kRangeException,
                  StringPrintf("range {%zu, %zu} out of bounds; length %zu", offset, length, size));
}

}  // namespace

Data::Data() : storage_(EmptyStorage()) {}

Data::Data(std::vector<uint8_t> bytes)
    : storage_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))),
      length_(storage_->size()) {}

// Delegating to Data() first means a zero length, even with null bytes, keeps the shared empty
// buffer and never touches the pointer.
Data::Data(const void* bytes, size_t length) : Data() {
  if (length == 0) return;
  const auto* first = static_cast<const uint8_t*>(bytes);
  storage_ = std::make_shared<const std::vector<uint8_t>>(first, first + length);
  length_ = length;
}

Data::Data(std::shared_ptr<const std::vector<uint8_t>> storage, size_t offset, size_t length)
    : storage_(std::move(storage)), offset_(offset), length_(length) {}

Data Data::fromString(std::string_view text) { return Data(text.data(), text.size()); }

const uint8_t* Data::bytes() const {
  // An empty vector may hand out a null pointer; callers pass bytes() to C functions.
  return storage_->empty() ? &kNoBytes : storage_->data() + offset_;
}

uint8_t Data::at(size_t index) const {
  if (index >= length_) {
    throw Exception(kRangeException,
                    StringPrintf("index %zu beyond bounds; length %zu", index, length_));
  }
  return bytes()[index];
}

Data Data::slice(size_t offset, size_t length) const {
  // Written so that offset + length cannot overflow.
  if (offset > length_ || length > length_ - offset) RaiseRange(offset, length, length_);
  // A zero-length slice drops its reference, so it does not keep a large buffer alive. With
  // length_ 5, offset 1 and a length of SIZE_MAX, the check above raises because SIZE_MAX > 4.
  if (length == 0) return Data();
  return Data(storage_, offset_ + offset, length);
}

Data Data::slice(size_t offset) const {
  if (offset > length_) RaiseRange(offset, 0, length_);
  // An offset equal to the length gives empty Data rather than an error.
  return slice(offset, length_ - offset);
}

std::string Data::hexString() const {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length_ * 2);
  // Two digits per byte, high nibble first: 0xab gives "ab".
  for (uint8_t byte : span()) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xf]);
  }
  return hex;
}

bool Data::operator==(const Data& other) const {
  // Only lengths and viewed bytes matter; the two may use different buffers and offsets.
  return length_ == other.length_ &&
         (length_ == 0 || std::memcmp(bytes(), other.bytes(), length_) == 0);
}

std::strong_ordering Data::operator<=>(const Data& other) const {
  // Compares byte by byte, with a proper prefix ordered first: "ab" < "abc".
  return std::lexicographical_compare_three_way(begin(), end(), other.begin(), other.end());
}

// Hashing the viewed bytes as text makes equal content hash equally whatever the offset.
size_t Data::hash() const { return std::hash<std::string_view>()(stringView()); }

void MutableData::append(const void* bytes, size_t length) {
  // The early return keeps a null pointer with zero length out of the pointer arithmetic.
  if (length == 0) return;
  const auto* first = static_cast<const uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), first, first + length);
}

void MutableData::replace(size_t offset, const void* bytes, size_t length) {
  // The same overflow-safe range test as slice.
  if (offset > bytes_.size() || length > bytes_.size() - offset) {
    RaiseRange(offset, length, bytes_.size());
  }
  if (length != 0) std::memmove(bytes_.data() + offset, bytes, length);
}

Data MutableData::take() {
  // The vector moves into the shared storage without copying its bytes. The clear afterwards
  // leaves the moved-from vector in a known empty state.
  Data data(std::move(bytes_));
  bytes_.clear();
  return data;
}

}  // namespace platform
