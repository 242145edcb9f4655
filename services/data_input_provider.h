#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

namespace krvcore::utils {

// A source of bytes behind a big-endian reader. Every read or skip first makes sure that enough
// bytes remain; when they do not (and, for a source that is still receiving, cannot arrive any
// more) it throws NotEnoughDataException and leaves its position where it was. The fixed-width
// reads hand the bytes over as they lie in the stream: byte order is the reader's business.
class DataInputProvider {
 public:
  // The one exception stream code throws: the source ran out.
  class NotEnoughDataException : public std::exception {
   public:
    const char* what() const noexcept override { return "DataInputProviderNotEnoughDataException"; }
  };

  // Gets a pointer to n contiguous bytes of the source, valid only during the call.
  using RawVisitor = std::function<void(const uint8_t* bytes)>;

  virtual ~DataInputProvider() = default;

  // No byte is left and none can come.
  virtual bool IsAtEnd() const = 0;
  virtual uint8_t ReadUnsignedByte() = 0;
  // The fixed-width reads default to ReadBytes of their size.
  virtual uint16_t ReadBEUnsignedShort();
  virtual uint32_t ReadBEInt();
  virtual uint64_t ReadBELong();
  virtual void ReadBytes(void* dst, size_t n) = 0;
  // Calls the visitor once with the next n bytes in place, then moves past them.
  virtual void ReadBytesRaw(size_t n, const RawVisitor& visitor) = 0;
  virtual void SkipBytes(size_t n) = 0;
  // Bytes read or skipped since the source was made.
  virtual size_t BytesConsumed() const = 0;
};

// Reads a buffer that the caller owns and keeps alive. One thread at a time.
class PtrDataInputProvider : public DataInputProvider {
 public:
  PtrDataInputProvider(const void* start, size_t size);

  bool IsAtEnd() const override { return remaining_ == 0; }
  uint8_t ReadUnsignedByte() override;
  void ReadBytes(void* dst, size_t n) override;
  void ReadBytesRaw(size_t n, const RawVisitor& visitor) override;
  void SkipBytes(size_t n) override;
  size_t BytesConsumed() const override { return static_cast<size_t>(current_ - start_); }

 private:
  // Logs "Needed %zu bytes, only %zu left" and throws when fewer than n bytes remain.
  void EnsureBytesLeft(size_t n) const;
  void Advance(size_t n);

  const uint8_t* start_;
  const uint8_t* current_;
  size_t remaining_;
};

}  // namespace krvcore::utils
