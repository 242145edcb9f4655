/*
 * Represents one extension field: its static description, a descriptor view of it, a boxed
 * default, and the sub-message class and containing type, all resolved once at construction.
 * Values travel as PBObjectPtr: numbers in PBBoxedNumber, bytes and strings in their boxes,
 * messages as generated messages, and repeated values as a KRVx_PBArray of these. writeValue and
 * computeSerializedSizeIncludingTag both build on sizeSingleNoTag, so the two must agree byte for
 * byte, because a packed record's length prefix is that sum. Reading enters through
 * mergeFromCodedInputStream, which reads one value or a packed run and then adds it to the message
 * or sets it.
 */
#include "proto/pb_extension_field.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"
#include "proto/coded_input_stream.h"
#include "proto/coded_output_sizes.h"
#include "proto/coded_output_stream.h"
#include "proto/pb_exceptions.h"
#include "proto/pb_generated_message.h"

namespace {

// Unchecked static_cast: the caller must pass a boxed number for every numeric type.
const PBBoxedNumber& Number(const PBObjectPtr& value) {
  return static_cast<const PBBoxedNumber&>(*value);
}
// dynamic_cast on a reference throws std::bad_cast when the value is not message-coded, instead of
// misreading it.
const PBMessageCoding& MessageOf(const PBObjectPtr& value) {
  return dynamic_cast<const PBMessageCoding&>(*value);
}

}  // namespace

// Boxes a raw row default into the 64-bit box of matching signedness.
PBObjectPtr KRVx_PBBoxScalar(int32_t type, PBValue value) {
  switch (type) {
    case KRVx_PBTypeBool:
      // Only the lowest bit counts, so bytes left over in the union do not turn false into true.
      return PBBoxedNumber::make((value.raw & 1) != 0);
    case KRVx_PBTypeFixed32:
    case KRVx_PBTypeUInt32:
      return PBBoxedNumber::make(static_cast<uint64_t>(value.valueUInt32));
    case KRVx_PBTypeSFixed32:
    case KRVx_PBTypeInt32:
    case KRVx_PBTypeSInt32:
    case KRVx_PBTypeEnum:
      // Signed 32-bit kinds and enums are sign-extended, so -1 boxes as -1 and not as 4294967295.
      return PBBoxedNumber::make(static_cast<int64_t>(value.valueInt32));
    case KRVx_PBTypeFloat:
      return PBBoxedNumber::make(static_cast<double>(value.valueFloat));
    case KRVx_PBTypeFixed64:
    case KRVx_PBTypeUInt64:
      return PBBoxedNumber::make(value.valueUInt64);
    case KRVx_PBTypeSFixed64:
    case KRVx_PBTypeInt64:
    case KRVx_PBTypeSInt64:
      return PBBoxedNumber::make(value.valueInt64);
    case KRVx_PBTypeDouble:
      return PBBoxedNumber::make(value.valueDouble);
    // Bytes, strings, messages, groups and unknown codes give null; the constructor boxes bytes
    // and strings itself.
    default:
      return nullptr;
  }
}

const KRVx_PBDescriptor* KRVx_PBExtensionDescriptor::msgClass() const {
  return description_->messageType != nullptr ? description_->messageType() : nullptr;
}

const KRVx_PBEnumDescriptor* KRVx_PBExtensionDescriptor::enumDescriptor() const {
  if (type() != KRVx_PBTypeEnum || description_->enumDescriptor == nullptr) return nullptr;
  return description_->enumDescriptor();
}

// Message and group extensions leave default_ empty, because defaultValue raises for them.
KRVx_PBExtensionField::KRVx_PBExtensionField(const PBExtensionDescription* description)
    : description_(description), descriptor_(description) {
  msgClass_ = descriptor_.msgClass();
  containingType_ =
      description->containingType != nullptr ? description->containingType() : nullptr;
  int32_t type = description->type;
  if (type == KRVx_PBTypeString) {
    const char* text = description->defaultValue.valueString;
    default_ = PBBoxedString::make(text != nullptr ? text : "");
  } else if (type == KRVx_PBTypeData) {
    const uint8_t* bytes = description->defaultValue.valueData;
    // For example, a default starting 00 00 00 03 gives a length of 3, so the three bytes after
    // the prefix are copied; a null pointer gives empty data.
    uint32_t length = bytes == nullptr ? 0
                                       : (uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                                          uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]});
    default_ =
        PBBoxedData::make(bytes == nullptr ? platform::Data() : platform::Data(bytes + 4, length));
  } else if (!KRVx_PBTypeIsMessage(type)) {
    // Every remaining scalar takes its raw row default.
    default_ = KRVx_PBBoxScalar(type, description->defaultValue);
  }
}

