/*
 * Builds the runtime descriptors of generated messages from their static field tables and answers
 * per-field questions. allocDescriptorForClass turns each field description into a
 * KRVx_PBFieldDescriptor, keeping an owning list, a plain pointer list and the offsets of fields
 * stored as objects; the lookups then scan those lists. Free functions map a field type code to
 * its wire type and array value type through tables indexed by that code. A field descriptor works
 * out its accessor names and unset object value at construction and parses its options lazily, at
 * most once.
 */
#include "proto/pb_descriptor.h"

#include "platform/foundation/exception.h"
#include "proto/pb_enum_descriptor.h"
#include "proto/pb_exceptions.h"
#include "proto/pb_field_names.h"
#include "proto/pb_field_options.h"
#include "proto/wire_format.h"

namespace {

// Wire type for each field type code; the order must match the type codes, and kKRVx_PBTypeCount
// sizes both tables.
constexpr int32_t kWireTypes[kKRVx_PBTypeCount] = {
    KRVx_PBWireFormatVarint,          KRVx_PBWireFormatFixed32,
    KRVx_PBWireFormatFixed32,         KRVx_PBWireFormatFixed32,
    KRVx_PBWireFormatFixed64,         KRVx_PBWireFormatFixed64,
    KRVx_PBWireFormatFixed64,         KRVx_PBWireFormatVarint,
    KRVx_PBWireFormatVarint,          KRVx_PBWireFormatVarint,
    KRVx_PBWireFormatVarint,          KRVx_PBWireFormatVarint,
    KRVx_PBWireFormatVarint,          KRVx_PBWireFormatLengthDelimited,
    KRVx_PBWireFormatLengthDelimited, KRVx_PBWireFormatLengthDelimited,
    KRVx_PBWireFormatStartGroup,      KRVx_PBWireFormatVarint,
};

// Array value type that stores the repeated values of each field type code; the Object rows store
// references.
constexpr KRVx_PBArrayValueType kArrayValueTypes[kKRVx_PBTypeCount] = {
    KRVx_PBArrayValueTypeBool,   KRVx_PBArrayValueTypeUInt32, KRVx_PBArrayValueTypeInt32,
    KRVx_PBArrayValueTypeFloat,  KRVx_PBArrayValueTypeUInt64, KRVx_PBArrayValueTypeInt64,
    KRVx_PBArrayValueTypeDouble, KRVx_PBArrayValueTypeInt32,  KRVx_PBArrayValueTypeInt64,
    KRVx_PBArrayValueTypeInt32,  KRVx_PBArrayValueTypeInt64,  KRVx_PBArrayValueTypeUInt32,
    KRVx_PBArrayValueTypeUInt64, KRVx_PBArrayValueTypeObject, KRVx_PBArrayValueTypeObject,
    KRVx_PBArrayValueTypeObject, KRVx_PBArrayValueTypeObject, KRVx_PBArrayValueTypeInt32,
};

// Reads four bytes as a big-endian unsigned length, so 00 00 01 02 gives 258.
uint32_t LengthPrefix(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
         uint32_t{bytes[3]};
}

// A bytes default or the options of a row: a big-endian 32-bit length followed by the bytes.
platform::Data DataFromLengthPrefixed(const uint8_t* bytes) {
  return platform::Data(bytes + 4, LengthPrefix(bytes));
}

}  // namespace

int32_t KRVx_PBWireFormatForType(int32_t type, bool isPacked) {
  // Packed fields always travel length-delimited, whatever their type.
  if (isPacked) return KRVx_PBWireFormatLengthDelimited;
  // An out-of-range type code falls back to Varint.
  return type >= 0 && type < kKRVx_PBTypeCount ? kWireTypes[type] : KRVx_PBWireFormatVarint;
}

bool KRVx_PBFieldAcceptsWireType(int32_t type, bool isRepeated, bool isPacked, uint32_t wireType) {
  // A field accepts its expected wire type, and a repeated scalar field also accepts the form of
  // the other packing: a packed field also takes its unpacked wire type, and an unpacked one also
  // takes LengthDelimited. Singular and object fields accept only the one type.
  if (wireType == static_cast<uint32_t>(KRVx_PBWireFormatForType(type, isPacked))) return true;
  if (!isRepeated || KRVx_PBTypeIsObject(type)) return false;
  return wireType == static_cast<uint32_t>(KRVx_PBWireFormatForType(type, !isPacked));
}

bool KRVx_PBIsPackedOccurrence(int32_t type, uint32_t wireType) {
  // For a scalar field, a length-delimited occurrence can only be a packed run.
  return !KRVx_PBTypeIsObject(type) && wireType == KRVx_PBWireFormatLengthDelimited;
}

