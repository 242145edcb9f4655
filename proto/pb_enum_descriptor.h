#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "proto/pb_descriptor.h"

class KRVx_PBEnumValueDescriptor {
 public:
  KRVx_PBEnumValueDescriptor(const PBMessageEnumValueDescription* description,
                             const std::string& enumName);
  int32_t number() const { return description_->number; }
  // The enum's name followed by the value's short name; none when the value has no name.
  const std::optional<std::string>& name() const { return name_; }
  const PBMessageEnumValueDescription* description() const { return description_; }

 private:
  const PBMessageEnumValueDescription* description_;
  std::optional<std::string> name_;
};

// One enum: its name, its values and the function that accepts exactly the declared values.
class KRVx_PBEnumDescriptor {
 public:
  static std::unique_ptr<KRVx_PBEnumDescriptor> allocDescriptorForName(
      const char* name, const PBMessageEnumValueDescription* values, uint32_t valueCount,
      bool (*enumVerifier)(int32_t), const uint8_t* extraTextFormatInfo = nullptr);

  // Publishes a generated enum under its C++ name followed by "EnumDescriptor", so that
  // descriptorForName can find it. Generated files call it while they initialise; an enum whose
  // schema is not linked into the program cannot be found.
  static bool registerEnum(const char* enumName, const KRVx_PBEnumDescriptor* (*descriptor)());
  // The descriptor of the enum of that name, looked up like a class name ("TVBCFontStyle_Flags"
  // tries "KRVx_TVBCFontStyle_FlagsEnumDescriptor" first); null when there is none.
  static const KRVx_PBEnumDescriptor* descriptorForName(const std::string& enumName);

  const std::string& name() const { return name_; }
  const std::vector<KRVx_PBEnumValueDescriptor>& values() const { return values_; }
  bool (*enumVerifier() const)(int32_t) { return enumVerifier_; }
  bool isValidValue(int32_t value) const {
    return enumVerifier_ != nullptr && enumVerifier_(value);
  }

  const KRVx_PBEnumValueDescriptor* enumValueWithNumber(int32_t number) const;
  const KRVx_PBEnumValueDescriptor* enumValueWithName(const std::string& name) const;
  // The value's name for text output, or none (no such value, or a value without a name).
  std::optional<std::string> textFormatNameForEnumValue(int32_t number) const;
  std::optional<std::string> textFormatNameForValue(int32_t number) const {
    return textFormatNameForEnumValue(number);
  }

 private:
  KRVx_PBEnumDescriptor() = default;

  std::string name_;
  std::vector<KRVx_PBEnumValueDescriptor> values_;
  bool (*enumVerifier_)(int32_t) = nullptr;
  const uint8_t* extraTextFormatInfo_ = nullptr;
};

// Decodes one name from extra text-format info (static generated tables): a varint count, then
// entries of a varint key and a recipe (a 0 byte and a literal NUL-terminated name, or operation
// bytes ending in 0). None for no info, no input name or no entry with the key. A varint longer
// than 10 bytes raises "NSParseErrorException" with "Unable to read varint32".
std::optional<std::string> KRVx_PBDecodeTextFormatName(const uint8_t* info, int32_t key,
                                                       const std::string* inputName);
