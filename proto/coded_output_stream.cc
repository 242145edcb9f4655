/*
 * Implements the wire-format writers over a PBOutputBufferState, which holds the buffer pointer,
 * its room, the write position, and either an output stream or a growable vector. Every member
 * writer ends in the PBWrite functions, which write in place while there is room and otherwise
 * call PBRefreshBuffer. That call enlarges a growable vector, hands a stream target its buffered
 * bytes and rewinds the position to 0, or raises OutOfSpace for a fixed destination. Messages and
 * packed arrays are sized with the coded_output_sizes.h functions before their bytes are written,
 * so those functions must count exactly what these writers emit. With a stream target, bytes reach
 * the stream when the buffer fills, on flush() and on destruction.
 */
#include "proto/coded_output_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/text.h"
#include "proto/coded_output_sizes.h"
#include "proto/pb_array.h"
#include "proto/pb_array_value_types.h"
#include "proto/pb_exceptions.h"
#include "proto/unknown_field_set.h"
#include "proto/wire_format.h"

// Neither output nor growable is set, so the first write that finds the buffer full makes
// PBRefreshBuffer raise OutOfSpace.
KRVx_PBCodedOutputStream::KRVx_PBCodedOutputStream(platform::MutableData& data) {
  state_.bytes = data.mutableBytes();
  state_.size = data.size();
}

// The staging buffer is kept at one byte or more: after a refresh rewinds the position to 0,
// PBWriteRawByteSlow stores into bytes[0], which a zero-sized buffer would not have.
KRVx_PBCodedOutputStream::KRVx_PBCodedOutputStream(std::shared_ptr<PBOutputStream> output,
                                                   uint64_t bufferSize)
    : ownBuffer_(std::max<uint64_t>(bufferSize, 1)), outputStream_(std::move(output)) {
  state_.bytes = ownBuffer_.mutableBytes();
  state_.size = ownBuffer_.size();
  state_.output = outputStream_.get();
  // A null output leaves state_.output null, so this stream then behaves as a fixed buffer of
  // bufferSize bytes, and the destructor skips flushing and closing.
  if (outputStream_) outputStream_->open();
}

// The position starts at 0, so the vector's existing contents are overwritten from the front; its
// current size is the initial room.
KRVx_PBCodedOutputStream::KRVx_PBCodedOutputStream(std::vector<uint8_t>& growable) {
  state_.bytes = growable.data();
  state_.size = growable.size();
  state_.growable = &growable;
}

// Only the output-stream form has anything to hand on; the other two forms write straight into
// caller memory.
KRVx_PBCodedOutputStream::~KRVx_PBCodedOutputStream() {
  if (!outputStream_) return;
  try {
    flush();
  } catch (const platform::Exception&) {
    // Nothing can be raised from here; callers that must know flush() before letting go.
  }
  // The stream is closed even when the final flush raised.
  outputStream_->close();
}

std::unique_ptr<KRVx_PBCodedOutputStream> KRVx_PBCodedOutputStream::streamWithData(
    platform::MutableData& data) {
  return std::make_unique<KRVx_PBCodedOutputStream>(data);
}

std::unique_ptr<KRVx_PBCodedOutputStream> KRVx_PBCodedOutputStream::streamWithOutputStream(
    std::shared_ptr<PBOutputStream> output, uint64_t bufferSize) {
  return std::make_unique<KRVx_PBCodedOutputStream>(std::move(output), bufferSize);
}

// A growable or fixed destination has no output, so flush never grows the vector or raises
// OutOfSpace.
void KRVx_PBCodedOutputStream::flush() {
  if (state_.output != nullptr) PBRefreshBuffer(state_);
}