KRVx_PBArrayValueType KRVx_PBArrayValueTypeForPBType(int32_t type) {
  return type >= 0 && type < kKRVx_PBTypeCount ? kArrayValueTypes[type]
                                               : KRVx_PBArrayValueTypeObject;
}

const platform::Data& KRVx_PBEmptyNSData() {
  static const platform::Data empty;
  return empty;
}

uint32_t KRVx_PBLogicalRightShift32(uint32_t value, uint32_t count) {
  // The count is taken modulo the width, so shifts of 32 or more stay defined: shifting 8 by 35
  // shifts by 3 and gives 1, and a count of 32 returns the value unchanged.
  return value >> (count % 32);
}
uint64_t KRVx_PBLogicalRightShift64(uint64_t value, uint32_t count) {
  return value >> (count % 64);
}

KRVx_PBFieldDescriptor::KRVx_PBFieldDescriptor(const PBMessageFieldDescription* description,
                                               const KRVx_PBExtensionRegistry* (*rootRegistry)())
    : description_(description), rootRegistry_(rootRegistry) {
  // Accessor names come from the field name: the name itself to get, and set, has and setHas built
  // around PBCapitalizedName of it.
  std::string name = description->name;
  getSel_ = name;
  setSel_ = "set" + PBCapitalizedName(name) + ":";
  hasSel_ = "has" + PBCapitalizedName(name);
  setHasSel_ = "setHas" + PBCapitalizedName(name) + ":";
  if (!isRepeated()) {
    // The unset value of object fields is made once here, so reads never allocate.
    if (type() == KRVx_PBTypeString) {
      // Without a default, or with a null one, the unset string is empty and unset data is the
      // shared empty data.
      const char* text = hasDefaultValue() ? description->defaultValue.valueString : nullptr;
      defaultObject_ = PBBoxedString::make(text != nullptr ? text : "");
    } else if (type() == KRVx_PBTypeData) {
      const uint8_t* bytes = hasDefaultValue() ? description->defaultValue.valueData : nullptr;
      defaultObject_ = PBBoxedData::make(bytes != nullptr ? DataFromLengthPrefixed(bytes)
                                                          : KRVx_PBEmptyNSData());
    }
  }
}

uint32_t KRVx_PBFieldDescriptor::tag() const {
  // The tag's wire type uses isPackable, so the tag of a packable field carries LengthDelimited.
  return KRVx_PBWireFormatMakeTag(
      number(), static_cast<uint32_t>(KRVx_PBWireFormatForType(type(), isPackable())));
}

PBValue KRVx_PBFieldDescriptor::defaultValue() const {
  if (isMessage() && !isRepeated()) {
    // A singular message field has no scalar default, so asking for one raises.
    PBRaise(platform::kInternalInconsistencyException, "-defaultValue called for a message field");
  }
  // Repeated fields and fields without a default get a zeroed value.
  PBValue value{};
  if (!isRepeated() && hasDefaultValue()) value = description_->defaultValue;
  return value;
}

const KRVx_PBDescriptor* KRVx_PBFieldDescriptor::msgClass() const {
  // Null when the field is not a message or its table holds no descriptor function; otherwise the
  // function is called on each request.
  if (!isMessage() || description_->typeReference.messageDescriptor == nullptr) return nullptr;
  return description_->typeReference.messageDescriptor();
}

const KRVx_PBEnumDescriptor* KRVx_PBFieldDescriptor::enumDescriptor() const {
  // Only enum fields flagged as enum-by-name carry a descriptor; every other field answers null.
  if (type() != KRVx_PBTypeEnum || !flag(PBMessageFieldDescription::FlagEnumByName) ||
      description_->typeReference.enumDescriptor == nullptr) {
    return nullptr;
  }
  return description_->typeReference.enumDescriptor();
}

bool KRVx_PBFieldDescriptor::isValidEnumValue(int32_t value) const {
  if (flag(PBMessageFieldDescription::FlagEnumByName)) {
    const KRVx_PBEnumDescriptor* descriptor = enumDescriptor();
    return descriptor != nullptr && descriptor->isValidValue(value);
  }
  // Without the by-name flag a plain verifier function decides, and a missing verifier rejects
  // every value.
  bool (*verifier)(int32_t) = description_->typeReference.enumVerifier;
  return verifier != nullptr && verifier(value);
}

