/*
 * Decodes the protocol-buffer wire format from one buffer that the stream holds.
 * PBInputBufferState carries the raw pointer, the size, the position and the current limit, and
 * every read checks both the buffer end and the limit before it moves the position. A varint read
 * tries the one-byte path in the header first, then a bounded decode in place, then a byte-by-byte
 * checked loop that decides the error and the final position. Embedded messages push a limit taken
 * from their length, merge, require the last tag to be 0 and pop the limit. Groups instead require
 * their own end-group tag, and both kinds count against one recursion depth.
 */
#include "proto/coded_input_stream.h"

#include <algorithm>

#include "platform/foundation/text.h"
#include "proto/pb_exceptions.h"
#include "proto/unknown_field_set.h"
#include "proto/wire_format.h"

// buffer_ keeps the bytes that state_.bytes points into, so the pointer stays valid for as long as
// the stream lives; the limit starts with all bits set, meaning none.
KRVx_PBCodedInputStream::KRVx_PBCodedInputStream(platform::Data data) : buffer_(std::move(data)) {
  state_.bytes = buffer_.bytes();
  state_.bufferSize = buffer_.size();
}

std::shared_ptr<KRVx_PBCodedInputStream> KRVx_PBCodedInputStream::streamWithData(
    platform::Data data) {
  return std::make_shared<KRVx_PBCodedInputStream>(std::move(data));
}

// A read that would pass the buffer leaves the position alone; one that passes only the limit
// first moves the position to the limit. Written so that no sum can overflow.
void KRVx_PBCodedInputStream::checkSize(uint64_t n) {
  if (n > state_.bufferSize - state_.bufferPos) PBRaise(kPBParseErrorException);
  // This check is reached only when the bytes exist in the buffer. For example, with limit 3,
  // position 1 and n 4, the position becomes 3 before the raise.
  if (n > state_.currentLimit - state_.bufferPos) {
    state_.bufferPos = state_.currentLimit;
    PBRaise(kPBParseErrorException);
  }
}

uint8_t KRVx_PBCodedInputStream::readRawByte() {
  checkSize(1);
  return state_.bytes[state_.bufferPos++];
}

