#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "proto/pb_message_coding.h"
#include "proto/pb_output_stream.h"

class KRVx_PBArray;
class KRVx_PBUnknownFieldSet;

inline constexpr uint64_t kKRVx_PBDefaultOutputBufferSize = 4096;

struct PBOutputBufferState {
  uint8_t* bytes = nullptr;
  uint64_t size = 0;
  uint64_t position = 0;
  PBOutputStream* output = nullptr;
  // Set for a growing destination: a full buffer is enlarged in place instead of handed on.
  std::vector<uint8_t>* growable = nullptr;
};

// Writes the protocol-buffer wire format into one fixed-capacity buffer (writing past it raises
// "OutOfSpace") or, through a staging buffer, to an output stream (a short write raises
// "WriteFailed"). The size functions in coded_output_sizes.h count exactly what it writes.
class KRVx_PBCodedOutputStream {
 public:
  // The fixed destination: writes land in data's bytes, whose length never changes. The data must
  // outlive the stream.
  explicit KRVx_PBCodedOutputStream(platform::MutableData& data);  // initWithData
  explicit KRVx_PBCodedOutputStream(std::shared_ptr<PBOutputStream> output,
                                    uint64_t bufferSize = kKRVx_PBDefaultOutputBufferSize);
  // A growing destination: writes land in the vector, which is enlarged whenever it is full (its
  // size is the room, not the bytes written: those are state().position). The vector must
  // outlive the stream, and is touched only through it meanwhile.
  explicit KRVx_PBCodedOutputStream(std::vector<uint8_t>& growable);
  // Hands on what is buffered and closes the output stream. A failure here cannot be reported,
  // so writers that care call flush() themselves first.
  ~KRVx_PBCodedOutputStream();
  KRVx_PBCodedOutputStream(const KRVx_PBCodedOutputStream&) = delete;
  KRVx_PBCodedOutputStream& operator=(const KRVx_PBCodedOutputStream&) = delete;

  static std::unique_ptr<KRVx_PBCodedOutputStream> streamWithData(platform::MutableData& data);
  static std::unique_ptr<KRVx_PBCodedOutputStream> streamWithOutputStream(
      std::shared_ptr<PBOutputStream> output,
      uint64_t bufferSize = kKRVx_PBDefaultOutputBufferSize);

  void flush();

  // Raw writers.
  void writeRawByte(uint8_t value);
  void writeRawData(const platform::Data& data);
  void writeRawPtr(const void* bytes, uint64_t offset, uint64_t length);
  void writeRawVarint32(uint32_t value);
  void writeRawVarintSizeTAs32(uint64_t value);
  void writeRawVarint64(uint64_t value);
  void writeRawLittleEndian32(uint32_t value);
  void writeRawLittleEndian64(uint64_t value);
  void writeTag(uint32_t fieldNumber, int32_t format);

  // Values without their tag.
  void writeDoubleNoTag(double value);
  void writeFloatNoTag(float value);
  void writeInt64NoTag(int64_t value);
  void writeUInt64NoTag(uint64_t value);
  void writeInt32NoTag(int32_t value);
  void writeFixed64NoTag(uint64_t value);
  void writeSFixed64NoTag(int64_t value);
  void writeFixed32NoTag(uint32_t value);
  void writeSFixed32NoTag(int32_t value);
  void writeBoolNoTag(bool value);
  void writeStringNoTag(const std::string& value);
  void writeDataNoTag(const platform::Data& value);
  void writeMessageNoTag(const PBMessageCoding& value);
  void writeGroupNoTag(int32_t fieldNumber, const PBMessageCoding& value);
  void writeUnknownGroupNoTag(int32_t fieldNumber, const KRVx_PBUnknownFieldSet& value);
  void writeUInt32NoTag(uint32_t value);
  void writeEnumNoTag(int32_t value);
  void writeSInt32NoTag(int32_t value);
  void writeSInt64NoTag(int64_t value);

  // Values with the tag of their field number and wire type.
  void writeDouble(int32_t fieldNumber, double value);
  void writeFloat(int32_t fieldNumber, float value);
  void writeInt64(int32_t fieldNumber, int64_t value);
  void writeUInt64(int32_t fieldNumber, uint64_t value);
  void writeInt32(int32_t fieldNumber, int32_t value);
  void writeFixed64(int32_t fieldNumber, uint64_t value);
  void writeSFixed64(int32_t fieldNumber, int64_t value);
  void writeFixed32(int32_t fieldNumber, uint32_t value);
  void writeSFixed32(int32_t fieldNumber, int32_t value);
  void writeBool(int32_t fieldNumber, bool value);
  void writeString(int32_t fieldNumber, const std::string& value);
  void writeData(int32_t fieldNumber, const platform::Data& value);
  void writeMessage(int32_t fieldNumber, const PBMessageCoding& value);
  void writeGroup(int32_t fieldNumber, const PBMessageCoding& value);
  void writeUnknownGroup(int32_t fieldNumber, const KRVx_PBUnknownFieldSet& value);
  void writeUInt32(int32_t fieldNumber, uint32_t value);
  void writeEnum(int32_t fieldNumber, int32_t value);
  void writeSInt32(int32_t fieldNumber, int32_t value);
  void writeSInt64(int32_t fieldNumber, int64_t value);