// Packable extensions report the packed wire type, all others the plain one for their type.
int32_t KRVx_PBExtensionField::wireType() const {
  return KRVx_PBWireFormatForType(descriptor_.type(), descriptor_.isPackable());
}

PBObjectPtr KRVx_PBExtensionField::defaultValue() const {
  // Repeated extensions have no default and give null; the check comes before the message check,
  // so a repeated message extension does not raise.
  if (isRepeated()) return nullptr;
  if (descriptor_.isMessage()) {
    PBRaise(platform::kInternalInconsistencyException,
            "-defaultValue called for a message extension");
  }
  return default_;
}

std::string KRVx_PBExtensionField::description() const {
  return platform::StringPrintf("<KRVx_PBExtensionField %p> FieldNumber:%d ContainingType:%s",
                                static_cast<const void*>(this), fieldNumber(),
                                containingType_ != nullptr ? containingType_->name().c_str() : "");
}

// withTag is false only for the elements inside a packed record. A type code outside the switch
// writes nothing.
void KRVx_PBExtensionField::writeSingle(const PBObjectPtr& value, KRVx_PBCodedOutputStream& out,
                                        bool withTag) const {
  int32_t n = fieldNumber();
  switch (descriptor_.type()) {
#define KRV_PB_EXT_WRITE(T, Getter) \
  if (withTag) {                    \
    out.write##T(n, Getter);        \
  } else {                          \
    out.write##T##NoTag(Getter);    \
  }                                 \
  break;
    case KRVx_PBTypeBool:
      KRV_PB_EXT_WRITE(Bool, Number(value).longLongValue() != 0)
    case KRVx_PBTypeFixed32:
      KRV_PB_EXT_WRITE(Fixed32, Number(value).unsignedIntValue())
    case KRVx_PBTypeSFixed32:
      KRV_PB_EXT_WRITE(SFixed32, Number(value).intValue())
    case KRVx_PBTypeFloat:
      KRV_PB_EXT_WRITE(Float, Number(value).floatValue())
    case KRVx_PBTypeFixed64:
      KRV_PB_EXT_WRITE(Fixed64, Number(value).unsignedLongLongValue())
    case KRVx_PBTypeSFixed64:
      KRV_PB_EXT_WRITE(SFixed64, Number(value).longLongValue())
    case KRVx_PBTypeDouble:
      KRV_PB_EXT_WRITE(Double, Number(value).doubleValue())
    case KRVx_PBTypeInt32:
      KRV_PB_EXT_WRITE(Int32, Number(value).intValue())
    case KRVx_PBTypeInt64:
      KRV_PB_EXT_WRITE(Int64, Number(value).longLongValue())
    case KRVx_PBTypeSInt32:
      KRV_PB_EXT_WRITE(SInt32, Number(value).intValue())
    case KRVx_PBTypeSInt64:
      KRV_PB_EXT_WRITE(SInt64, Number(value).longLongValue())
    case KRVx_PBTypeUInt32:
      KRV_PB_EXT_WRITE(UInt32, Number(value).unsignedIntValue())
    case KRVx_PBTypeUInt64:
      KRV_PB_EXT_WRITE(UInt64, Number(value).unsignedLongLongValue())
    case KRVx_PBTypeEnum:
      KRV_PB_EXT_WRITE(Enum, Number(value).intValue())
    case KRVx_PBTypeData:
      KRV_PB_EXT_WRITE(Data, static_cast<const PBBoxedData&>(*value).value())
    case KRVx_PBTypeString:
      KRV_PB_EXT_WRITE(String, static_cast<const PBBoxedString&>(*value).value())
#undef KRV_PB_EXT_WRITE
    case KRVx_PBTypeMessage:
      // A message-set item is written in the message-set item form whether or not a tag was asked
      // for.
      if (descriptor_.isMessageSetItem()) {
        out.writeMessageSetExtension(n, MessageOf(value));
      } else if (withTag) {
        out.writeMessage(n, MessageOf(value));
      } else {
        out.writeMessageNoTag(MessageOf(value));
      }
      break;
    // The tagless group write still takes the field number, which the group's closing tag carries.
    case KRVx_PBTypeGroup:
      if (withTag) {
        out.writeGroup(n, MessageOf(value));
      } else {
        out.writeGroupNoTag(n, MessageOf(value));
      }
      break;
    default:
      break;
  }
}

