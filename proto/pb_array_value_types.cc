/*
 * Fills the per-type table the typed arrays use to box an element into a PBBoxedNumber, unbox a
 * number into an element and print an element for descriptions. Each function takes the raw buffer
 * and an element index, and reads and writes go through memcpy, so elements need no particular
 * alignment and no type punning. The row order follows the value type codes, starting with Object.
 */
#include "proto/pb_array_value_types.h"

#include <cstring>

#include "platform/foundation/text.h"

namespace {

// Reads the element at index from a buffer of T, at an offset of index times sizeof(T) bytes.
template <typename T>
T Load(const void* buffer, uint64_t index) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(buffer) + index * sizeof(T), sizeof(T));
  return value;
}

template <typename T>
void Store(void* element, T value) {
  std::memcpy(element, &value, sizeof(T));
}

PBObjectPtr PBArrayGetBoolValue(const void* buffer, uint64_t index) {
  return PBBoxedNumber::make(Load<uint8_t>(buffer, index) != 0);
}
// Both 32-bit types widen to int64 before boxing, which holds every uint32 value as well.
PBObjectPtr PBArrayGetInt32Value(const void* buffer, uint64_t index) {
  return PBBoxedNumber::make(static_cast<int64_t>(Load<int32_t>(buffer, index)));
}
PBObjectPtr PBArrayGetUInt32Value(const void* buffer, uint64_t index) {
  return PBBoxedNumber::make(static_cast<int64_t>(Load<uint32_t>(buffer, index)));
}
PBObjectPtr PBArrayGetInt64Value(const void* buffer, uint64_t index) {
  return PBBoxedNumber::make(Load<int64_t>(buffer, index));
}
// UInt64 stays unsigned, so values above the int64 range, such as 18446744073709551615, box
// unchanged.
PBObjectPtr PBArrayGetUInt64Value(const void* buffer, uint64_t index) {
  return PBBoxedNumber::make(Load<uint64_t>(buffer, index));
}
// Floats widen to double for boxing.
PBObjectPtr PBArrayGetFloatValue(const void* buffer, uint64_t index) {
  return PBBoxedNumber::make(static_cast<double>(Load<float>(buffer, index)));
}
PBObjectPtr PBArrayGetDoubleValue(const void* buffer, uint64_t index) {
  return PBBoxedNumber::make(Load<double>(buffer, index));
}

// A Bool member is true when its value as a signed 8-bit character is non-zero (256 is false).
void PBArraySetBoolValue(const PBBoxedNumber& number, void* element) {
  Store<uint8_t>(element, number.charValue() != 0 ? 1 : 0);
}
// Each unbox stores the number as converted by the matching PBBoxedNumber accessor, so
// out-of-range numbers follow that accessor's conversion.
void PBArraySetInt32Value(const PBBoxedNumber& number, void* element) {
  Store(element, number.intValue());
}
void PBArraySetUInt32Value(const PBBoxedNumber& number, void* element) {
  Store(element, number.unsignedIntValue());
}
void PBArraySetInt64Value(const PBBoxedNumber& number, void* element) {
  Store(element, number.longLongValue());
}
void PBArraySetUInt64Value(const PBBoxedNumber& number, void* element) {
  Store(element, number.unsignedLongLongValue());
}
void PBArraySetFloatValue(const PBBoxedNumber& number, void* element) {
  Store(element, number.floatValue());
}
void PBArraySetDoubleValue(const PBBoxedNumber& number, void* element) {
  Store(element, number.doubleValue());
}

// An element's description goes one tab deeper on every line so that nested arrays line up.
std::string PBArrayObjectDescriptionPrinter(const void* buffer, uint64_t index) {
  const PBObjectPtr& object = static_cast<const PBObjectPtr*>(buffer)[index];
  std::string text = object ? object->description() : "(null)";
  std::string indented;
  for (char c : text) {
    indented += c;
    if (c == '\n') indented += '\t';
  }
  return indented;
}
// Bools print as YES or NO.
std::string PBArrayBoolDescriptionPrinter(const void* buffer, uint64_t index) {
  return Load<uint8_t>(buffer, index) != 0 ? "YES" : "NO";
}
std::string PBArrayInt32DescriptionPrinter(const void* buffer, uint64_t index) {
  return platform::StringPrintf("%d", Load<int32_t>(buffer, index));
}
std::string PBArrayUInt32DescriptionPrinter(const void* buffer, uint64_t index) {
  return platform::StringPrintf("%u", Load<uint32_t>(buffer, index));
}
std::string PBArrayInt64DescriptionPrinter(const void* buffer, uint64_t index) {
  return platform::StringPrintf("%lld", static_cast<long long>(Load<int64_t>(buffer, index)));
}
std::string PBArrayUInt64DescriptionPrinter(const void* buffer, uint64_t index) {
  return platform::StringPrintf("%llu",
                                static_cast<unsigned long long>(Load<uint64_t>(buffer, index)));
}
// %f prints six decimals, so 1.5 becomes 1.500000; the double printer does the same.
std::string PBArrayFloatDescriptionPrinter(const void* buffer, uint64_t index) {
  return platform::StringPrintf("%f", static_cast<double>(Load<float>(buffer, index)));
}
std::string PBArrayDoubleDescriptionPrinter(const void* buffer, uint64_t index) {
  return platform::StringPrintf("%lf", Load<double>(buffer, index));
}

}  // namespace

// Indexed by KRVx_PBArrayValueType, so the rows must keep the enum's order from Object at 0 to
// Double at 7. The widths are the byte sizes of bool, 32-bit and 64-bit elements, and the Object
// row holds one shared reference per element.
const PBValueTypeRow PBValueTypes[8] = {
    {sizeof(PBObjectPtr), "PBArrayValueTypeObject", nullptr, nullptr,
     PBArrayObjectDescriptionPrinter},
    {1, "PBArrayValueTypeBool", PBArrayGetBoolValue, PBArraySetBoolValue,
     PBArrayBoolDescriptionPrinter},
    {4, "PBArrayValueTypeInt32", PBArrayGetInt32Value, PBArraySetInt32Value,
     PBArrayInt32DescriptionPrinter},
    {4, "PBArrayValueTypeUInt32", PBArrayGetUInt32Value, PBArraySetUInt32Value,
     PBArrayUInt32DescriptionPrinter},
    {8, "PBArrayValueTypeInt64", PBArrayGetInt64Value, PBArraySetInt64Value,
     PBArrayInt64DescriptionPrinter},
    {8, "PBArrayValueTypeUInt64", PBArrayGetUInt64Value, PBArraySetUInt64Value,
     PBArrayUInt64DescriptionPrinter},
    {4, "PBArrayValueTypeFloat", PBArrayGetFloatValue, PBArraySetFloatValue,
     PBArrayFloatDescriptionPrinter},
    {8, "PBArrayValueTypeDouble", PBArrayGetDoubleValue, PBArraySetDoubleValue,
     PBArrayDoubleDescriptionPrinter},
};
