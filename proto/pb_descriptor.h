#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "proto/pb_array.h"
#include "proto/pb_object.h"

class KRVx_PBDescriptor;
class KRVx_PBEnumDescriptor;
class KRVx_PBExtensionRegistry;
class KRVx_PBFieldOptions;
class KRVx_PBGeneratedMessage;

// Field type codes. The order is the wire contract of the generated tables: never renumber.
enum KRVx_PBType : int32_t {
  KRVx_PBTypeBool = 0,
  KRVx_PBTypeFixed32 = 1,
  KRVx_PBTypeSFixed32 = 2,
  KRVx_PBTypeFloat = 3,
  KRVx_PBTypeFixed64 = 4,
  KRVx_PBTypeSFixed64 = 5,
  KRVx_PBTypeDouble = 6,
  KRVx_PBTypeInt32 = 7,
  KRVx_PBTypeInt64 = 8,
  KRVx_PBTypeSInt32 = 9,
  KRVx_PBTypeSInt64 = 10,
  KRVx_PBTypeUInt32 = 11,
  KRVx_PBTypeUInt64 = 12,
  KRVx_PBTypeData = 13,
  KRVx_PBTypeString = 14,
  KRVx_PBTypeMessage = 15,
  KRVx_PBTypeGroup = 16,
  KRVx_PBTypeEnum = 17,
};
inline constexpr int32_t kKRVx_PBTypeCount = 18;

// One raw 64-bit value of any field type, as the tables store defaults. A string default is a
// C string; a bytes default points at a big-endian 32-bit length followed by the bytes.
union PBValue {
  bool valueBool;
  uint32_t valueFixed32;
  int32_t valueSFixed32;
  float valueFloat;
  uint64_t valueFixed64;
  int64_t valueSFixed64;
  double valueDouble;
  int32_t valueInt32;
  int64_t valueInt64;
  int32_t valueSInt32;
  int64_t valueSInt64;
  uint32_t valueUInt32;
  uint64_t valueUInt64;
  const uint8_t* valueData;
  const char* valueString;
  int32_t valueEnum;
  uint64_t raw;
};

// How a row names the type behind a message, group or enum field. Link-time references take the
// place of class look-up by name, so a row can never name a class that does not exist.
union PBTypeReference {
  const void* none;
  const KRVx_PBDescriptor* (*messageDescriptor)();
  const KRVx_PBEnumDescriptor* (*enumDescriptor)();  // with FlagEnumByName
  bool (*enumVerifier)(int32_t);                     // without it
};

// One static row per field, in ascending field number. The runtime keeps a pointer to the row.
struct PBMessageFieldDescription {
  enum Flags : uint32_t {
    FlagRequired = 0x2,
    FlagRepeated = 0x4,
    FlagPackable = 0x8,
    FlagOptional = 0x10,
    FlagHasDefault = 0x100000,
    FlagTextFormatName = 0x200000,
    FlagEnumByName = 0x400000,
    // The value is a secret (a token, a cookie, a key, a password): text output and
    // descriptions print "<redacted>" in its place.
    FlagSensitive = 0x800000,
  };

  const char* name;
  uint32_t number;
  uint32_t hasIndex;
  uint32_t flags;
  int32_t type;
  uint64_t offset;
  // Big-endian 32-bit length, then a serialized KRVx_PBFieldOptions; or null.
  const uint8_t* fieldOptionsBytes;
  PBValue defaultValue;
  PBTypeReference typeReference;
};

// Field numbers start to end - 1.
struct PBMessageExtensionRangeDescription {
  uint32_t start;
  uint32_t end;
};

struct PBMessageEnumValueDescription {
  const char* name;  // null in generated tables: values are known by number
  int32_t number;
};

// A storage slot that holds a PBObjectPtr, as the generated storage structs declare it; the
// message constructs and destroys the pointer in place.
struct PBObjectSlot {
  alignas(PBObjectPtr) unsigned char bytes[sizeof(PBObjectPtr)];
};

