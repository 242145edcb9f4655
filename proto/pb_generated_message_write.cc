// Writing messages in field-number order, and their exact sizes.

#include "proto/coded_output_sizes.h"
#include "proto/coded_output_stream.h"
#include "proto/pb_exceptions.h"
#include "proto/pb_extension_field.h"
#include "proto/pb_generated_message.h"
#include "proto/pb_message_ivars.h"

namespace {

using Message = KRVx_PBGeneratedMessage;
using Field = KRVx_PBFieldDescriptor;

void WriteSingular(const Message* m, const Field* f, KRVx_PBCodedOutputStream& out) {
  int32_t n = static_cast<int32_t>(f->number());
  switch (f->type()) {
    case KRVx_PBTypeBool:
      out.writeBool(n, KRVx_PBGetBoolIvarWithField(m, f));
      break;
    case KRVx_PBTypeFixed32:
      out.writeFixed32(n, KRVx_PBGetUInt32IvarWithField(m, f));
      break;
    case KRVx_PBTypeSFixed32:
      out.writeSFixed32(n, KRVx_PBGetInt32IvarWithField(m, f));
      break;
    case KRVx_PBTypeFloat:
      out.writeFloat(n, KRVx_PBGetFloatIvarWithField(m, f));
      break;
    case KRVx_PBTypeFixed64:
      out.writeFixed64(n, KRVx_PBGetUInt64IvarWithField(m, f));
      break;
    case KRVx_PBTypeSFixed64:
      out.writeSFixed64(n, KRVx_PBGetInt64IvarWithField(m, f));
      break;
    case KRVx_PBTypeDouble:
      out.writeDouble(n, KRVx_PBGetDoubleIvarWithField(m, f));
      break;
    case KRVx_PBTypeInt32:
      out.writeInt32(n, KRVx_PBGetInt32IvarWithField(m, f));
      break;
    case KRVx_PBTypeInt64:
      out.writeInt64(n, KRVx_PBGetInt64IvarWithField(m, f));
      break;
    case KRVx_PBTypeSInt32:
      out.writeSInt32(n, KRVx_PBGetInt32IvarWithField(m, f));
      break;
    case KRVx_PBTypeSInt64:
      out.writeSInt64(n, KRVx_PBGetInt64IvarWithField(m, f));
      break;
    case KRVx_PBTypeUInt32:
      out.writeUInt32(n, KRVx_PBGetUInt32IvarWithField(m, f));
      break;
    case KRVx_PBTypeUInt64:
      out.writeUInt64(n, KRVx_PBGetUInt64IvarWithField(m, f));
      break;
    case KRVx_PBTypeEnum:
      out.writeEnum(n, KRVx_PBGetInt32IvarWithField(m, f));
      break;
    case KRVx_PBTypeData:
      out.writeData(n, KRVx_PBGetDataIvarWithField(m, f));
      break;
    case KRVx_PBTypeString:
      out.writeString(n, KRVx_PBGetStringIvarWithField(m, f));
      break;
    case KRVx_PBTypeMessage:
      out.writeMessage(n, *KRVx_PBGetMessageIvarWithField(m, f));
      break;
    case KRVx_PBTypeGroup:
      out.writeGroup(n, *KRVx_PBGetMessageIvarWithField(m, f));
      break;
    default:
      break;
  }
}

void WriteRepeated(const Message* m, const Field* f, KRVx_PBCodedOutputStream& out) {
  auto array = KRVx_PBGetArrayIvarWithField(m, f);
  if (array->count() == 0) return;
  int32_t n = static_cast<int32_t>(f->number());
  uint32_t tag = f->isPackable() ? KRVx_PBWireFormatMakeTag(f->number(), 2) : 0;
  const KRVx_PBArray& a = *array;
  switch (f->type()) {
    case KRVx_PBTypeBool:
      out.writeBools(n, a, tag);
      break;
    case KRVx_PBTypeFixed32:
      out.writeFixed32s(n, a, tag);
      break;
    case KRVx_PBTypeSFixed32:
      out.writeSFixed32s(n, a, tag);
      break;
    case KRVx_PBTypeFloat:
      out.writeFloats(n, a, tag);
      break;
    case KRVx_PBTypeFixed64:
      out.writeFixed64s(n, a, tag);
      break;
    case KRVx_PBTypeSFixed64:
      out.writeSFixed64s(n, a, tag);
      break;
    case KRVx_PBTypeDouble:
      out.writeDoubles(n, a, tag);
      break;
    case KRVx_PBTypeInt32:
      out.writeInt32s(n, a, tag);
      break;
    case KRVx_PBTypeInt64:
      out.writeInt64s(n, a, tag);
      break;
    case KRVx_PBTypeSInt32:
      out.writeSInt32s(n, a, tag);
      break;
    case KRVx_PBTypeSInt64:
      out.writeSInt64s(n, a, tag);
      break;
    case KRVx_PBTypeUInt32:
      out.writeUInt32s(n, a, tag);
      break;
    case KRVx_PBTypeUInt64:
      out.writeUInt64s(n, a, tag);
      break;
    case KRVx_PBTypeEnum:
      out.writeEnums(n, a, tag);
      break;
    case KRVx_PBTypeData:
      out.writeDatas(n, a);
      break;
    case KRVx_PBTypeString:
      out.writeStrings(n, a);
      break;
    case KRVx_PBTypeMessage:
      out.writeMessages(n, a);
      break;
    case KRVx_PBTypeGroup:
      out.writeGroups(n, a);
      break;
    default:
      break;
  }
}

uint64_t SingularSize(const Message* m, const Field* f) {
  int32_t n = static_cast<int32_t>(f->number());
  switch (f->type()) {
    case KRVx_PBTypeBool:
      return KRVx_PBComputeBoolSize(n, KRVx_PBGetBoolIvarWithField(m, f));
    case KRVx_PBTypeFixed32:
    case KRVx_PBTypeSFixed32:
    case KRVx_PBTypeFloat:
      return KRVx_PBComputeTagSize(n) + 4;
    case KRVx_PBTypeFixed64:
    case KRVx_PBTypeSFixed64:
    case KRVx_PBTypeDouble:
      return KRVx_PBComputeTagSize(n) + 8;
    case KRVx_PBTypeInt32:
      return KRVx_PBComputeInt32Size(n, KRVx_PBGetInt32IvarWithField(m, f));
    case KRVx_PBTypeInt64:
      return KRVx_PBComputeInt64Size(n, KRVx_PBGetInt64IvarWithField(m, f));
    case KRVx_PBTypeSInt32:
      return KRVx_PBComputeSInt32Size(n, KRVx_PBGetInt32IvarWithField(m, f));
    case KRVx_PBTypeSInt64:
      return KRVx_PBComputeSInt64Size(n, KRVx_PBGetInt64IvarWithField(m, f));
    case KRVx_PBTypeUInt32:
      return KRVx_PBComputeUInt32Size(n, KRVx_PBGetUInt32IvarWithField(m, f));
    case KRVx_PBTypeUInt64:
      return KRVx_PBComputeUInt64Size(n, KRVx_PBGetUInt64IvarWithField(m, f));
    case KRVx_PBTypeEnum:
      return KRVx_PBComputeEnumSize(n, KRVx_PBGetInt32IvarWithField(m, f));
    case KRVx_PBTypeData:
      return KRVx_PBComputeDataSize(n, KRVx_PBGetDataIvarWithField(m, f));
    case KRVx_PBTypeString:
      return KRVx_PBComputeStringSize(n, KRVx_PBGetStringIvarWithField(m, f));
    case KRVx_PBTypeMessage:
      return KRVx_PBComputeMessageSize(n, *KRVx_PBGetMessageIvarWithField(m, f));
    case KRVx_PBTypeGroup:
      return KRVx_PBComputeGroupSize(n, *KRVx_PBGetMessageIvarWithField(m, f));
    default:
      return 0;
  }
}

uint64_t ElementSize(int32_t type, const KRVx_PBArray& a, uint64_t i) {
  switch (type) {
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
      return KRVx_PBComputeInt32SizeNoTag(a.int32AtIndex(i));
    case KRVx_PBTypeEnum:
      return KRVx_PBComputeEnumSizeNoTag(a.int32AtIndex(i));
    case KRVx_PBTypeUInt32:
      return KRVx_PBComputeUInt32SizeNoTag(a.uint32AtIndex(i));
    case KRVx_PBTypeInt64:
      return KRVx_PBComputeInt64SizeNoTag(a.int64AtIndex(i));
    case KRVx_PBTypeUInt64:
      return KRVx_PBComputeUInt64SizeNoTag(a.uint64AtIndex(i));
    case KRVx_PBTypeSInt32:
      return KRVx_PBComputeSInt32SizeNoTag(a.int32AtIndex(i));
    case KRVx_PBTypeSInt64:
      return KRVx_PBComputeSInt64SizeNoTag(a.int64AtIndex(i));
    case KRVx_PBTypeData:
      return KRVx_PBComputeDataSizeNoTag(
          static_cast<const PBBoxedData&>(*a.objectAtIndex(i)).value());
    case KRVx_PBTypeString:
      return KRVx_PBComputeStringSizeNoTag(
          static_cast<const PBBoxedString&>(*a.objectAtIndex(i)).value());
    case KRVx_PBTypeMessage:
      return KRVx_PBComputeMessageSizeNoTag(
          dynamic_cast<const PBMessageCoding&>(*a.objectAtIndex(i)));
    case KRVx_PBTypeGroup:
      return KRVx_PBComputeGroupSizeNoTag(
          dynamic_cast<const PBMessageCoding&>(*a.objectAtIndex(i)));
    default:
      return 0;
  }
}

uint64_t RepeatedSize(const Message* m, const Field* f) {
  auto array = KRVx_PBGetArrayIvarWithField(m, f);
  uint64_t count = array->count();
  if (count == 0) return 0;
  uint64_t dataSize = 0;
  for (uint64_t i = 0; i < count; ++i) dataSize += ElementSize(f->type(), *array, i);
  uint64_t tagSize = KRVx_PBComputeTagSize(static_cast<int32_t>(f->number()));
  if (f->isPackable()) {
    return dataSize + tagSize + KRVx_PBComputeRawVarint32Size(static_cast<uint32_t>(dataSize));
  }
  return dataSize + tagSize * count * (f->type() == KRVx_PBTypeGroup ? 2 : 1);
}

}  // namespace