// The new size is the largest of the bytes needed, twice the old size and 256. From an empty
// vector, a 1-byte request gives 256; with size 300, position 300 and length 10, it gives 600.
// Doubling keeps the number of resizes logarithmic in the bytes written.
void PBGrowBuffer(PBOutputBufferState& state, uint64_t length) {
  if (state.size - state.position >= length) return;
  std::vector<uint8_t>& buffer = *state.growable;
  buffer.resize(std::max<uint64_t>({state.position + length, 2 * buffer.size(), 256}));
  // resize may reallocate, so the cached pointer is refreshed and any pointer taken earlier into
  // the buffer is stale; the position is kept.
  state.bytes = buffer.data();
  state.size = buffer.size();
}

// Leaves room for at least one byte or raises, which is what PBWriteRawByteSlow relies on before
// it stores.
void PBRefreshBuffer(PBOutputBufferState& state) {
  if (state.growable != nullptr) {
    // A growing destination keeps everything it has written and only gains room; nothing is handed
    // on and the position stays.
    PBGrowBuffer(state, 1);
    return;
  }
  if (state.output == nullptr) PBRaise(kPBOutOfSpaceException);
  if (state.position > 0) {
    size_t written = state.output->write(state.bytes, state.position);
    // A short write raises without rewinding, so the unwritten bytes stay counted in the position.
    if (written != state.position) PBRaise(kPBWriteFailedException);
    state.position = 0;
  }
}

void PBWriteRawByteSlow(PBOutputBufferState& state, uint8_t value) {
  if (state.position == state.size) PBRefreshBuffer(state);
  state.bytes[state.position++] = value;
}