int32_t KRVx_PBWireFormatForType(int32_t type, bool isPacked);
// Whether an occurrence with this wire type belongs to a field of this type. A repeated number
// field takes both the packed and the unpacked form, whichever its schema writes: other writers
// choose either, and their values must not end up among the unknown fields.
bool KRVx_PBFieldAcceptsWireType(int32_t type, bool isRepeated, bool isPacked, uint32_t wireType);
// Whether an accepted occurrence of a field of this type is a packed record.
bool KRVx_PBIsPackedOccurrence(int32_t type, uint32_t wireType);
inline bool KRVx_PBTypeIsMessage(int32_t type) {
  return type == KRVx_PBTypeMessage || type == KRVx_PBTypeGroup;
}
inline bool KRVx_PBTypeIsEnum(int32_t type) { return type == KRVx_PBTypeEnum; }
inline bool KRVx_PBTypeIsObject(int32_t type) {
  return type >= KRVx_PBTypeData && type <= KRVx_PBTypeGroup;
}
KRVx_PBArrayValueType KRVx_PBArrayValueTypeForPBType(int32_t type);
// The shared empty byte string of unset bytes fields.
const platform::Data& KRVx_PBEmptyNSData();
uint32_t KRVx_PBLogicalRightShift32(uint32_t value, uint32_t count);
uint64_t KRVx_PBLogicalRightShift64(uint64_t value, uint32_t count);

class KRVx_PBFieldDescriptor {
 public:
  KRVx_PBFieldDescriptor(
      const PBMessageFieldDescription* description,
      const KRVx_PBExtensionRegistry* (*rootRegistry)());  // initWithFieldDescription
  KRVx_PBFieldDescriptor(const KRVx_PBFieldDescriptor&) = delete;
  KRVx_PBFieldDescriptor& operator=(const KRVx_PBFieldDescriptor&) = delete;

  const PBMessageFieldDescription* description() const { return description_; }
  std::string name() const { return description_->name; }
  uint32_t number() const { return description_->number; }
  uint32_t hasIndex() const { return description_->hasIndex; }
  int32_t type() const { return description_->type; }
  uint64_t offset() const { return description_->offset; }
  uint32_t tag() const;
  bool isRequired() const { return flag(PBMessageFieldDescription::FlagRequired); }
  bool isOptional() const { return flag(PBMessageFieldDescription::FlagOptional); }
  bool isRepeated() const { return flag(PBMessageFieldDescription::FlagRepeated); }
  bool isPackable() const { return flag(PBMessageFieldDescription::FlagPackable); }
  bool isSensitive() const { return flag(PBMessageFieldDescription::FlagSensitive); }
  bool isMessage() const { return KRVx_PBTypeIsMessage(type()); }
  bool hasDefaultValue() const { return flag(PBMessageFieldDescription::FlagHasDefault); }
  // The row's default for scalars; raises "NSInternalInconsistencyException" for message fields.
  PBValue defaultValue() const;
  // The unset value of a string or bytes field, boxed ("" and the empty bytes without a default).
  const PBObjectPtr& defaultObject() const { return defaultObject_; }
  // Message and group fields: the sub-message's class.
  const KRVx_PBDescriptor* msgClass() const;
  const KRVx_PBEnumDescriptor* enumDescriptor() const;
  bool isValidEnumValue(int32_t value) const;
  // The name text output prints; empty when the field has none.
  std::string textFormatName() const;
  // The options the schema gave the field (packed, deprecated, and the options other files
  // declare as extensions of the field options), parsed from the row with the registry of the
  // field's file root. Null when the row carries none or they do not parse. Parsed on the first
  // call rather than with the descriptor: parsing reaches the root's registry, whose extensions
  // may ask for the very descriptor being built.
  const KRVx_PBFieldOptions* fieldOptions() const;

  std::string getSel() const { return getSel_; }
  std::string setSel() const { return setSel_; }
  std::string hasSel() const { return hasSel_; }
  std::string setHasSel() const { return setHasSel_; }

 private:
  friend class KRVx_PBDescriptor;
  bool flag(uint32_t f) const { return (description_->flags & f) != 0; }