// Gives the encoded size of one value without its tag. Booleans take one byte and fixed types take
// 4 or 8; varint types depend on the value.
uint64_t KRVx_PBExtensionField::sizeSingleNoTag(const PBObjectPtr& value) const {
  switch (descriptor_.type()) {
    case KRVx_PBTypeBool:
      return 1;
    case KRVx_PBTypeFixed32:
    case KRVx_PBTypeSFixed32:
    case KRVx_PBTypeFloat:
      return 4;
    case KRVx_PBTypeFixed64:
    case KRVx_PBTypeSFixed64:
    case KRVx_PBTypeDouble:
      return 8;
    case KRVx_PBTypeInt32:
      return KRVx_PBComputeInt32SizeNoTag(Number(value).intValue());
    case KRVx_PBTypeInt64:
      return KRVx_PBComputeInt64SizeNoTag(Number(value).longLongValue());
    case KRVx_PBTypeUInt64:
      return KRVx_PBComputeUInt64SizeNoTag(Number(value).unsignedLongLongValue());
    case KRVx_PBTypeSInt32:
      return KRVx_PBComputeSInt32SizeNoTag(Number(value).intValue());
    case KRVx_PBTypeSInt64:
      return KRVx_PBComputeSInt64SizeNoTag(Number(value).longLongValue());
    case KRVx_PBTypeUInt32:
      return KRVx_PBComputeUInt32SizeNoTag(Number(value).unsignedIntValue());
    case KRVx_PBTypeEnum:
      return KRVx_PBComputeEnumSizeNoTag(Number(value).intValue());
    case KRVx_PBTypeData:
      return KRVx_PBComputeDataSizeNoTag(static_cast<const PBBoxedData&>(*value).value());
    case KRVx_PBTypeString:
      return KRVx_PBComputeStringSizeNoTag(static_cast<const PBBoxedString&>(*value).value());
    case KRVx_PBTypeMessage:
      // For message-set items this is the whole item, including its own framing, which is why the
      // singular size adds no tag for them.
      if (descriptor_.isMessageSetItem()) {
        return KRVx_PBComputeMessageSetExtensionSize(fieldNumber(), MessageOf(value));
      }
      return KRVx_PBComputeMessageSizeNoTag(MessageOf(value));
    case KRVx_PBTypeGroup:
      return KRVx_PBComputeGroupSizeNoTag(MessageOf(value));
    default:
      return 0;
  }
}

void KRVx_PBExtensionField::writeValue(const PBObjectPtr& value,
                                       KRVx_PBCodedOutputStream& output) const {
  if (!isRepeated()) {
    writeSingle(value, output, true);
    return;
  }
  // A repeated extension's value must be a KRVx_PBArray; an empty one writes nothing, not even an
  // empty packed record.
  const auto& array = static_cast<const KRVx_PBArray&>(*value);
  if (array.count() == 0) return;
  // The first pass sums the element sizes for the length prefix after the wire-type-2 tag, and the
  // second writes the elements without tags. For example, the int32 values 1, 2 and 300 take 1 + 1
  // + 2 bytes, so the record is the tag, the varint 4 and then four bytes.
  if (descriptor_.isPackable()) {
    uint64_t dataSize = 0;
    for (const PBObjectPtr& element : array.objects()) dataSize += sizeSingleNoTag(element);
    output.writeTag(static_cast<uint32_t>(fieldNumber()), 2);
    output.writeRawVarint32(static_cast<uint32_t>(dataSize));
    for (const PBObjectPtr& element : array.objects()) writeSingle(element, output, false);
  } else {
    for (const PBObjectPtr& element : array.objects()) writeSingle(element, output, true);
  }
}

// Must equal what writeValue emits for the same value.
uint64_t KRVx_PBExtensionField::computeSerializedSizeIncludingTag(const PBObjectPtr& value) const {
  uint64_t tagSize = KRVx_PBComputeTagSize(fieldNumber());
  // A group has both a start tag and an end tag with the same field number, so its tag size counts
  // twice.
  bool isGroup = descriptor_.type() == KRVx_PBTypeGroup;
  if (!isRepeated()) {
    if (descriptor_.isMessageSetItem()) return sizeSingleNoTag(value);
    return sizeSingleNoTag(value) + tagSize * (isGroup ? 2 : 1);
  }
  const auto& array = static_cast<const KRVx_PBArray&>(*value);
  uint64_t dataSize = 0;
  for (const PBObjectPtr& element : array.objects()) dataSize += sizeSingleNoTag(element);
  if (descriptor_.isPackable()) {
    // Matches writeValue, which writes no record at all for an empty packed array.
    if (array.count() == 0) return 0;
    return tagSize + KRVx_PBComputeRawVarint32Size(static_cast<uint32_t>(dataSize)) + dataSize;
  }
  // For example, three unpacked groups on field 17 each need a two-byte tag (17 << 3 | 3 is 139)
  // twice, adding 12 bytes to the data.
  return dataSize + tagSize * array.count() * (isGroup ? 2 : 1);
}

