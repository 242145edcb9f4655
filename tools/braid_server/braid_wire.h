#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The server's side of the batch wire format, written on its own and kept apart from the SDK's
// stream code, so that the test server checks the client instead of agreeing with it. Integers
// are big-endian; texts are a 16-bit length and the bytes; frames are a signed 32-bit length L,
// then |L| bytes, compressed (zlib or gzip) when L < 0.
namespace braid_server {

// Thrown when the request body runs out or a frame does not inflate.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : bytes_(bytes) {}

  bool atEnd() const { return offset_ == bytes_.size(); }
  size_t offset() const { return offset_; }
  uint8_t u8();
  int16_t i16();
  int32_t i32();
  int64_t i64();
  // A 16-bit length and that many bytes (modified UTF-8 is plain ASCII for the texts the
  // clients send; the bytes are kept as they are).
  std::string utf();
  std::string bytes(size_t n);
  // The payload of the next frame, inflated when compressed.
  std::string frame();

 private:
  void need(size_t n) const;

  std::string_view bytes_;
  size_t offset_ = 0;
};

enum class FrameCompression { None, Zlib, Gzip };

class WireWriter {
 public:
  const std::string& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

  void i16(int16_t value);
  void i32(int32_t value);
  void i64(int64_t value);
  void utf(std::string_view text);
  void raw(std::string_view bytes) { bytes_.append(bytes); }
  // A frame of the payload: its length, then the bytes; compressed frames carry the negative
  // length of the compressed bytes.
  void frame(std::string_view payload, FrameCompression compression = FrameCompression::None);

 private:
  std::string bytes_;
};

// Deflates in zlib or gzip framing; inflates either (told apart by their header).
std::string Compress(std::string_view bytes, FrameCompression compression);
std::optional<std::string> Inflate(std::string_view bytes);

}  // namespace braid_server
