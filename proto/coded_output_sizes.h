#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "platform/foundation/data.h"
#include "proto/pb_message_coding.h"
#include "proto/wire_format.h"

class KRVx_PBUnknownFieldSet;

// The number of bytes each writer of KRVx_PBCodedOutputStream produces. Messages size their
// buffer with these before writing into it, so the two must agree to the byte.

// Seven bits a byte: the byte count is ceil(bits / 7) (bits of at least 1), computed without a
// branch as (bits * 9 + 64) / 64, which agrees with it for every width from 1 to 64.
inline constexpr uint64_t KRVx_PBComputeRawVarint64Size(uint64_t value) {
  return (static_cast<uint64_t>(std::bit_width(value | 1)) * 9 + 64) / 64;
}
inline constexpr uint64_t KRVx_PBComputeRawVarint32Size(uint32_t value) {
  return KRVx_PBComputeRawVarint64Size(value);
}
inline constexpr uint64_t KRVx_PBComputeRawVarint32SizeForInteger(int32_t value) {
  return KRVx_PBComputeRawVarint32Size(static_cast<uint32_t>(value));
}
inline constexpr uint64_t KRVx_PBComputeTagSize(int32_t fieldNumber) {
  return KRVx_PBComputeRawVarint32Size(
      KRVx_PBWireFormatMakeTag(static_cast<uint32_t>(fieldNumber), 0));
}

inline constexpr uint64_t KRVx_PBComputeDoubleSizeNoTag(double) { return 8; }
inline constexpr uint64_t KRVx_PBComputeFloatSizeNoTag(float) { return 4; }
inline constexpr uint64_t KRVx_PBComputeUInt64SizeNoTag(uint64_t value) {
  return KRVx_PBComputeRawVarint64Size(value);
}
inline constexpr uint64_t KRVx_PBComputeInt64SizeNoTag(int64_t value) {
  return KRVx_PBComputeRawVarint64Size(static_cast<uint64_t>(value));
}
// A negative int32 goes on the wire sign-extended to ten bytes.
inline constexpr uint64_t KRVx_PBComputeInt32SizeNoTag(int32_t value) {
  return value < 0 ? 10 : KRVx_PBComputeRawVarint32Size(static_cast<uint32_t>(value));
}
inline constexpr uint64_t KRVx_PBComputeFixed64SizeNoTag(uint64_t) { return 8; }
inline constexpr uint64_t KRVx_PBComputeSFixed64SizeNoTag(int64_t) { return 8; }
inline constexpr uint64_t KRVx_PBComputeFixed32SizeNoTag(uint32_t) { return 4; }
inline constexpr uint64_t KRVx_PBComputeSFixed32SizeNoTag(int32_t) { return 4; }
inline constexpr uint64_t KRVx_PBComputeBoolSizeNoTag(bool) { return 1; }
inline constexpr uint64_t KRVx_PBComputeUInt32SizeNoTag(uint32_t value) {
  return KRVx_PBComputeRawVarint32Size(value);
}
// An enum's 32 bits go out as they are: a negative value takes 5 bytes.
inline constexpr uint64_t KRVx_PBComputeEnumSizeNoTag(int32_t value) {
  return KRVx_PBComputeRawVarint32Size(static_cast<uint32_t>(value));
}
inline constexpr uint64_t KRVx_PBComputeSInt32SizeNoTag(int32_t value) {
  return KRVx_PBComputeRawVarint32Size(KRVx_PBEncodeZigZag32(value));
}
inline constexpr uint64_t KRVx_PBComputeSInt64SizeNoTag(int64_t value) {
  return KRVx_PBComputeRawVarint64Size(KRVx_PBEncodeZigZag64(value));
}
// Length-delimited payloads count the low 32 bits of their length for the length varint.
inline constexpr uint64_t KRVx_PBComputeLengthDelimitedSizeNoTag(uint64_t length) {
  return KRVx_PBComputeRawVarint32Size(static_cast<uint32_t>(length)) + length;
}
uint64_t KRVx_PBComputeStringSizeNoTag(const std::string& value);
uint64_t KRVx_PBComputeDataSizeNoTag(const platform::Data& value);
uint64_t KRVx_PBComputeMessageSizeNoTag(const PBMessageCoding& value);
uint64_t KRVx_PBComputeGroupSizeNoTag(const PBMessageCoding& value);
uint64_t KRVx_PBComputeUnknownGroupSizeNoTag(const KRVx_PBUnknownFieldSet& value);
// The Int32 rule applied to the low 32 bits of a size.
inline constexpr uint64_t KRVx_PBComputeSizeTSizeAsInt32NoTag(uint64_t size) {
  return KRVx_PBComputeInt32SizeNoTag(static_cast<int32_t>(static_cast<uint32_t>(size)));
}

