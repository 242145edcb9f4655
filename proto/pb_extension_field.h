#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "proto/pb_descriptor.h"
#include "proto/pb_object.h"

class KRVx_PBCodedInputStream;
class KRVx_PBCodedOutputStream;
class KRVx_PBExtensionRegistry;
class KRVx_PBGeneratedMessage;

// One static row per extension a file root declares.
struct PBExtensionDescription {
  enum Options : uint32_t {
    OptionRepeated = 0x4,
    OptionPacked = 0x8,
    OptionMessageSetItem = 0x10,
  };

  // The declaring root's class name, "_" and the extension name: the key it is published under.
  const char* singletonName;
  int32_t type;
  const KRVx_PBDescriptor* (*containingType)();
  int32_t fieldNumber;
  PBValue defaultValue;
  const KRVx_PBDescriptor* (*messageType)();  // message and group extensions
  uint32_t extensionOptions;
  const KRVx_PBEnumDescriptor* (*enumDescriptor)();  // enum extensions, or null
};

// The reflection view of one extension row.
class KRVx_PBExtensionDescriptor {
 public:
  explicit KRVx_PBExtensionDescriptor(const PBExtensionDescription* description)
      : description_(description) {}
  std::string singletonName() const { return description_->singletonName; }
  const char* singletonNameC() const { return description_->singletonName; }
  int32_t fieldNumber() const { return description_->fieldNumber; }
  int32_t type() const { return description_->type; }
  bool isRepeated() const { return (description_->extensionOptions & 0x4) != 0; }
  bool isPackable() const { return (description_->extensionOptions & 0x8) != 0; }
  bool isMessageSetItem() const { return (description_->extensionOptions & 0x10) != 0; }
  bool isMessage() const { return KRVx_PBTypeIsMessage(type()); }
  const KRVx_PBDescriptor* msgClass() const;
  const KRVx_PBEnumDescriptor* enumDescriptor() const;

 private:
  const PBExtensionDescription* description_;
};

// An extension as an object: exactly one per row, made when its root builds its registry, never
// freed, compared by identity. Values are stored boxed in the message's extension map: numbers as
// PBBoxedNumber, strings and bytes boxed, messages as themselves; a repeated extension as an
// Object-typed mutable array of those.
class KRVx_PBExtensionField {
 public:
  explicit KRVx_PBExtensionField(const PBExtensionDescription* description);  // initWithDescription
  KRVx_PBExtensionField(const KRVx_PBExtensionField&) = delete;
  KRVx_PBExtensionField& operator=(const KRVx_PBExtensionField&) = delete;

  const KRVx_PBDescriptor* containingType() const { return containingType_; }
  const KRVx_PBExtensionDescriptor& descriptor() const { return descriptor_; }
  std::string singletonName() const { return descriptor_.singletonName(); }
  int32_t fieldNumber() const { return descriptor_.fieldNumber(); }
  bool isRepeated() const { return descriptor_.isRepeated(); }
  int32_t wireType() const;
  const KRVx_PBDescriptor* msgClass() const { return msgClass_; }
  // Repeated: null; scalars, strings and bytes boxed from the row (zero, "" or empty without a
  // default); message and group extensions raise "NSInternalInconsistencyException".
  PBObjectPtr defaultValue() const;

  void writeValue(const PBObjectPtr& value, KRVx_PBCodedOutputStream& output) const;
  uint64_t computeSerializedSizeIncludingTag(const PBObjectPtr& value) const;
  // Reads one occurrence (a packed record adds all its values) into the message.
  void mergeFromCodedInputStream(KRVx_PBCodedInputStream& input,
                                 const KRVx_PBExtensionRegistry* extensionRegistry,
                                 KRVx_PBGeneratedMessage& message, bool packedOnWire) const;
  bool compareByFieldNumber(const KRVx_PBExtensionField& other) const {
    return fieldNumber() < other.fieldNumber();
  }
  std::string description() const;

  // One boxed element read from the stream (messages merged into a copy of existingValue).
  PBObjectPtr readSingleValueFromCodedInputStream(KRVx_PBCodedInputStream& input,
                                                  const KRVx_PBExtensionRegistry* registry,
                                                  const PBObjectPtr& existingValue) const;

 private:
  void writeSingle(const PBObjectPtr& value, KRVx_PBCodedOutputStream& output, bool withTag) const;
  uint64_t sizeSingleNoTag(const PBObjectPtr& value) const;

  const PBExtensionDescription* description_;
  KRVx_PBExtensionDescriptor descriptor_;
  PBObjectPtr default_;
  const KRVx_PBDescriptor* msgClass_ = nullptr;
  const KRVx_PBDescriptor* containingType_ = nullptr;
};

// Boxing of one scalar of the given type code, as the extension map stores it.
PBObjectPtr KRVx_PBBoxScalar(int32_t type, PBValue value);