// Scalars are read and widened into 64-bit boxes with the same signedness that KRVx_PBBoxScalar
// uses.
PBObjectPtr KRVx_PBExtensionField::readSingleValueFromCodedInputStream(
    KRVx_PBCodedInputStream& input, const KRVx_PBExtensionRegistry* registry,
    const PBObjectPtr& existingValue) const {
  switch (descriptor_.type()) {
    case KRVx_PBTypeBool:
      return PBBoxedNumber::make(input.readBool());
    case KRVx_PBTypeFixed32:
      return PBBoxedNumber::make(uint64_t{input.readFixed32()});
    case KRVx_PBTypeSFixed32:
      return PBBoxedNumber::make(int64_t{input.readSFixed32()});
    case KRVx_PBTypeFloat:
      return PBBoxedNumber::make(double{input.readFloat()});
    case KRVx_PBTypeFixed64:
      return PBBoxedNumber::make(input.readFixed64());
    case KRVx_PBTypeSFixed64:
      return PBBoxedNumber::make(input.readSFixed64());
    case KRVx_PBTypeDouble:
      return PBBoxedNumber::make(input.readDouble());
    case KRVx_PBTypeInt32:
      return PBBoxedNumber::make(int64_t{input.readInt32()});
    case KRVx_PBTypeInt64:
      return PBBoxedNumber::make(input.readInt64());
    case KRVx_PBTypeSInt32:
      return PBBoxedNumber::make(int64_t{input.readSInt32()});
    case KRVx_PBTypeSInt64:
      return PBBoxedNumber::make(input.readSInt64());
    case KRVx_PBTypeUInt32:
      return PBBoxedNumber::make(uint64_t{input.readUInt32()});
    case KRVx_PBTypeUInt64:
      return PBBoxedNumber::make(input.readUInt64());
    case KRVx_PBTypeEnum:
      return PBBoxedNumber::make(int64_t{input.readEnum()});
    case KRVx_PBTypeData:
      return PBBoxedData::make(KRVx_PBReadRetainedData(input));
    case KRVx_PBTypeString:
      return PBBoxedString::make(KRVx_PBReadRetainedString(input));
    case KRVx_PBTypeMessage:
    case KRVx_PBTypeGroup: {
      // When a value exists, a copy of it is merged into, so the message already stored is left as
      // it was, and a second occurrence adds to the earlier fields.
      KRVx_PBMessagePtr value =
          existingValue ? static_cast<const KRVx_PBGeneratedMessage&>(*existingValue).copy()
                        : msgClass_->newMessage();
      // A group is read up to the end tag that matches its field number.
      if (descriptor_.type() == KRVx_PBTypeGroup) {
        input.readGroup(fieldNumber(), *value, registry);
      } else if (descriptor_.isMessageSetItem()) {
        value->mergeFromCodedInputStream(input, registry);
      } else {
        input.readMessage(*value, registry);
      }
      return value;
    }
    default:
      return nullptr;
  }
}

void KRVx_PBExtensionField::mergeFromCodedInputStream(KRVx_PBCodedInputStream& input,
                                                      const KRVx_PBExtensionRegistry* registry,
                                                      KRVx_PBGeneratedMessage& message,
                                                      bool packedOnWire) const {
  // Called with packedOnWire when the occurrence is a length-delimited record of packed elements.
  if (packedOnWire) {
    // The length arrives as an int32, and a negative one is a parse error.
    int32_t length = input.readInt32();
    if (length < 0) PBRaise(kPBParseErrorException);
    // Reading is held within the record's length; every element is appended, and popLimit restores
    // the outer limit afterwards. A zero length adds nothing.
    uint64_t limit = input.pushLengthLimit(static_cast<uint64_t>(length));
    while (input.bytesUntilLimit() != 0) {
      message.addExtension(this, readSingleValueFromCodedInputStream(input, registry, nullptr));
    }
    input.popLimit(limit);
    return;
  }
  // Only a singular message extension fetches its current value, so new data merges into it;
  // scalars are simply replaced.
  PBObjectPtr existing =
      !isRepeated() && descriptor_.isMessage() ? message.getExistingExtension(this) : nullptr;
  PBObjectPtr value = readSingleValueFromCodedInputStream(input, registry, existing);
  // Repeated extensions append each occurrence, while a singular one is set, so the last scalar
  // occurrence wins.
  if (isRepeated()) {
    message.addExtension(this, std::move(value));
  } else {
    message.setExtension(this, std::move(value));
  }
}