uint32_t KRVx_PBCodedInputStream::readRawLittleEndian32() {
  checkSize(4);
  const uint8_t* p = state_.bytes + state_.bufferPos;
  state_.bufferPos += 4;
  // The value is assembled byte by byte, so the result does not depend on host byte order or
  // alignment.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint64_t KRVx_PBCodedInputStream::readRawLittleEndian64() {
  checkSize(8);
  const uint8_t* p = state_.bytes + state_.bufferPos;
  state_.bufferPos += 8;
  uint64_t value = 0;
  // The loop walks from the last byte down, so p[7] ends in the top eight bits and p[0] in the
  // bottom eight.
  for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

template <bool Wide>
bool KRVx_PBCodedInputStream::readVarintInPlace(
    std::conditional_t<Wide, uint64_t, uint32_t>* value) {
  // The limit may lie past the buffer, so the bytes that may be looked at run only to the nearer
  // of the two.
  const uint64_t available =
      std::min(state_.bufferSize - state_.bufferPos, state_.currentLimit - state_.bufferPos);
  const uint8_t* p = state_.bytes + state_.bufferPos;
  if (const uint8_t* next = decodeVarint<Wide>(p, p + std::min<uint64_t>(available, 10), value)) {
    state_.bufferPos += static_cast<uint64_t>(next - p);
    return true;
  }
  // Fewer than ten bytes were available and none of them ended the value. Returning false with the
  // position unchanged lets the checked loop re-read from the start and raise after the last byte
  // it can take.
  if (available < 10) return false;
  // Ten bytes without an end: taken, and refused as the checked loop does.
  state_.bufferPos += 10;
  PBRaise(kPBParseErrorException, Wide ? "Unable to read varint64" : "Unable to read varint32");
}

// Bytes 1 to 4 give seven bits each, byte 5 its low four; the sign-extended ten-byte form of a
// negative number is accepted by dropping up to five more bytes.
uint32_t KRVx_PBCodedInputStream::readRawVarint32Long() {
  uint32_t result = 0;
  if (readVarintInPlace<false>(&result)) return result;
  // The fifth byte is shifted by 28, so only its low four bits survive. For example, 80 80 80 80
  // 10 gives 0, because 0x10 << 28 leaves the 32 bits.
  for (int shift = 0; shift < 35; shift += 7) {
    uint8_t byte = readRawByte();
    result |= static_cast<uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return result;
  }
  for (int i = 0; i < 5; ++i) {
    if ((readRawByte() & 0x80) == 0) return result;
  }
  PBRaise(kPBParseErrorException, "Unable to read varint32");
}

uint64_t KRVx_PBCodedInputStream::readRawVarint64Long() {
  uint64_t result = 0;
  if (readVarintInPlace<true>(&result)) return result;
  for (int shift = 0; shift < 70; shift += 7) {
    uint8_t byte = readRawByte();
    result |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return result;
  }
  PBRaise(kPBParseErrorException, "Unable to read varint64");
}

// Counts the bytes below 0x80 between the position and the nearer of the limit and the buffer end;
// for example, 96 01 05 gives 2.
uint64_t KRVx_PBCodedInputStream::countVarintEndsBeforeLimit() const {
  const uint64_t end = std::min(state_.currentLimit, state_.bufferSize);
  uint64_t count = 0;
  for (uint64_t i = state_.bufferPos; i < end; ++i) count += state_.bytes[i] < 0x80 ? 1 : 0;
  return count;
}

void KRVx_PBCodedInputStream::refuseTagZero() const {
  PBRaise(kPBParseErrorException, "Invalid last tag 0");
}

bool KRVx_PBIsAtEnd(const KRVx_PBCodedInputStream& stream) {
  const PBInputBufferState& state = stream.state_;
  // Equality is enough because no read moves the position past the buffer end or the limit.
  return state.bufferPos == state.bufferSize || state.bufferPos == state.currentLimit;
}

std::string KRVx_PBReadRetainedString(KRVx_PBCodedInputStream& stream) {
  int32_t length = stream.readLength();
  // An empty string returns before any size check. A length with bit 31 set reads as negative and
  // is refused.
  if (length == 0) return {};
  if (length < 0) PBRaise(kPBParseErrorException);
  stream.checkSize(static_cast<uint64_t>(length));
  std::string_view bytes(
      reinterpret_cast<const char*>(stream.state_.bytes + stream.state_.bufferPos),
      static_cast<size_t>(length));
  // The bytes are consumed before the UTF-8 check, so an ill-formed string still leaves the stream
  // at the next tag.
  stream.state_.bufferPos += static_cast<uint64_t>(length);
  if (!platform::IsValidUTF8(bytes)) return {};
  return std::string(bytes);
}

// A negative length is malformed input like everywhere else: reading it as "no value" would
// leave the parse inside the payload and hand a null element to the arrays and unknown fields.
platform::Data KRVx_PBReadRetainedData(KRVx_PBCodedInputStream& stream) {
  int32_t length = stream.readLength();
  if (length < 0) PBRaise(kPBParseErrorException);
  if (length == 0) return platform::Data();
  stream.checkSize(static_cast<uint64_t>(length));
  // A slice shares the input's buffer, which it keeps alive: no copy, and nothing that outlives
  // the caller's own reference to the input can point into freed memory.
  platform::Data data = stream.buffer_.slice(static_cast<size_t>(stream.state_.bufferPos),
                                             static_cast<size_t>(length));
  // The slice is taken at the old position before the position moves past the payload.
  stream.state_.bufferPos += static_cast<uint64_t>(length);
  return data;
}

uint64_t KRVx_PBPushLimit(KRVx_PBCodedInputStream& stream, uint64_t byteLimit) {
  PBInputBufferState& state = stream.state_;
  uint64_t oldLimit = state.currentLimit;
  // Saturates instead of wrapping, so a huge count can never come out as a small limit.
  uint64_t newLimit =
      byteLimit > UINT64_MAX - state.bufferPos ? UINT64_MAX : state.bufferPos + byteLimit;
  // An equal limit is allowed. At the top level the old limit has all bits set, so every new limit
  // passes this check.
  if (newLimit > oldLimit) {
    PBRaise(kPBInvalidArgumentException,
            platform::StringPrintf("byteLimit > oldLimit: %ld > %ld", static_cast<long>(newLimit),
                                   static_cast<long>(oldLimit)));
  }
  state.currentLimit = newLimit;
  // Callers keep this value and hand it back to KRVx_PBPopLimit when the nested part ends.
  return oldLimit;
}

uint64_t KRVx_PBPushLengthLimit(KRVx_PBCodedInputStream& stream, uint64_t length) {
  uint64_t oldLimit = KRVx_PBPushLimit(stream, length);
  // Without a limit around it nothing else stops a length that claims more than the buffer
  // holds: a merge would end quietly at the end of the buffer and take a short message, and
  // every field after it, for a whole one.
  if (stream.state_.currentLimit > stream.state_.bufferSize) PBRaise(kPBParseErrorException);
  return oldLimit;
}

void KRVx_PBPopLimit(KRVx_PBCodedInputStream& stream, uint64_t oldLimit) {
  // Nothing is checked here: limits must be popped in the reverse order of their pushes, with the
  // values those pushes returned.
  stream.state_.currentLimit = oldLimit;
}

int32_t KRVx_PBCodedInputStream::readTag() { return static_cast<int32_t>(KRVx_PBReadTag(*this)); }
bool KRVx_PBCodedInputStream::isAtEnd() const { return KRVx_PBIsAtEnd(*this); }

double KRVx_PBCodedInputStream::readDouble() {
  return KRVx_PBConvertInt64ToDouble(readRawLittleEndian64());
}
float KRVx_PBCodedInputStream::readFloat() {
  return KRVx_PBConvertInt32ToFloat(readRawLittleEndian32());
}
uint64_t KRVx_PBCodedInputStream::readUInt64() { return readRawVarint64(); }
int64_t KRVx_PBCodedInputStream::readInt64() { return static_cast<int64_t>(readRawVarint64()); }
int32_t KRVx_PBCodedInputStream::readInt32() { return static_cast<int32_t>(readRawVarint32()); }
uint64_t KRVx_PBCodedInputStream::readFixed64() { return readRawLittleEndian64(); }
uint32_t KRVx_PBCodedInputStream::readFixed32() { return readRawLittleEndian32(); }
// Only the low 32 bits count, so 80 80 80 80 10 reads as false even though its 64-bit value is
// 2^32.
bool KRVx_PBCodedInputStream::readBool() { return readRawVarint32() != 0; }
std::string KRVx_PBCodedInputStream::readString() { return KRVx_PBReadRetainedString(*this); }
platform::Data KRVx_PBCodedInputStream::readData() { return KRVx_PBReadRetainedData(*this); }
uint32_t KRVx_PBCodedInputStream::readUInt32() { return readRawVarint32(); }
int32_t KRVx_PBCodedInputStream::readEnum() { return static_cast<int32_t>(readRawVarint32()); }
int32_t KRVx_PBCodedInputStream::readSFixed32() {
  return static_cast<int32_t>(readRawLittleEndian32());
}
int64_t KRVx_PBCodedInputStream::readSFixed64() {
  return static_cast<int64_t>(readRawLittleEndian64());
}
int32_t KRVx_PBCodedInputStream::readSInt32() { return KRVx_PBDecodeZigZag32(readRawVarint32()); }
int64_t KRVx_PBCodedInputStream::readSInt64() { return KRVx_PBDecodeZigZag64(readRawVarint64()); }

void KRVx_PBCodedInputStream::enterNesting() {
  // The check comes before the increment, so depth 64 can be reached and the 65th level raises
  // with recursionDepth(64).
  if (recursionDepth_ >= kKRVx_PBMaxRecursionDepth) {
    PBRaise(kPBParseErrorException,
            platform::StringPrintf("recursionDepth(%ld) >= %ld", static_cast<long>(recursionDepth_),
                                   static_cast<long>(kKRVx_PBMaxRecursionDepth)));
  }
  ++recursionDepth_;
}

void KRVx_PBCodedInputStream::readMessage(PBMessageCoding& message,
                                          const KRVx_PBExtensionRegistry* extensionRegistry) {
  // The steps run in order: length, depth, sign, limit. The depth rises only after
  // KRVx_PBPushLengthLimit succeeds, so a refused length leaves recursionDepth_ as it was.
  int32_t length = readLength();
  if (recursionDepth_ >= kKRVx_PBMaxRecursionDepth) enterNesting();  // raises
  if (length < 0) PBRaise(kPBParseErrorException);
  uint64_t oldLimit = KRVx_PBPushLengthLimit(*this, static_cast<uint64_t>(length));
  ++recursionDepth_;
  message.mergeFromCodedInputStream(*this, extensionRegistry);
  // A merge that ended at the limit or at the buffer end leaves lastTag_ at 0. One that stopped on
  // an end-group tag leaves that tag, and the check raises.
  checkLastTagWas(0);
  --recursionDepth_;
  KRVx_PBPopLimit(*this, oldLimit);
}

void KRVx_PBCodedInputStream::readGroup(int32_t fieldNumber, PBMessageCoding& builder,
                                        const KRVx_PBExtensionRegistry* extensionRegistry) {
  enterNesting();
  builder.mergeFromCodedInputStream(*this, extensionRegistry);
  // No limit bounds a group; the merge stops on an end-group tag, and this check requires that tag
  // to carry this group's field number.
  checkLastTagWas(static_cast<int32_t>(
      KRVx_PBWireFormatMakeTag(static_cast<uint32_t>(fieldNumber), KRVx_PBWireFormatEndGroup)));
  --recursionDepth_;
}

void KRVx_PBCodedInputStream::readUnknownGroup(int32_t fieldNumber,
                                               KRVx_PBUnknownFieldSet& builder) {
  enterNesting();
  builder.mergeFromCodedInputStream(*this);
  checkLastTagWas(static_cast<int32_t>(
      KRVx_PBWireFormatMakeTag(static_cast<uint32_t>(fieldNumber), KRVx_PBWireFormatEndGroup)));
  --recursionDepth_;
}

void KRVx_PBCodedInputStream::checkLastTagWas(int32_t value) const {
  if (lastTag_ != value) {
    PBRaise(kPBParseErrorException,
            platform::StringPrintf("Last tag: %d should be %d", lastTag_, value));
  }
}

bool KRVx_PBCodedInputStream::skipField(int32_t tag) {
  switch (KRVx_PBWireFormatGetTagWireType(static_cast<uint32_t>(tag))) {
    case KRVx_PBWireFormatVarint:
      // The 32-bit read still consumes up to ten bytes, so a 64-bit value is skipped whole.
      readRawVarint32();
      return true;
    case KRVx_PBWireFormatFixed64:
      checkSize(8);
      state_.bufferPos += 8;
      return true;
    case KRVx_PBWireFormatLengthDelimited: {
      int32_t length = readLength();
      if (length < 0) PBRaise(kPBParseErrorException);
      checkSize(static_cast<uint64_t>(length));
      state_.bufferPos += static_cast<uint64_t>(length);
      return true;
    }
    case KRVx_PBWireFormatStartGroup:
      // Skipped groups nest like read ones and share their depth limit.
      enterNesting();
      skipMessage();
      checkLastTagWas(
          static_cast<int32_t>((static_cast<uint32_t>(tag) & ~7u) | KRVx_PBWireFormatEndGroup));
      --recursionDepth_;
      return true;
    case KRVx_PBWireFormatEndGroup:
      // The caller has already read this tag, so nothing more is consumed, and skipMessage stops
      // here.
      return false;
    case KRVx_PBWireFormatFixed32:
      checkSize(4);
      state_.bufferPos += 4;
      return true;
    // Wire types 6 and 7, for example tags 14 and 15, raise.
    default:
      PBRaise(kPBParseErrorException, platform::StringPrintf("Invalid tag %d", tag));
  }
}

void KRVx_PBCodedInputStream::skipMessage() {
  while (true) {
    uint32_t tag = KRVx_PBReadTag(*this);
    // A tag of 0 means the buffer end or the limit. A false skipField means an end-group tag, left
    // in lastTag_ for the caller to check.
    if (tag == 0 || !skipField(static_cast<int32_t>(tag))) return;
  }
}

uint64_t KRVx_PBCodedInputStream::pushLimit(uint64_t byteLimit) {
  return KRVx_PBPushLimit(*this, byteLimit);
}

uint64_t KRVx_PBCodedInputStream::pushLengthLimit(uint64_t length) {
  return KRVx_PBPushLengthLimit(*this, length);
}

void KRVx_PBCodedInputStream::popLimit(uint64_t oldLimit) { KRVx_PBPopLimit(*this, oldLimit); }

uint64_t KRVx_PBCodedInputStream::bytesUntilLimit() const {
  // The limit may lie past the buffer end, in which case the answer exceeds the bytes actually
  // left.
  if (state_.currentLimit == UINT64_MAX) return UINT64_MAX;
  return state_.currentLimit - state_.bufferPos;
}