void KRVx_PBGeneratedMessage::writeField(const KRVx_PBFieldDescriptor* field,
                                         KRVx_PBCodedOutputStream& output) const {
  if (field->isRepeated()) {
    WriteRepeated(this, field, output);
  } else if (KRVx_PBGetHasIvar(this, field->hasIndex())) {
    WriteSingular(this, field, output);
  }
}

void KRVx_PBGeneratedMessage::writeToCodedOutputStream(KRVx_PBCodedOutputStream& output) const {
  std::span<const KRVx_PBExtensionRange> ranges = descriptor_->extensionRanges();
  size_t nextRange = 0;
  for (const KRVx_PBFieldDescriptor* field : descriptor_->fields()) {
    while (nextRange < ranges.size() && ranges[nextRange].start() <= field->number()) {
      writeExtensionsToCodedOutputStream(output, ranges[nextRange++]);
    }
    writeField(field, output);
  }
  for (; nextRange < ranges.size(); ++nextRange) {
    writeExtensionsToCodedOutputStream(output, ranges[nextRange]);
  }
  if (unknownFields_) {
    if (descriptor_->isWireFormat()) {
      unknownFields_->writeAsMessageSetTo(output);
    } else {
      unknownFields_->writeToCodedOutputStream(output);
    }
  }
}