  // Repeated values: packed under the given tag (number << 3 | 2), or one tag per value when
  // the tag is 0. An empty array writes nothing. The array's value type must match the writer.
  void writeDoubles(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeFloats(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeUInt64s(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeInt64s(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeInt32s(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeUInt32s(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeFixed64s(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeFixed32s(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeSInt32s(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeSInt64s(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeSFixed64s(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeSFixed32s(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeBools(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  void writeEnums(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag);
  // Object arrays of boxed strings, messages, boxed byte strings, group messages and unknown
  // field sets; these have no packed form.
  void writeStrings(int32_t fieldNumber, const KRVx_PBArray& values);
  void writeMessages(int32_t fieldNumber, const KRVx_PBArray& values);
  void writeDatas(int32_t fieldNumber, const KRVx_PBArray& values);
  void writeGroups(int32_t fieldNumber, const KRVx_PBArray& values);
  void writeUnknownGroups(int32_t fieldNumber, const KRVx_PBArray& values);

  // Message-set items: a group of field 1 holding the type id (field 2) and the message (field 3).
  void writeMessageSetExtension(int32_t typeId, const PBMessageCoding& value);
  void writeRawMessageSetExtension(int32_t typeId, const platform::Data& value);

  const PBOutputBufferState& state() const { return state_; }
  // For writers that put their bytes straight into the buffer through the PBWrite functions
  // below; whatever they write is in order with the members' writes.
  PBOutputBufferState& mutableState() { return state_; }

 private:
  template <typename T>
  void writeRepeated(int32_t fieldNumber, const KRVx_PBArray& values, uint32_t tag, int valueType,
                     int32_t wireType, void (KRVx_PBCodedOutputStream::*writeOne)(T),
                     uint64_t (*sizeOne)(T));
  template <typename T, typename Each>
  void writeObjects(const KRVx_PBArray& values, Each writeOne);

  PBOutputBufferState state_;
  platform::MutableData ownBuffer_;
  std::shared_ptr<PBOutputStream> outputStream_;
};

// The hot raw writers, plain functions on the state block. Each writes straight into the buffer
// when the value fits in what is left of it, and otherwise goes byte by byte, handing full
// buffers on (or raising "OutOfSpace" for a fixed destination).
void PBRefreshBuffer(PBOutputBufferState& state);
// Makes room for `length` more bytes in a growing destination.
void PBGrowBuffer(PBOutputBufferState& state, uint64_t length);
void PBWriteRawByteSlow(PBOutputBufferState& state, uint8_t value);
void PBWriteRawVarint64Slow(PBOutputBufferState& state, uint64_t value);
void PBWriteRawBytes(PBOutputBufferState& state, const void* bytes, uint64_t length);

// Raises "KRVx_PBArrayTypeMismatchException" unless the array holds the expected value type: the
// writers read the raw buffer with their type's width.
void PBCheckArrayValueType(const KRVx_PBArray& values, int expected);

inline bool PBHasRoom(const PBOutputBufferState& state, uint64_t length) {
  return state.size - state.position >= length;
}

inline void PBWriteRawByte(PBOutputBufferState& state, uint8_t value) {
  if (state.position == state.size) {
    PBWriteRawByteSlow(state, value);
    return;
  }
  state.bytes[state.position++] = value;
}

// Writes the varint at p, which has room for ten bytes, and answers the byte after it.
inline uint8_t* PBPutVarint64(uint8_t* p, uint64_t value) {
  while (value >= 0x80) {
    *p++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<uint8_t>(value);
  return p;
}

inline void PBWriteRawVarint64(PBOutputBufferState& state, uint64_t value) {
  if (PBHasRoom(state, 10)) {
    state.position =
        static_cast<uint64_t>(PBPutVarint64(state.bytes + state.position, value) - state.bytes);
    return;
  }
  PBWriteRawVarint64Slow(state, value);
}

inline void PBWriteRawVarint32(PBOutputBufferState& state, uint32_t value) {
  if (value < 0x80 && state.position != state.size) {
    state.bytes[state.position++] = static_cast<uint8_t>(value);
    return;
  }
  PBWriteRawVarint64(state, value);
}

// Writes the value's bytes at p, least significant first, and answers the byte after them.
template <typename U>
inline uint8_t* PBPutLittleEndian(uint8_t* p, U value) {
  for (size_t i = 0; i < sizeof(U); ++i) *p++ = static_cast<uint8_t>(value >> (8 * i));
  return p;
}

template <typename U>
inline void PBWriteRawLittleEndian(PBOutputBufferState& state, U value) {
  if (PBHasRoom(state, sizeof(U))) {
    state.position =
        static_cast<uint64_t>(PBPutLittleEndian(state.bytes + state.position, value) - state.bytes);
    return;
  }
  for (size_t i = 0; i < sizeof(U); ++i) {
    PBWriteRawByteSlow(state, static_cast<uint8_t>(value >> (8 * i)));
  }
}

inline void PBWriteRawLittleEndian32(PBOutputBufferState& state, uint32_t value) {
  PBWriteRawLittleEndian(state, value);
}

inline void PBWriteRawLittleEndian64(PBOutputBufferState& state, uint64_t value) {
  PBWriteRawLittleEndian(state, value);
}

// A negative int32 goes out sign-extended to ten bytes.
inline void PBWriteInt32NoTag(PBOutputBufferState& state, int32_t value) {
  PBWriteRawVarint64(state, static_cast<uint64_t>(static_cast<int64_t>(value)));
}
