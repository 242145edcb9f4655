#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "proto/coded_output_sizes.h"
#include "proto/coded_output_stream.h"
#include "proto/pb_descriptor.h"
#include "proto/wire_format.h"

// How each numeric field type goes on the wire, for the writer's hot loops and the sizes that
// must agree with them to the byte: put() writes a value at p (which has room for kMax bytes) and
// answers the byte after it, size() counts the bytes put() writes. T is the type the value is
// stored as, in a message's storage block and in its arrays.

namespace pb_encoding {

// A varint goes out as the unsigned value `wire` makes of the stored one: 5 bytes at most for 32
// bits, 10 for 64.
template <typename T, auto wire>
struct VarintEncoding {
  static constexpr size_t kMax = sizeof(decltype(wire(T{}))) == 4 ? 5 : 10;
  static constexpr bool kVarint = true;
  static uint8_t* put(uint8_t* p, T v) { return PBPutVarint64(p, wire(v)); }
  static uint64_t size(T v) { return KRVx_PBComputeRawVarint64Size(wire(v)); }
};
using Varint32 = VarintEncoding<uint32_t, [](uint32_t v) { return v; }>;
// A negative int32 is sign-extended to ten bytes; an enum's 32 bits go out as they are.
using Int32 = VarintEncoding<int32_t, [](int32_t v) {
  return static_cast<uint64_t>(static_cast<int64_t>(v));
}>;
using Enum = VarintEncoding<int32_t, [](int32_t v) { return static_cast<uint32_t>(v); }>;
using SInt32 = VarintEncoding<int32_t, [](int32_t v) { return KRVx_PBEncodeZigZag32(v); }>;
using Int64 = VarintEncoding<int64_t, [](int64_t v) { return static_cast<uint64_t>(v); }>;
using UInt64 = VarintEncoding<uint64_t, [](uint64_t v) { return v; }>;
using SInt64 = VarintEncoding<int64_t, [](int64_t v) { return KRVx_PBEncodeZigZag64(v); }>;

// Fixed widths: the value's bits as Bits, least significant byte first.
template <typename T, typename Bits>
struct FixedEncoding {
  static constexpr size_t kMax = sizeof(Bits);
  static constexpr bool kVarint = false;
  static uint8_t* put(uint8_t* p, T v) { return PBPutLittleEndian(p, std::bit_cast<Bits>(v)); }
  static uint64_t size(T) { return kMax; }
};
template <typename T>
using Fixed32 = FixedEncoding<T, uint32_t>;
template <typename T>
using Fixed64 = FixedEncoding<T, uint64_t>;

struct Bool {  // stored as one byte
  static constexpr size_t kMax = 1;
  static constexpr bool kVarint = false;
  static uint8_t* put(uint8_t* p, uint8_t v) {
    *p++ = v != 0 ? 1 : 0;
    return p;
  }
  static uint64_t size(uint8_t) { return 1; }
};

// Calls visit.template operator()<Encoding, T>() with the encoding and stored type of a numeric
// field type, and answers whether the type was one.
template <typename Visit>
bool VisitNumericType(int32_t type, Visit&& visit) {
  switch (type) {
    case KRVx_PBTypeBool:
      visit.template operator()<Bool, uint8_t>();
      return true;
    case KRVx_PBTypeFixed32:
      visit.template operator()<Fixed32<uint32_t>, uint32_t>();
      return true;
    case KRVx_PBTypeSFixed32:
      visit.template operator()<Fixed32<int32_t>, int32_t>();
      return true;
    case KRVx_PBTypeFloat:
      visit.template operator()<Fixed32<float>, float>();
      return true;
    case KRVx_PBTypeFixed64:
      visit.template operator()<Fixed64<uint64_t>, uint64_t>();
      return true;
    case KRVx_PBTypeSFixed64:
      visit.template operator()<Fixed64<int64_t>, int64_t>();
      return true;
    case KRVx_PBTypeDouble:
      visit.template operator()<Fixed64<double>, double>();
      return true;
    case KRVx_PBTypeInt32:
      visit.template operator()<Int32, int32_t>();
      return true;
    case KRVx_PBTypeInt64:
      visit.template operator()<Int64, int64_t>();
      return true;
    case KRVx_PBTypeSInt32:
      visit.template operator()<SInt32, int32_t>();
      return true;
    case KRVx_PBTypeSInt64:
      visit.template operator()<SInt64, int64_t>();
      return true;
    case KRVx_PBTypeUInt32:
      visit.template operator()<Varint32, uint32_t>();
      return true;
    case KRVx_PBTypeUInt64:
      visit.template operator()<UInt64, uint64_t>();
      return true;
    case KRVx_PBTypeEnum:
      visit.template operator()<Enum, int32_t>();
      return true;
    default:
      return false;
  }
}

}  // namespace pb_encoding
