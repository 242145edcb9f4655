/*
 * Turns generated enum tables into descriptors, publishes them in the shared class registry, and
 * derives the names that text output prints. allocDescriptorForName wraps each static value row in
 * a value descriptor that points back at the row. registerEnum and descriptorForName meet through
 * one key, the enum name with "EnumDescriptor" appended, with the getter stored as the entry's
 * metadata. A value's text-format name comes from the extra info when it has an entry for the
 * value's index; otherwise it is derived from the short name.
 */
#include "proto/pb_enum_descriptor.h"

#include <cctype>

#include "base/class_lookup.h"
#include "proto/pb_exceptions.h"

namespace {

// The info's varints: at most 10 bytes, kept to their low 32 bits.
int32_t ReadInfoVarint(const uint8_t*& p) {
  uint64_t result = 0;
  for (int i = 0; i < 10; ++i) {
    uint8_t byte = *p++;
    if (i < 5) result |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return static_cast<int32_t>(static_cast<uint32_t>(result));
  }
  PBRaise(kPBParseErrorException, "Unable to read varint32");
}

using EnumDescriptorGetter = const KRVx_PBEnumDescriptor* (*)();

}  // namespace

bool KRVx_PBEnumDescriptor::registerEnum(const char* enumName,
                                         const KRVx_PBEnumDescriptor* (*descriptor)()) {
  // The Enum kind marks the entry, so descriptorForName can refuse a registry entry of another
  // kind under the same key.
  return platform::ClassRegistry::shared().registerName<KRVx_PBEnumDescriptor>(
      std::string(enumName) + "EnumDescriptor", platform::ClassKind::Enum,
      EnumDescriptorGetter(descriptor));
}

const KRVx_PBEnumDescriptor* KRVx_PBEnumDescriptor::descriptorForName(const std::string& enumName) {
  const platform::ClassInfo* info = KRV_objc_getClass((enumName + "EnumDescriptor").c_str());
  if (info == nullptr || info->kind != platform::ClassKind::Enum) return nullptr;
  // any_cast on a pointer yields null when the metadata holds another type, so a mismatched entry
  // gives null instead of throwing.
  const auto* getter = std::any_cast<EnumDescriptorGetter>(&info->metadata);
  return getter != nullptr && *getter != nullptr ? (*getter)() : nullptr;
}

std::optional<std::string> KRVx_PBDecodeTextFormatName(const uint8_t* info, int32_t key,
                                                       const std::string* inputName) {
  if (info == nullptr || inputName == nullptr) return std::nullopt;
  const uint8_t* p = info;
  int32_t count = ReadInfoVarint(p);
  // A count below 1, including one whose low 32 bits read as negative, means there are no entries.
  if (count < 1) return std::nullopt;
  for (int32_t entry = 0; entry < count; ++entry) {
    int32_t entryKey = ReadInfoVarint(p);
    // To skip an entry, the first recipe byte is stepped over unconditionally, then the scan runs
    // to the next 0 and moves past it; that 0 ends either a literal name or the operation bytes.
    if (entryKey != key) {
      ++p;  // the recipe's first byte may itself be the 0 of a literal
      while (*p != 0) ++p;
      ++p;
      continue;
    }
    if (*p == 0) return std::string(reinterpret_cast<const char*>(p + 1));
    std::string result;
    size_t position = 0;
    const std::string& input = *inputName;
    // Each operation byte: 0x80 first adds '_', bits 0x60 pick a mode, and the low five bits give
    // a count. Mode 0x20 or 0x40 lowers or uppers the first character and copies the rest of the
    // count unchanged. Mode 0x60 uppercases every counted character, and mode 0 copies them as
    // they are. Reading stops at the end of the input, so a short input name gives a shorter
    // result instead of an overrun.
    for (; *p != 0; ++p) {
      uint8_t op = *p;
      if (op & 0x80) result += '_';
      uint32_t count5 = op & 0x1F;
      uint8_t mode = op & 0x60;
      if ((mode == 0x20 || mode == 0x40) && count5 > 0 && position < input.size()) {
        unsigned char c = static_cast<unsigned char>(input[position++]);
        result += static_cast<char>(mode == 0x20 ? std::tolower(c) : std::toupper(c));
        --count5;
      }
      for (uint32_t i = 0; i < count5 && position < input.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(input[position++]);
        result += static_cast<char>(mode == 0x60 ? std::toupper(c) : c);
      }
    }
    return result;
  }
  return std::nullopt;
}

KRVx_PBEnumValueDescriptor::KRVx_PBEnumValueDescriptor(
    const PBMessageEnumValueDescription* description, const std::string& enumName)
    : description_(description) {
  if (description->name != nullptr) name_ = enumName + description->name;
}

std::unique_ptr<KRVx_PBEnumDescriptor> KRVx_PBEnumDescriptor::allocDescriptorForName(
    const char* name, const PBMessageEnumValueDescription* values, uint32_t valueCount,
    bool (*enumVerifier)(int32_t), const uint8_t* extraTextFormatInfo) {
  std::unique_ptr<KRVx_PBEnumDescriptor> descriptor(new KRVx_PBEnumDescriptor());
  descriptor->name_ = name;
  // Each value descriptor keeps a pointer into the values table, so the table must outlive the
  // descriptor.
  for (uint32_t i = 0; i < valueCount; ++i) descriptor->values_.emplace_back(&values[i], name);
  descriptor->enumVerifier_ = enumVerifier;
  descriptor->extraTextFormatInfo_ = extraTextFormatInfo;
  return descriptor;
}

// Linear scan: if two rows share a number, the first one is returned.
const KRVx_PBEnumValueDescriptor* KRVx_PBEnumDescriptor::enumValueWithNumber(int32_t number) const {
  for (const auto& value : values_) {
    if (value.number() == number) return &value;
  }
  return nullptr;
}

const KRVx_PBEnumValueDescriptor* KRVx_PBEnumDescriptor::enumValueWithName(
    const std::string& name) const {
  for (const auto& value : values_) {
    if (value.name() == name) return &value;
  }
  return nullptr;
}

// The key into the extra info is the value's index in the table, not its number.
std::optional<std::string> KRVx_PBEnumDescriptor::textFormatNameForEnumValue(int32_t number) const {
  for (size_t i = 0; i < values_.size(); ++i) {
    if (values_[i].number() != number) continue;
    const char* shortName = values_[i].description()->name;
    // Generated tables leave names null, so their values have no text-format name.
    if (shortName == nullptr) return std::nullopt;
    std::string input = shortName;
    if (extraTextFormatInfo_ != nullptr) {
      auto decoded =
          KRVx_PBDecodeTextFormatName(extraTextFormatInfo_, static_cast<int32_t>(i), &input);
      if (decoded) return decoded;
    }
    // Fallback: every character is uppercased, with '_' before each capital except the first
    // character, so "fooBar" becomes "FOO_BAR".
    std::string result;
    for (size_t c = 0; c < input.size(); ++c) {
      char ch = input[c];
      if (c > 0 && ch >= 'A' && ch <= 'Z') result += '_';
      result += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return result;
  }
  return std::nullopt;
}