#define KRV_PB_TAGGED_SIZE(T, Arg)                                                   \
  inline uint64_t KRVx_PBCompute##T##Size(int32_t fieldNumber, Arg value) {          \
    return KRVx_PBComputeTagSize(fieldNumber) + KRVx_PBCompute##T##SizeNoTag(value); \
  }
KRV_PB_TAGGED_SIZE(Double, double)
KRV_PB_TAGGED_SIZE(Float, float)
KRV_PB_TAGGED_SIZE(Int64, int64_t)
KRV_PB_TAGGED_SIZE(UInt64, uint64_t)
KRV_PB_TAGGED_SIZE(Int32, int32_t)
KRV_PB_TAGGED_SIZE(Fixed64, uint64_t)
KRV_PB_TAGGED_SIZE(SFixed64, int64_t)
KRV_PB_TAGGED_SIZE(Fixed32, uint32_t)
KRV_PB_TAGGED_SIZE(SFixed32, int32_t)
KRV_PB_TAGGED_SIZE(Bool, bool)
KRV_PB_TAGGED_SIZE(String, const std::string&)
KRV_PB_TAGGED_SIZE(Data, const platform::Data&)
KRV_PB_TAGGED_SIZE(Message, const PBMessageCoding&)
KRV_PB_TAGGED_SIZE(UInt32, uint32_t)
KRV_PB_TAGGED_SIZE(Enum, int32_t)
KRV_PB_TAGGED_SIZE(SInt32, int32_t)
KRV_PB_TAGGED_SIZE(SInt64, int64_t)
#undef KRV_PB_TAGGED_SIZE

// Groups count their tag twice: the start and the end tag.
inline uint64_t KRVx_PBComputeGroupSize(int32_t fieldNumber, const PBMessageCoding& value) {
  return 2 * KRVx_PBComputeTagSize(fieldNumber) + KRVx_PBComputeGroupSizeNoTag(value);
}
uint64_t KRVx_PBComputeUnknownGroupSize(int32_t fieldNumber, const KRVx_PBUnknownFieldSet& value);

// The tag size of a field of the given field type code, doubled for groups (type 16).
inline constexpr uint64_t KRVx_PBComputeWireFormatTagSize(int32_t fieldNumber, int32_t fieldType) {
  return KRVx_PBComputeTagSize(fieldNumber) * (fieldType == 16 ? 2 : 1);
}

// The four fixed bytes of an item (11, 16, 26, 12), the type id and the length-delimited message.
inline uint64_t KRVx_PBComputeMessageSetExtensionSize(int32_t typeId,
                                                      const PBMessageCoding& value) {
  return 4 + KRVx_PBComputeRawVarint32SizeForInteger(typeId) +
         KRVx_PBComputeMessageSizeNoTag(value);
}
inline uint64_t KRVx_PBComputeRawMessageSetExtensionSize(int32_t typeId,
                                                         const platform::Data& value) {
  return 4 + KRVx_PBComputeRawVarint32SizeForInteger(typeId) + KRVx_PBComputeDataSizeNoTag(value);
}
