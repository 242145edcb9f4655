#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Immutable bytes with value semantics. Copies share one buffer and slices are views into it, so
// passing tiles, replies and resources around never copies their bytes. The buffer is never
// changed once a Data holds it, which makes Data safe to share between threads.
class Data {
 public:
  Data();
  explicit Data(std::vector<uint8_t> bytes);
  Data(const void* bytes, size_t length);

  // The bytes of a text, without a terminating zero.
  static Data fromString(std::string_view text);

  size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }

  // Pointer to the first byte; valid as long as any Data shares the buffer. Never null, so it may
  // be handed to C functions even for empty data.
  const uint8_t* bytes() const;
  const uint8_t* data() const { return bytes(); }
  const uint8_t* begin() const { return bytes(); }
  const uint8_t* end() const { return bytes() + length_; }
  std::span<const uint8_t> span() const { return {bytes(), length_}; }

  // Checked byte access; raises "NSRangeException" past the end.
  uint8_t at(size_t index) const;
  uint8_t operator[](size_t index) const { return at(index); }

  // The bytes [offset, offset + length) sharing this buffer. Raises "NSRangeException" when the
  // range does not lie inside the data (overflowing ranges included).
  Data slice(size_t offset, size_t length) const;
  // The bytes from offset to the end.
  Data slice(size_t offset) const;

  std::string_view stringView() const { return {reinterpret_cast<const char*>(bytes()), length_}; }
  std::string toString() const { return std::string(stringView()); }
  std::vector<uint8_t> toVector() const { return {begin(), end()}; }

  // Lower-case hexadecimal, for logs and tests.
  std::string hexString() const;

  // Standard base64 (RFC 4648, with padding).
  std::string base64String() const;
  // Decodes standard base64; padding may be omitted, ASCII white space is skipped. Anything
  // else (other characters, misplaced padding, a lone trailing character) fails.
  static std::optional<Data> fromBase64(std::string_view text);

  bool operator==(const Data& other) const;
  std::strong_ordering operator<=>(const Data& other) const;
  size_t hash() const;

 private:
  Data(std::shared_ptr<const std::vector<uint8_t>> storage, size_t offset, size_t length);

  std::shared_ptr<const std::vector<uint8_t>> storage_;
  size_t offset_ = 0;
  size_t length_ = 0;

  friend class MutableData;
};

// Builds bytes in place and hands them over as Data. take() moves the buffer without copying.
class MutableData {
 public:
  MutableData() = default;
  explicit MutableData(size_t length) : bytes_(length) {}
  explicit MutableData(const Data& data) : bytes_(data.begin(), data.end()) {}

  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const uint8_t* bytes() const { return bytes_.data(); }
  uint8_t* mutableBytes() { return bytes_.data(); }
  std::span<uint8_t> mutableSpan() { return bytes_; }

  void append(const void* bytes, size_t length);
  void append(const Data& data) { append(data.bytes(), data.size()); }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void append(uint8_t byte) { bytes_.push_back(byte); }

  // New bytes are zero.
  void resize(size_t length) { bytes_.resize(length); }
  void reserve(size_t capacity) { bytes_.reserve(capacity); }
  void clear() { bytes_.clear(); }

  // Replaces length bytes at offset; raises "NSRangeException" when the range is outside.
  void replace(size_t offset, const void* bytes, size_t length);

  // A copy of the current bytes; the builder stays usable.
  Data toData() const { return Data(bytes_); }
  // Hands the buffer over without copying; the builder is empty afterwards.
  Data take();

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace platform

template <>
struct std::hash<platform::Data> {
  size_t operator()(const platform::Data& data) const { return data.hash(); }
};