uint64_t KRVx_PBGeneratedMessage::serializedSize() const {
  uint64_t size = 0;
  for (const KRVx_PBFieldDescriptor* field : descriptor_->fields()) {
    if (field->isRepeated()) {
      size += RepeatedSize(this, field);
    } else if (KRVx_PBGetHasIvar(this, field->hasIndex())) {
      size += SingularSize(this, field);
    }
  }
  if (unknownFields_) {
    size += descriptor_->isWireFormat() ? unknownFields_->serializedSizeAsMessageSet()
                                        : unknownFields_->serializedSize();
  }
  return size + extensionsSerializedSize();
}

platform::Data KRVx_PBGeneratedMessage::data() const {
  platform::MutableData bytes(serializedSize());
  {
    KRVx_PBCodedOutputStream output(bytes);
    writeToCodedOutputStream(output);
  }
  return bytes.take();
}

platform::Data KRVx_PBGeneratedMessage::delimitedData() const {
  uint64_t size = serializedSize();
  platform::MutableData bytes(KRVx_PBComputeRawVarint32Size(static_cast<uint32_t>(size)) + size);
  {
    KRVx_PBCodedOutputStream output(bytes);
    writeDelimitedToCodedOutputStream(output);
  }
  return bytes.take();
}

void KRVx_PBGeneratedMessage::writeDelimitedToCodedOutputStream(
    KRVx_PBCodedOutputStream& output) const {
  output.writeRawVarintSizeTAs32(serializedSize());
  writeToCodedOutputStream(output);
}

void KRVx_PBGeneratedMessage::writeToOutputStream(std::shared_ptr<PBOutputStream> output) const {
  KRVx_PBCodedOutputStream coded(std::move(output));
  writeToCodedOutputStream(coded);
  // Flushed here rather than by the destructor, so that a short write is raised to the caller.
  coded.flush();
}

void KRVx_PBGeneratedMessage::writeDelimitedToOutputStream(
    std::shared_ptr<PBOutputStream> output) const {
  KRVx_PBCodedOutputStream coded(std::move(output));
  writeDelimitedToCodedOutputStream(coded);
  coded.flush();
}
