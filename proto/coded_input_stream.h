#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/foundation/data.h"
#include "proto/pb_message_coding.h"

class KRVx_PBUnknownFieldSet;

// Levels of embedded messages and groups allowed below the message being parsed.
inline constexpr uint64_t kKRVx_PBMaxRecursionDepth = 64;

// The reading state, kept as one block so the hot-path functions work on it directly.
struct PBInputBufferState {
  const uint8_t* bytes = nullptr;
  uint64_t bufferSize = 0;
  uint64_t bufferPos = 0;
  // Absolute index at which the innermost embedded message ends; all bits set for none.
  uint64_t currentLimit = UINT64_MAX;
};

// Reads the protocol-buffer wire format out of one immutable buffer. Malformed or truncated input
// raises "NSParseErrorException" (or "NSInvalidArgumentException" for a nested length that runs
// past its parent); no read ever goes past the buffer or the current limit. A stream serves one
// parse on one thread and is dropped after it raised.
class KRVx_PBCodedInputStream {
 public:
  // An empty stream.
  KRVx_PBCodedInputStream() : KRVx_PBCodedInputStream(platform::Data()) {}
  explicit KRVx_PBCodedInputStream(platform::Data data);  // initWithData
  static std::shared_ptr<KRVx_PBCodedInputStream> streamWithData(platform::Data data);

  KRVx_PBCodedInputStream(const KRVx_PBCodedInputStream&) = delete;
  KRVx_PBCodedInputStream& operator=(const KRVx_PBCodedInputStream&) = delete;

  int32_t readTag();
  bool isAtEnd() const;

  double readDouble();
  float readFloat();
  uint64_t readUInt64();
  int64_t readInt64();
  int32_t readInt32();
  uint64_t readFixed64();
  uint32_t readFixed32();
  bool readBool();
  std::string readString();
  platform::Data readData();
  uint32_t readUInt32();
  int32_t readEnum();
  int32_t readSFixed32();
  int64_t readSFixed64();
  int32_t readSInt32();
  int64_t readSInt64();

  // Reads a length and merges that many bytes into the message.
  void readMessage(PBMessageCoding& message, const KRVx_PBExtensionRegistry* extensionRegistry);
  // Merges a group into the message; the group must end with its own end-group tag.
  void readGroup(int32_t fieldNumber, PBMessageCoding& builder,
                 const KRVx_PBExtensionRegistry* extensionRegistry);
  void readUnknownGroup(int32_t fieldNumber, KRVx_PBUnknownFieldSet& builder);

  void checkLastTagWas(int32_t value) const;
  // Skips one field; false, without reading, for an end-group tag.
  bool skipField(int32_t tag);
  // Skips fields up to the end, the limit or an end-group tag.
  void skipMessage();

  uint64_t pushLimit(uint64_t byteLimit);
  uint64_t pushLengthLimit(uint64_t length);  // KRVx_PBPushLengthLimit
  void popLimit(uint64_t oldLimit);
  // Bytes left before the current limit; all bits set when there is none.
  uint64_t bytesUntilLimit() const;
  uint64_t position() const { return state_.bufferPos; }

  int32_t lastTag() const { return lastTag_; }
  uint64_t recursionDepth() const { return recursionDepth_; }

  // The raw 32- and 64-bit varint reads behind the typed ones. A one-byte value inside the
  // buffer and the limit is read here; everything else goes through the longer reads.
  uint32_t readRawVarint32() {
    uint8_t byte;
    return takeOneByteValue(&byte) ? byte : readRawVarint32Long();
  }
  uint64_t readRawVarint64() {
    uint8_t byte;
    return takeOneByteValue(&byte) ? byte : readRawVarint64Long();
  }

  // For packed records: how many varints the bytes up to the current limit end, which bounds
  // the count of values they hold (each value read ends at exactly one byte below 0x80).
  uint64_t countVarintEndsBeforeLimit() const;

  // For packed records: decodes up to `room` varints that end before `end` (a position inside
  // the buffer and the current limit) into out, each as readRawVarint32 (Wide false) or
  // readRawVarint64 (Wide true) would read it, then passed through convert; answers how many.
  // It stops before a value that does not end in time, for the checked reads to take or refuse.
  template <bool Wide, typename T, typename Convert>
  uint64_t readVarintsBefore(uint64_t end, T* out, uint64_t room, Convert convert) {
    const uint8_t* p = state_.bytes + state_.bufferPos;
    const uint8_t* const stop = state_.bytes + end;
    uint64_t n = 0;
    while (n < room && p != stop) {
      std::conditional_t<Wide, uint64_t, uint32_t> value;
      const uint8_t* next = decodeVarint<Wide>(p, stop, &value);
      if (next == nullptr) break;
      out[n++] = convert(value);
      p = next;
    }
    state_.bufferPos = static_cast<uint64_t>(p - state_.bytes);
    return n;
  }

