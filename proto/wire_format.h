#pragma once

#include <bit>
#include <cstdint>

// Tags, wire types and the value encodings shared by the coded input and output streams.

enum KRVx_PBWireFormat : int32_t {
  KRVx_PBWireFormatVarint = 0,
  KRVx_PBWireFormatFixed64 = 1,
  KRVx_PBWireFormatLengthDelimited = 2,
  KRVx_PBWireFormatStartGroup = 3,
  KRVx_PBWireFormatEndGroup = 4,
  KRVx_PBWireFormatFixed32 = 5,
};

inline constexpr uint32_t KRVx_PBWireFormatMakeTag(uint32_t number, uint32_t wireType) {
  return number << 3 | wireType;
}
inline constexpr uint32_t KRVx_PBWireFormatGetTagWireType(uint32_t tag) { return tag & 7; }
inline constexpr uint32_t KRVx_PBWireFormatGetTagFieldNumber(uint32_t tag) { return tag >> 3; }

// Zigzag maps 0, -1, 1, -2 ... to 0, 1, 2, 3 ... so that small negative numbers stay short.
// Computed on unsigned values: the shifts of negative numbers are then well defined.
inline constexpr int32_t KRVx_PBDecodeZigZag32(uint32_t n) {
  return static_cast<int32_t>((n >> 1) ^ (0u - (n & 1)));
}
inline constexpr int64_t KRVx_PBDecodeZigZag64(uint64_t n) {
  return static_cast<int64_t>((n >> 1) ^ (0ull - (n & 1)));
}
inline constexpr uint32_t KRVx_PBEncodeZigZag32(int32_t n) {
  return (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31);
}
inline constexpr uint64_t KRVx_PBEncodeZigZag64(int64_t n) {
  return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63);
}

inline constexpr float KRVx_PBConvertInt32ToFloat(uint32_t bits) {
  return std::bit_cast<float>(bits);
}
inline constexpr double KRVx_PBConvertInt64ToDouble(uint64_t bits) {
  return std::bit_cast<double>(bits);
}
inline constexpr uint32_t KRVx_PBConvertFloatToInt32(float value) {
  return std::bit_cast<uint32_t>(value);
}
inline constexpr uint64_t KRVx_PBConvertDoubleToInt64(double value) {
  return std::bit_cast<uint64_t>(value);
}