  const PBMessageFieldDescription* description_;
  const KRVx_PBExtensionRegistry* (*rootRegistry_)();
  std::string getSel_, setSel_, hasSel_, setHasSel_;
  PBObjectPtr defaultObject_;
  const uint8_t* extraTextFormatInfo_ = nullptr;
  bool hasExtraTextFormatInfo_ = false;
  mutable std::once_flag fieldOptionsOnce_;
  mutable std::shared_ptr<KRVx_PBFieldOptions> fieldOptions_;
};

class KRVx_PBExtensionRange {
 public:
  explicit KRVx_PBExtensionRange(const PBMessageExtensionRangeDescription* description)
      : description_(description) {}
  uint32_t start() const { return description_->start; }
  uint32_t end() const { return description_->end; }

 private:
  const PBMessageExtensionRangeDescription* description_;
};

// A message class as the runtime sees it: its field table, enums, extension ranges, storage
// size and a way to make instances. One per class, made on first use, never freed.
class KRVx_PBDescriptor {
 public:
  using Factory = std::shared_ptr<KRVx_PBGeneratedMessage> (*)();

  // The message class's name, a factory for it, its file root's registry getter (used to parse
  // field options), the tables and the storage size. extraTextFormatInfo may be null.
  static std::unique_ptr<KRVx_PBDescriptor> allocDescriptorForClass(
      const char* className, Factory factory, const KRVx_PBExtensionRegistry* (*rootRegistry)(),
      const PBMessageFieldDescription* fields, uint32_t fieldCount,
      const KRVx_PBEnumDescriptor* (*const* enums)(), uint32_t enumCount,
      const PBMessageExtensionRangeDescription* ranges, uint32_t rangeCount, uint64_t storageSize,
      bool wireFormat, const uint8_t* extraTextFormatInfo = nullptr);

  const std::string& name() const { return name_; }
  // A new, empty message of the class.
  std::shared_ptr<KRVx_PBGeneratedMessage> newMessage() const;
  std::span<const KRVx_PBFieldDescriptor* const> fields() const { return fieldPointers_; }
  const KRVx_PBFieldDescriptor* field(size_t index) const { return fieldPointers_[index]; }
  std::span<const KRVx_PBEnumDescriptor* const> enums() const { return enums_; }
  std::span<const KRVx_PBExtensionRange> extensionRanges() const { return extensionRanges_; }
  uint64_t storageSize() const { return storageSize_; }
  bool isWireFormat() const { return wireFormat_; }
  // Offsets of the slots that hold objects (object fields and every repeated field).
  std::span<const uint64_t> objectSlotOffsets() const { return objectSlotOffsets_; }

  const KRVx_PBFieldDescriptor* fieldWithNumber(uint32_t number) const;
  const KRVx_PBFieldDescriptor* fieldWithName(const std::string& name) const;
  const KRVx_PBEnumDescriptor* enumWithName(const std::string& name) const;

 private:
  KRVx_PBDescriptor() = default;

  std::string name_;
  Factory factory_ = nullptr;
  std::vector<std::unique_ptr<KRVx_PBFieldDescriptor>> fields_;
  std::vector<const KRVx_PBFieldDescriptor*> fieldPointers_;
  std::vector<const KRVx_PBEnumDescriptor*> enums_;
  std::vector<KRVx_PBExtensionRange> extensionRanges_;
  std::vector<uint64_t> objectSlotOffsets_;
  uint64_t storageSize_ = 0;
  bool wireFormat_ = false;
};

// Plain reads of a field descriptor, for the hot paths.
inline uint32_t KRVx_PBFieldNumber(const KRVx_PBFieldDescriptor* field) { return field->number(); }
inline int32_t KRVx_PBFieldType(const KRVx_PBFieldDescriptor* field) { return field->type(); }
inline uint32_t KRVx_PBFieldHasIndex(const KRVx_PBFieldDescriptor* field) {
  return field->hasIndex();
}
inline uint32_t KRVx_PBFieldTag(const KRVx_PBFieldDescriptor* field) { return field->tag(); }