 private:
  // One varint from [p, stop) as the checked reads decode it (a 32-bit one keeps the bits of its
  // first five bytes): the position past it, or null when it does not end within ten bytes and
  // before stop.
  template <bool Wide>
  static const uint8_t* decodeVarint(const uint8_t* p, const uint8_t* stop,
                                     std::conditional_t<Wide, uint64_t, uint32_t>* value) {
    using Value = std::conditional_t<Wide, uint64_t, uint32_t>;
    Value result = 0;
    for (int i = 0; i < 10 && p != stop; ++i) {
      const uint8_t byte = *p++;
      if (Wide || i < 5) result |= static_cast<Value>(byte & 0x7F) << (7 * i);
      if ((byte & 0x80) == 0) {
        *value = result;
        return p;
      }
    }
    return nullptr;
  }
  bool takeOneByteValue(uint8_t* byte) {
    if (state_.bufferPos >= state_.bufferSize || state_.bufferPos >= state_.currentLimit) {
      return false;
    }
    *byte = state_.bytes[state_.bufferPos];
    if (*byte >= 0x80) return false;
    ++state_.bufferPos;
    return true;
  }
  // A value that ends inside the buffer and the limit is decoded at once; anything else goes
  // through the checked loop from its start, so the result, the bytes taken and the error are
  // always the loop's.
  template <bool Wide>
  bool readVarintInPlace(std::conditional_t<Wide, uint64_t, uint32_t>* value);
  // Raises unless n more bytes lie inside the buffer and the current limit.
  void checkSize(uint64_t n);
  uint8_t readRawByte();
  uint32_t readRawLittleEndian32();
  uint64_t readRawLittleEndian64();
  // A length on the wire: the low 32 bits of a varint read as signed.
  int32_t readLength() { return static_cast<int32_t>(readRawVarint32()); }
  void enterNesting();
  [[noreturn]] void refuseTagZero() const;
  uint32_t readRawVarint32Long();
  uint64_t readRawVarint64Long();

  platform::Data buffer_;
  PBInputBufferState state_;
  int32_t lastTag_ = 0;
  uint64_t recursionDepth_ = 0;

  friend uint32_t KRVx_PBReadTag(KRVx_PBCodedInputStream& stream);
  friend bool KRVx_PBIsAtEnd(const KRVx_PBCodedInputStream& stream);
  friend std::string KRVx_PBReadRetainedString(KRVx_PBCodedInputStream& stream);
  friend platform::Data KRVx_PBReadRetainedData(KRVx_PBCodedInputStream& stream);
  friend uint64_t KRVx_PBPushLimit(KRVx_PBCodedInputStream& stream, uint64_t byteLimit);
  friend uint64_t KRVx_PBPushLengthLimit(KRVx_PBCodedInputStream& stream, uint64_t length);
  friend void KRVx_PBPopLimit(KRVx_PBCodedInputStream& stream, uint64_t oldLimit);
};

// The next tag, or 0 at the end of the buffer or at the current limit.
inline uint32_t KRVx_PBReadTag(KRVx_PBCodedInputStream& stream) {
  PBInputBufferState& state = stream.state_;
  if (state.bufferPos == state.bufferSize || state.bufferPos == state.currentLimit) {
    stream.lastTag_ = 0;
    return 0;
  }
  uint32_t tag = stream.readRawVarint32();
  stream.lastTag_ = static_cast<int32_t>(tag);
  if (tag == 0) stream.refuseTagZero();
  return tag;
}
bool KRVx_PBIsAtEnd(const KRVx_PBCodedInputStream& stream);
// A length-delimited string; ill-formed UTF-8 reads as the empty string.
std::string KRVx_PBReadRetainedString(KRVx_PBCodedInputStream& stream);
// A length-delimited byte string: a slice that shares (and keeps) the stream's buffer.
platform::Data KRVx_PBReadRetainedData(KRVx_PBCodedInputStream& stream);
// Sets a limit byteLimit bytes past the position and returns the previous one; a limit past the
// current one raises "NSInvalidArgumentException". It may lie past the end of the buffer: readers
// that index data without parsing it keep such entries and refuse them when they are read.
uint64_t KRVx_PBPushLimit(KRVx_PBCodedInputStream& stream, uint64_t byteLimit);
// The same for the length of an embedded message or a packed record, which must also end inside
// the buffer ("NSParseErrorException" otherwise), at the top level as at every depth.
uint64_t KRVx_PBPushLengthLimit(KRVx_PBCodedInputStream& stream, uint64_t length);
void KRVx_PBPopLimit(KRVx_PBCodedInputStream& stream, uint64_t oldLimit);