std::string KRVx_PBFieldDescriptor::textFormatName() const {
  std::string name = description_->name;
  if (flag(PBMessageFieldDescription::FlagTextFormatName)) {
    // A field flagged for a custom text format name but built without extra info gets an empty
    // name, and so does one whose entry fails to decode.
    if (!hasExtraTextFormatInfo_) return {};
    return KRVx_PBDecodeTextFormatName(extraTextFormatInfo_, static_cast<int32_t>(number()), &name)
        .value_or(std::string());
  }
  // Otherwise the name is derived from the field name, whether the field repeats and whether it is
  // a group.
  return PBDerivedTextFormatName(name, isRepeated(), type() == KRVx_PBTypeGroup);
}

const KRVx_PBFieldOptions* KRVx_PBFieldDescriptor::fieldOptions() const {
  // call_once parses the options on the first request, even when several threads ask at once, and
  // later calls return the stored result; null bytes or a zero length leave it null.
  std::call_once(fieldOptionsOnce_, [this] {
    const uint8_t* bytes = description_->fieldOptionsBytes;
    if (bytes == nullptr || LengthPrefix(bytes) == 0) return;
    // The root registry is fetched only when there are options to parse; without the function the
    // parse gets none.
    const KRVx_PBExtensionRegistry* registry = rootRegistry_ != nullptr ? rootRegistry_() : nullptr;
    fieldOptions_ = KRVx_PBParseFieldOptions(DataFromLengthPrefixed(bytes), registry);
  });
  return fieldOptions_.get();
}

std::unique_ptr<KRVx_PBDescriptor> KRVx_PBDescriptor::allocDescriptorForClass(
    const char* className, Factory factory, const KRVx_PBExtensionRegistry* (*rootRegistry)(),
    const PBMessageFieldDescription* fields, uint32_t fieldCount,
    const KRVx_PBEnumDescriptor* (*const* enums)(), uint32_t enumCount,
    const PBMessageExtensionRangeDescription* ranges, uint32_t rangeCount, uint64_t storageSize,
    bool wireFormat, const uint8_t* extraTextFormatInfo) {
  std::unique_ptr<KRVx_PBDescriptor> descriptor(new KRVx_PBDescriptor());
  descriptor->name_ = className;
  descriptor->factory_ = factory;
  for (uint32_t i = 0; i < fieldCount; ++i) {
    auto field = std::make_unique<KRVx_PBFieldDescriptor>(&fields[i], rootRegistry);
    // Extra text format info is attached only to fields flagged for it.
    if (extraTextFormatInfo != nullptr &&
        (fields[i].flags & PBMessageFieldDescription::FlagTextFormatName) != 0) {
      field->extraTextFormatInfo_ = extraTextFormatInfo;
      field->hasExtraTextFormatInfo_ = true;
    }
    // Collects, in field order, the storage offsets of repeated and object-typed fields.
    if (field->isRepeated() || KRVx_PBTypeIsObject(field->type())) {
      descriptor->objectSlotOffsets_.push_back(field->offset());
    }
    // fieldPointers_ mirrors fields_ as plain pointers for the lookups, while fields_ owns the
    // descriptors.
    descriptor->fieldPointers_.push_back(field.get());
    descriptor->fields_.push_back(std::move(field));
  }
  // Enum descriptors are resolved here by calling each function, so enums_ may hold nulls, which
  // enumWithName skips.
  for (uint32_t i = 0; i < enumCount; ++i) descriptor->enums_.push_back(enums[i]());
  for (uint32_t i = 0; i < rangeCount; ++i) descriptor->extensionRanges_.emplace_back(&ranges[i]);
  descriptor->storageSize_ = storageSize;
  descriptor->wireFormat_ = wireFormat;
  return descriptor;
}

std::shared_ptr<KRVx_PBGeneratedMessage> KRVx_PBDescriptor::newMessage() const {
  return factory_();
}

// Linear scan in table order: with duplicate numbers the first wins, and an unknown number gives
// null.
const KRVx_PBFieldDescriptor* KRVx_PBDescriptor::fieldWithNumber(uint32_t number) const {
  for (const KRVx_PBFieldDescriptor* field : fieldPointers_) {
    if (field->number() == number) return field;
  }
  return nullptr;
}

// Matches the field's table name, not its text format name.
const KRVx_PBFieldDescriptor* KRVx_PBDescriptor::fieldWithName(const std::string& name) const {
  for (const KRVx_PBFieldDescriptor* field : fieldPointers_) {
    if (name == field->description()->name) return field;
  }
  return nullptr;
}

const KRVx_PBEnumDescriptor* KRVx_PBDescriptor::enumWithName(const std::string& name) const {
  for (const KRVx_PBEnumDescriptor* e : enums_) {
    if (e != nullptr && e->name() == name) return e;
  }
  return nullptr;
}