// Seven bits per byte, low bits first, with the top bit set on every byte but the last. For
// example, 300 goes out as 0xAC then 0x02.
void PBWriteRawVarint64Slow(PBOutputBufferState& state, uint64_t value) {
  while (value >= 0x80) {
    PBWriteRawByteSlow(state, static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  PBWriteRawByteSlow(state, static_cast<uint8_t>(value));
}

// A null pointer returns early even when length is not zero.
void PBWriteRawBytes(PBOutputBufferState& state, const void* bytes, uint64_t length) {
  if (bytes == nullptr || length == 0) return;
  const uint8_t* source = static_cast<const uint8_t*>(bytes);
  // Growing first lets a growable destination always take the single-copy path below.
  if (state.growable != nullptr) PBGrowBuffer(state, length);
  uint64_t free = state.size - state.position;
  if (length <= free) {
    std::memcpy(state.bytes + state.position, source, length);
    state.position += length;
    return;
  }
  // The bytes that fit are copied before the refresh, so a fixed destination is left full when
  // OutOfSpace is raised.
  std::memcpy(state.bytes + state.position, source, free);
  state.position += free;
  source += free;
  length -= free;
  PBRefreshBuffer(state);
  // After the refresh the buffer is empty. A remainder that fits is staged; a larger one goes
  // straight to the output, which must exist here because a refresh without one raised. For
  // example, with a 4096-byte buffer at position 4000, a 10000-byte write copies 96 bytes, hands
  // on 4096 and writes the other 9904 directly.
  if (length <= state.size) {
    std::memcpy(state.bytes, source, length);
    state.position = length;
  } else if (state.output->write(source, length) != length) {
    PBRaise(kPBWriteFailedException);
  }
}

void KRVx_PBCodedOutputStream::writeRawByte(uint8_t value) { PBWriteRawByte(state_, value); }

void KRVx_PBCodedOutputStream::writeRawData(const platform::Data& data) {
  writeRawPtr(data.bytes(), 0, data.size());
}

// The offset is added to the pointer unchecked; the caller guarantees offset plus length lies
// inside the source.
void KRVx_PBCodedOutputStream::writeRawPtr(const void* bytes, uint64_t offset, uint64_t length) {
  if (bytes == nullptr || length == 0) return;
  PBWriteRawBytes(state_, static_cast<const uint8_t*>(bytes) + offset, length);
}

void KRVx_PBCodedOutputStream::writeRawVarint32(uint32_t value) {
  PBWriteRawVarint32(state_, value);
}
// Only the low 32 bits of the length go out, as KRVx_PBComputeLengthDelimitedSizeNoTag counts
// them.
void KRVx_PBCodedOutputStream::writeRawVarintSizeTAs32(uint64_t value) {
  PBWriteRawVarint32(state_, static_cast<uint32_t>(value));
}
void KRVx_PBCodedOutputStream::writeRawVarint64(uint64_t value) {
  PBWriteRawVarint64(state_, value);
}
void KRVx_PBCodedOutputStream::writeRawLittleEndian32(uint32_t value) {
  PBWriteRawLittleEndian32(state_, value);
}
void KRVx_PBCodedOutputStream::writeRawLittleEndian64(uint64_t value) {
  PBWriteRawLittleEndian64(state_, value);
}
void KRVx_PBCodedOutputStream::writeTag(uint32_t fieldNumber, int32_t format) {
  PBWriteRawVarint32(state_, KRVx_PBWireFormatMakeTag(fieldNumber, static_cast<uint32_t>(format)));
}

// The double's bit pattern goes out as 8 little-endian bytes, matching its fixed size of 8.
void KRVx_PBCodedOutputStream::writeDoubleNoTag(double value) {
  PBWriteRawLittleEndian64(state_, KRVx_PBConvertDoubleToInt64(value));
}
void KRVx_PBCodedOutputStream::writeFloatNoTag(float value) {
  PBWriteRawLittleEndian32(state_, KRVx_PBConvertFloatToInt32(value));
}
// A negative int64 becomes its two's-complement uint64, so it always takes ten bytes.
void KRVx_PBCodedOutputStream::writeInt64NoTag(int64_t value) {
  PBWriteRawVarint64(state_, static_cast<uint64_t>(value));
}
void KRVx_PBCodedOutputStream::writeUInt64NoTag(uint64_t value) {
  PBWriteRawVarint64(state_, value);
}
// A negative value is sign-extended to 64 bits and takes ten bytes, the count the Int32 size
// function uses for negatives.
void KRVx_PBCodedOutputStream::writeInt32NoTag(int32_t value) { PBWriteInt32NoTag(state_, value); }
void KRVx_PBCodedOutputStream::writeFixed64NoTag(uint64_t value) {
  PBWriteRawLittleEndian64(state_, value);
}
void KRVx_PBCodedOutputStream::writeSFixed64NoTag(int64_t value) {
  PBWriteRawLittleEndian64(state_, static_cast<uint64_t>(value));
}
void KRVx_PBCodedOutputStream::writeFixed32NoTag(uint32_t value) {
  PBWriteRawLittleEndian32(state_, value);
}
void KRVx_PBCodedOutputStream::writeSFixed32NoTag(int32_t value) {
  PBWriteRawLittleEndian32(state_, static_cast<uint32_t>(value));
}
void KRVx_PBCodedOutputStream::writeBoolNoTag(bool value) { PBWriteRawByte(state_, value ? 1 : 0); }

// Text that is not well-formed UTF-8 has no UTF-8 form and goes out as the empty string, as the
// string size function counts it.
void KRVx_PBCodedOutputStream::writeStringNoTag(const std::string& value) {
  // The size function returns 1 for such text: the single zero length byte written here.
  if (!platform::IsValidUTF8(value)) {
    PBWriteRawVarint32(state_, 0);
    return;
  }
  PBWriteRawVarint32(state_, static_cast<uint32_t>(value.size()));
  writeRawPtr(value.data(), 0, value.size());
}

void KRVx_PBCodedOutputStream::writeDataNoTag(const platform::Data& value) {
  PBWriteRawVarint32(state_, static_cast<uint32_t>(value.size()));
  writeRawData(value);
}

// The prefix comes from serializedSize(), so writeToCodedOutputStream must emit exactly that many
// bytes or the length and the body disagree.
void KRVx_PBCodedOutputStream::writeMessageNoTag(const PBMessageCoding& value) {
  writeRawVarintSizeTAs32(value.serializedSize());
  value.writeToCodedOutputStream(*this);
}

// A group has no length prefix; its body is closed by an end tag, and the start tag comes from
// writeGroup. That is why the group size counts two tags.
void KRVx_PBCodedOutputStream::writeGroupNoTag(int32_t fieldNumber, const PBMessageCoding& value) {
  value.writeToCodedOutputStream(*this);
  writeTag(static_cast<uint32_t>(fieldNumber), KRVx_PBWireFormatEndGroup);
}

void KRVx_PBCodedOutputStream::writeUnknownGroupNoTag(int32_t fieldNumber,
                                                      const KRVx_PBUnknownFieldSet& value) {
  value.writeToCodedOutputStream(*this);
  writeTag(static_cast<uint32_t>(fieldNumber), KRVx_PBWireFormatEndGroup);
}

void KRVx_PBCodedOutputStream::writeUInt32NoTag(uint32_t value) {
  PBWriteRawVarint32(state_, value);
}
// Unlike Int32, the value is not sign-extended, so a negative enum takes 5 bytes.
void KRVx_PBCodedOutputStream::writeEnumNoTag(int32_t value) {
  PBWriteRawVarint32(state_, static_cast<uint32_t>(value));
}
// ZigZag maps small magnitudes of either sign to small varints, so -1 takes one byte here instead
// of ten.
void KRVx_PBCodedOutputStream::writeSInt32NoTag(int32_t value) {
  PBWriteRawVarint32(state_, KRVx_PBEncodeZigZag32(value));
}
void KRVx_PBCodedOutputStream::writeSInt64NoTag(int64_t value) {
  PBWriteRawVarint64(state_, KRVx_PBEncodeZigZag64(value));
}

// Each tagged writer is the tag followed by its NoTag writer, mirroring the tag-plus-value sum of
// the tagged size functions.
#define KRV_PB_TAGGED_WRITER(T, Arg, wireType)                              \
  void KRVx_PBCodedOutputStream::write##T(int32_t fieldNumber, Arg value) { \
    writeTag(static_cast<uint32_t>(fieldNumber), wireType);                 \
    write##T##NoTag(value);                                                 \
  }
KRV_PB_TAGGED_WRITER(Double, double, KRVx_PBWireFormatFixed64)
KRV_PB_TAGGED_WRITER(Float, float, KRVx_PBWireFormatFixed32)
KRV_PB_TAGGED_WRITER(Int64, int64_t, KRVx_PBWireFormatVarint)
KRV_PB_TAGGED_WRITER(UInt64, uint64_t, KRVx_PBWireFormatVarint)
KRV_PB_TAGGED_WRITER(Int32, int32_t, KRVx_PBWireFormatVarint)
KRV_PB_TAGGED_WRITER(Fixed64, uint64_t, KRVx_PBWireFormatFixed64)
KRV_PB_TAGGED_WRITER(SFixed64, int64_t, KRVx_PBWireFormatFixed64)
KRV_PB_TAGGED_WRITER(Fixed32, uint32_t, KRVx_PBWireFormatFixed32)
KRV_PB_TAGGED_WRITER(SFixed32, int32_t, KRVx_PBWireFormatFixed32)
KRV_PB_TAGGED_WRITER(Bool, bool, KRVx_PBWireFormatVarint)
KRV_PB_TAGGED_WRITER(String, const std::string&, KRVx_PBWireFormatLengthDelimited)
KRV_PB_TAGGED_WRITER(Data, const platform::Data&, KRVx_PBWireFormatLengthDelimited)
KRV_PB_TAGGED_WRITER(Message, const PBMessageCoding&, KRVx_PBWireFormatLengthDelimited)
KRV_PB_TAGGED_WRITER(UInt32, uint32_t, KRVx_PBWireFormatVarint)
KRV_PB_TAGGED_WRITER(Enum, int32_t, KRVx_PBWireFormatVarint)
KRV_PB_TAGGED_WRITER(SInt32, int32_t, KRVx_PBWireFormatVarint)
KRV_PB_TAGGED_WRITER(SInt64, int64_t, KRVx_PBWireFormatVarint)
#undef KRV_PB_TAGGED_WRITER

void KRVx_PBCodedOutputStream::writeGroup(int32_t fieldNumber, const PBMessageCoding& value) {
  // The start tag, the body, then the end tag with the same field number.
  writeTag(static_cast<uint32_t>(fieldNumber), KRVx_PBWireFormatStartGroup);
  writeGroupNoTag(fieldNumber, value);
}

void KRVx_PBCodedOutputStream::writeUnknownGroup(int32_t fieldNumber,
                                                 const KRVx_PBUnknownFieldSet& value) {
  writeTag(static_cast<uint32_t>(fieldNumber), KRVx_PBWireFormatStartGroup);
  writeUnknownGroupNoTag(fieldNumber, value);
}

// The raw buffer is read with the width of the writer's type, so a mismatched array would be read
// past its end: refuse it as the arrays refuse other mistyped element access.
void PBCheckArrayValueType(const KRVx_PBArray& values, int expected) {
  // The message names the expected type through the PBValueTypes table.
  if (values.valueType() != expected) {
    PBRaise(kPBArrayTypeMismatchException, std::string("array value type mismatch (expected '") +
                                               PBValueTypes[expected].name + "')");
  }
}

// Arrays are checked by storage type, not field type, so an empty but mistyped array still raises.
// An empty array writes nothing in either mode, not even a packed tag or a zero length.
template <typename T>
void KRVx_PBCodedOutputStream::writeRepeated(int32_t fieldNumber, const KRVx_PBArray& values,
                                             uint32_t tag, int valueType, int32_t wireType,
                                             void (KRVx_PBCodedOutputStream::*writeOne)(T),
                                             uint64_t (*sizeOne)(T)) {
  PBCheckArrayValueType(values, valueType);
  uint64_t count = values.count();
  if (count == 0) return;
  // Each element is copied out with memcpy at i * sizeof(T), so the raw buffer needs no alignment
  // for T.
  auto at = [&](uint64_t i) {
    T element;
    std::memcpy(&element, static_cast<const uint8_t*>(values.data()) + i * sizeof(T), sizeof(T));
    return element;
  };
  if (tag == 0) {
    for (uint64_t i = 0; i < count; ++i) {
      writeTag(static_cast<uint32_t>(fieldNumber), wireType);
      (this->*writeOne)(at(i));
    }
    return;
  }
  // The packed form walks the array twice: once to sum the encoded sizes, then once to write. For
  // example, Int32s holding 1, 300 and -1 take 1 + 2 + 10 = 13 bytes of payload.
  uint64_t dataSize = 0;
  for (uint64_t i = 0; i < count; ++i) dataSize += sizeOne(at(i));
  // The caller's tag is already encoded and is written as it is, with no field number or wire type
  // applied.
  PBWriteRawVarint32(state_, tag);
  writeRawVarintSizeTAs32(dataSize);
  for (uint64_t i = 0; i < count; ++i) (this->*writeOne)(at(i));
}

// Each NoTag writer is paired with the size function of the same name, so the packed length counts
// exactly the bytes the second pass writes.
#define KRV_PB_REPEATED_WRITER(T, Name, ArgT, valueType, wireType)                            \
  void KRVx_PBCodedOutputStream::write##Name(int32_t fieldNumber, const KRVx_PBArray& values, \
                                             uint32_t tag) {                                  \
    writeRepeated<ArgT>(fieldNumber, values, tag, valueType, wireType,                        \
                        &KRVx_PBCodedOutputStream::write##T##NoTag,                           \
                        &KRVx_PBCompute##T##SizeNoTag);                                       \
  }
// Several field kinds share one storage type: Fixed64 uses UInt64 arrays, and SInt32, SFixed32 and
// Enum use Int32 arrays.
KRV_PB_REPEATED_WRITER(Double, Doubles, double, KRVx_PBArrayValueTypeDouble,
                       KRVx_PBWireFormatFixed64)
KRV_PB_REPEATED_WRITER(Float, Floats, float, KRVx_PBArrayValueTypeFloat, KRVx_PBWireFormatFixed32)
KRV_PB_REPEATED_WRITER(UInt64, UInt64s, uint64_t, KRVx_PBArrayValueTypeUInt64,
                       KRVx_PBWireFormatVarint)
KRV_PB_REPEATED_WRITER(Int64, Int64s, int64_t, KRVx_PBArrayValueTypeInt64, KRVx_PBWireFormatVarint)
KRV_PB_REPEATED_WRITER(Int32, Int32s, int32_t, KRVx_PBArrayValueTypeInt32, KRVx_PBWireFormatVarint)
KRV_PB_REPEATED_WRITER(UInt32, UInt32s, uint32_t, KRVx_PBArrayValueTypeUInt32,
                       KRVx_PBWireFormatVarint)
KRV_PB_REPEATED_WRITER(Fixed64, Fixed64s, uint64_t, KRVx_PBArrayValueTypeUInt64,
                       KRVx_PBWireFormatFixed64)
KRV_PB_REPEATED_WRITER(Fixed32, Fixed32s, uint32_t, KRVx_PBArrayValueTypeUInt32,
                       KRVx_PBWireFormatFixed32)
KRV_PB_REPEATED_WRITER(SInt32, SInt32s, int32_t, KRVx_PBArrayValueTypeInt32,
                       KRVx_PBWireFormatVarint)
KRV_PB_REPEATED_WRITER(SInt64, SInt64s, int64_t, KRVx_PBArrayValueTypeInt64,
                       KRVx_PBWireFormatVarint)
KRV_PB_REPEATED_WRITER(SFixed64, SFixed64s, int64_t, KRVx_PBArrayValueTypeInt64,
                       KRVx_PBWireFormatFixed64)
KRV_PB_REPEATED_WRITER(SFixed32, SFixed32s, int32_t, KRVx_PBArrayValueTypeInt32,
                       KRVx_PBWireFormatFixed32)
KRV_PB_REPEATED_WRITER(Enum, Enums, int32_t, KRVx_PBArrayValueTypeInt32, KRVx_PBWireFormatVarint)
#undef KRV_PB_REPEATED_WRITER

// Bools are stored as bytes; every bool takes exactly one byte on the wire.
void KRVx_PBCodedOutputStream::writeBools(int32_t fieldNumber, const KRVx_PBArray& values,
                                          uint32_t tag) {
  PBCheckArrayValueType(values, KRVx_PBArrayValueTypeBool);
  uint64_t count = values.count();
  if (count == 0) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(values.data());
  if (tag == 0) {
    for (uint64_t i = 0; i < count; ++i) writeBool(fieldNumber, bytes[i] != 0);
    return;
  }
  PBWriteRawVarint32(state_, tag);
  // With one byte per value, the packed payload length is the count, so no sizing pass is needed.
  writeRawVarintSizeTAs32(count);
  // Any nonzero stored byte is written as 1.
  for (uint64_t i = 0; i < count; ++i) writeBoolNoTag(bytes[i] != 0);
}

// There is no packed form; each element writes its own tag through the tagged writer.
template <typename T, typename Each>
void KRVx_PBCodedOutputStream::writeObjects(const KRVx_PBArray& values, Each writeOne) {
  PBCheckArrayValueType(values, KRVx_PBArrayValueTypeObject);
  for (const PBObjectPtr& object : values.objects()) {
    auto* typed = dynamic_cast<const T*>(object.get());
    // A null or wrongly classed element raises, but only after the elements before it are written.
    if (typed == nullptr) {
      PBRaise(kPBInvalidArgumentException,
              "unexpected element " + (object ? object->className() : std::string("nil")));
    }
    writeOne(*typed);
  }
}

void KRVx_PBCodedOutputStream::writeStrings(int32_t fieldNumber, const KRVx_PBArray& values) {
  writeObjects<PBBoxedString>(
      values, [&](const PBBoxedString& value) { writeString(fieldNumber, value.value()); });
}

void KRVx_PBCodedOutputStream::writeMessages(int32_t fieldNumber, const KRVx_PBArray& values) {
  writeObjects<PBMessageCoding>(
      values, [&](const PBMessageCoding& value) { writeMessage(fieldNumber, value); });
}

void KRVx_PBCodedOutputStream::writeDatas(int32_t fieldNumber, const KRVx_PBArray& values) {
  writeObjects<PBBoxedData>(
      values, [&](const PBBoxedData& value) { writeData(fieldNumber, value.value()); });
}

void KRVx_PBCodedOutputStream::writeGroups(int32_t fieldNumber, const KRVx_PBArray& values) {
  writeObjects<PBMessageCoding>(
      values, [&](const PBMessageCoding& value) { writeGroup(fieldNumber, value); });
}

void KRVx_PBCodedOutputStream::writeUnknownGroups(int32_t fieldNumber, const KRVx_PBArray& values) {
  writeObjects<KRVx_PBUnknownFieldSet>(
      values, [&](const KRVx_PBUnknownFieldSet& value) { writeUnknownGroup(fieldNumber, value); });
}

// The bytes 11 and 12 bracket the item and 16 precedes the type id. With the tag byte writeMessage
// emits for field 3, these are the four fixed bytes KRVx_PBComputeMessageSetExtensionSize counts.
void KRVx_PBCodedOutputStream::writeMessageSetExtension(int32_t typeId,
                                                        const PBMessageCoding& value) {
  writeRawByte(11);
  writeRawByte(16);
  // The type id is written as a uint32, as the size function's RawVarint32SizeForInteger counts
  // it, so a negative id takes 5 bytes.
  writeRawVarint32(static_cast<uint32_t>(typeId));
  writeMessage(3, value);
  writeRawByte(12);
}

// The payload is already-encoded message bytes, written as field 3 data: its length, then the
// bytes.
void KRVx_PBCodedOutputStream::writeRawMessageSetExtension(int32_t typeId,
                                                           const platform::Data& value) {
  writeRawByte(11);
  writeRawByte(16);
  writeRawVarint32(static_cast<uint32_t>(typeId));
  writeData(3, value);
  writeRawByte(12);
}

uint64_t KRVx_PBComputeStringSizeNoTag(const std::string& value) {
  // Invalid UTF-8 counts as 1, the lone zero length byte that writeStringNoTag writes for it.
  return platform::IsValidUTF8(value) ? KRVx_PBComputeLengthDelimitedSizeNoTag(value.size()) : 1;
}

uint64_t KRVx_PBComputeDataSizeNoTag(const platform::Data& value) {
  return KRVx_PBComputeLengthDelimitedSizeNoTag(value.size());
}

uint64_t KRVx_PBComputeMessageSizeNoTag(const PBMessageCoding& value) {
  return KRVx_PBComputeLengthDelimitedSizeNoTag(value.serializedSize());
}

// Only the body is counted; the tagged group size adds the start and end tags.
uint64_t KRVx_PBComputeGroupSizeNoTag(const PBMessageCoding& value) {
  return value.serializedSize();
}

uint64_t KRVx_PBComputeUnknownGroupSizeNoTag(const KRVx_PBUnknownFieldSet& value) {
  return value.serializedSize();
}

// The start and end tags use the same field number, so the tag size is counted twice.
uint64_t KRVx_PBComputeUnknownGroupSize(int32_t fieldNumber, const KRVx_PBUnknownFieldSet& value) {
  return 2 * KRVx_PBComputeTagSize(fieldNumber) + value.serializedSize();
}
