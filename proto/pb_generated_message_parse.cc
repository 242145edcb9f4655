// Parsing: the field loop, the per-type readers and the parse entry points.

#include "platform/foundation/exception.h"
#include "proto/coded_input_stream.h"
#include "proto/pb_exceptions.h"
#include "proto/pb_extension_field.h"
#include "proto/pb_extension_registry.h"
#include "proto/pb_generated_message.h"
#include "proto/pb_message_ivars.h"
#include "proto/wire_format.h"

namespace {

using Message = KRVx_PBGeneratedMessage;
using Field = KRVx_PBFieldDescriptor;

// Appends one scalar read from the stream to a repeated field's array.
void AddScalar(Message& message, const Field* field, KRVx_PBMutableArray& array,
               KRVx_PBCodedInputStream& input) {
  switch (field->type()) {
    case KRVx_PBTypeBool:
      array.addBool(input.readBool());
      break;
    case KRVx_PBTypeFixed32:
      array.addUInt32(input.readFixed32());
      break;
    case KRVx_PBTypeSFixed32:
      array.addInt32(input.readSFixed32());
      break;
    case KRVx_PBTypeFloat:
      array.addFloat(input.readFloat());
      break;
    case KRVx_PBTypeFixed64:
      array.addUInt64(input.readFixed64());
      break;
    case KRVx_PBTypeSFixed64:
      array.addInt64(input.readSFixed64());
      break;
    case KRVx_PBTypeDouble:
      array.addDouble(input.readDouble());
      break;
    case KRVx_PBTypeInt32:
      array.addInt32(input.readInt32());
      break;
    case KRVx_PBTypeInt64:
      array.addInt64(input.readInt64());
      break;
    case KRVx_PBTypeSInt32:
      array.addInt32(input.readSInt32());
      break;
    case KRVx_PBTypeSInt64:
      array.addInt64(input.readSInt64());
      break;
    case KRVx_PBTypeUInt32:
      array.addUInt32(input.readUInt32());
      break;
    case KRVx_PBTypeUInt64:
      array.addUInt64(input.readUInt64());
      break;
    case KRVx_PBTypeEnum: {
      int32_t value = input.readEnum();
      // A value the enum does not declare is kept, not dropped: it goes back out unchanged.
      if (field->isValidEnumValue(value)) {
        array.addInt32(value);
      } else {
        message.mutableUnknownFields().mergeVarintField(static_cast<int32_t>(field->number()),
                                                        value);
      }
      break;
    }
    default:
      break;
  }
}

void ReadSingularScalar(Message& message, const Field* field, KRVx_PBCodedInputStream& input) {
  Message* m = &message;
  switch (field->type()) {
    case KRVx_PBTypeBool:
      KRVx_PBSetBoolIvarWithField(m, field, input.readBool());
      break;
    case KRVx_PBTypeFixed32:
      KRVx_PBSetUInt32IvarWithField(m, field, input.readFixed32());
      break;
    case KRVx_PBTypeSFixed32:
      KRVx_PBSetInt32IvarWithField(m, field, input.readSFixed32());
      break;
    case KRVx_PBTypeFloat:
      KRVx_PBSetFloatIvarWithField(m, field, input.readFloat());
      break;
    case KRVx_PBTypeFixed64:
      KRVx_PBSetUInt64IvarWithField(m, field, input.readFixed64());
      break;
    case KRVx_PBTypeSFixed64:
      KRVx_PBSetInt64IvarWithField(m, field, input.readSFixed64());
      break;
    case KRVx_PBTypeDouble:
      KRVx_PBSetDoubleIvarWithField(m, field, input.readDouble());
      break;
    case KRVx_PBTypeInt32:
      KRVx_PBSetInt32IvarWithField(m, field, input.readInt32());
      break;
    case KRVx_PBTypeInt64:
      KRVx_PBSetInt64IvarWithField(m, field, input.readInt64());
      break;
    case KRVx_PBTypeSInt32:
      KRVx_PBSetInt32IvarWithField(m, field, input.readSInt32());
      break;
    case KRVx_PBTypeSInt64:
      KRVx_PBSetInt64IvarWithField(m, field, input.readSInt64());
      break;
    case KRVx_PBTypeUInt32:
      KRVx_PBSetUInt32IvarWithField(m, field, input.readUInt32());
      break;
    case KRVx_PBTypeUInt64:
      KRVx_PBSetUInt64IvarWithField(m, field, input.readUInt64());
      break;
    case KRVx_PBTypeEnum: {
      int32_t value = input.readEnum();
      if (field->isValidEnumValue(value)) {
        KRVx_PBSetInt32IvarWithField(m, field, value);
      } else {
        message.mutableUnknownFields().mergeVarintField(static_cast<int32_t>(field->number()),
                                                        value);
      }
      break;
    }
    default:
      break;
  }
}

// A new sub-message of the field's class holding the input; a value already set is merged in
// first, so the old sub-message object is never changed.
KRVx_PBMessagePtr ReadSubMessage(Message& message, const Field* field,
                                 KRVx_PBCodedInputStream& input,
                                 const KRVx_PBExtensionRegistry* registry, bool singular) {
  KRVx_PBMessagePtr value = field->msgClass()->newMessage();
  if (singular && KRVx_PBGetHasIvar(&message, field->hasIndex())) {
    value->mergeFrom(*KRVx_PBGetMessageIvarWithField(&message, field));
  }
  if (field->type() == KRVx_PBTypeGroup) {
    input.readGroup(static_cast<int32_t>(field->number()), *value, registry);
  } else {
    input.readMessage(*value, registry);
  }
  return value;
}

void ReadField(Message& message, const Field* field, KRVx_PBCodedInputStream& input,
               const KRVx_PBExtensionRegistry* registry, uint32_t tag) {
  int32_t type = field->type();
  if (field->isRepeated()) {
    auto array = KRVx_PBGetArrayIvarWithField(&message, field);
    if (KRVx_PBIsPackedOccurrence(type, KRVx_PBWireFormatGetTagWireType(tag))) {
      int32_t length = input.readInt32();
      if (length < 0) PBRaise(kPBParseErrorException);
      uint64_t limit = input.pushLengthLimit(static_cast<uint64_t>(length));
      while (input.bytesUntilLimit() != 0) AddScalar(message, field, *array, input);
      input.popLimit(limit);
    } else if (type == KRVx_PBTypeData) {
      KRVx_PBArrayAddRetainedObject(*array, PBBoxedData::make(KRVx_PBReadRetainedData(input)));
    } else if (type == KRVx_PBTypeString) {
      KRVx_PBArrayAddRetainedObject(*array, PBBoxedString::make(KRVx_PBReadRetainedString(input)));
    } else if (KRVx_PBTypeIsMessage(type)) {
      KRVx_PBArrayAddRetainedObject(*array, ReadSubMessage(message, field, input, registry, false));
    } else {
      AddScalar(message, field, *array, input);
    }
    return;
  }
  if (type == KRVx_PBTypeData) {
    KRVx_PBSetRetainedObjectIvarWithField(&message, field,
                                          PBBoxedData::make(KRVx_PBReadRetainedData(input)));
  } else if (type == KRVx_PBTypeString) {
    KRVx_PBSetRetainedObjectIvarWithField(&message, field,
                                          PBBoxedString::make(KRVx_PBReadRetainedString(input)));
  } else if (KRVx_PBTypeIsMessage(type)) {
    KRVx_PBSetRetainedObjectIvarWithField(&message, field,
                                          ReadSubMessage(message, field, input, registry, true));
  } else {
    ReadSingularScalar(message, field, input);
  }
}

template <typename Parse>
KRVx_PBMessagePtr ParseCatching(Parse parse, std::optional<platform::Error>* error) {
  try {
    KRVx_PBMessagePtr message = parse();
    if (error != nullptr) *error = std::nullopt;
    return message;
  } catch (const platform::Exception& exception) {
    if (error != nullptr) *error = KRVx_PBMakeParseError(exception.reason());
    return nullptr;
  }
}

}  // namespace

platform::Error KRVx_PBMakeParseError(const std::string& reason) {
  platform::Value::Dictionary userInfo;
  userInfo[kKRVx_PBErrorReasonKey] = platform::Value(reason);
  return platform::Error(kKRVx_PBGeneratedMessageErrorDomain,
                         kKRVx_PBGeneratedMessageParseErrorCode,
                         platform::Value(std::move(userInfo)));
}

void KRVx_PBGeneratedMessage::mergeFromCodedInputStream(
    KRVx_PBCodedInputStream& input, const KRVx_PBExtensionRegistry* extensionRegistry) {
  std::span<const Field* const> fields = descriptor_->fields();
  size_t count = fields.size();
  size_t position = 0;
  while (true) {
    uint32_t tag = KRVx_PBReadTag(input);
    if (tag == 0) return;
    bool matched = false;
    // The search starts at the last matched field and wraps: fields in ascending order and runs
    // of one repeated field cost one comparison each.
    for (size_t step = 0; step < count; ++step) {
      size_t index = (position + step) % count;
      if (fields[index]->tag() == tag) {
        position = index;
        ReadField(*this, fields[index], input, extensionRegistry, tag);
        matched = true;
        break;
      }
    }
    if (!matched) {
      // A repeated number field in the encoding its schema does not write.
      uint32_t number = KRVx_PBWireFormatGetTagFieldNumber(tag);
      uint32_t wireType = KRVx_PBWireFormatGetTagWireType(tag);
      for (size_t index = 0; index < count; ++index) {
        const Field* field = fields[index];
        if (field->number() == number &&
            KRVx_PBFieldAcceptsWireType(field->type(), field->isRepeated(), field->isPackable(),
                                        wireType)) {
          position = index;
          ReadField(*this, field, input, extensionRegistry, tag);
          matched = true;
          break;
        }
      }
    }
    if (!matched && !parseUnknownField(input, extensionRegistry, static_cast<int32_t>(tag))) return;
  }
}

bool KRVx_PBGeneratedMessage::parseUnknownField(KRVx_PBCodedInputStream& input,
                                                const KRVx_PBExtensionRegistry* extensionRegistry,
                                                int32_t tag) {
  uint32_t utag = static_cast<uint32_t>(tag);
  const KRVx_PBExtensionField* extension =
      extensionRegistry == nullptr
          ? nullptr
          : extensionRegistry->getExtension(
                descriptor_, static_cast<int32_t>(KRVx_PBWireFormatGetTagFieldNumber(utag)));
  uint32_t wireType = KRVx_PBWireFormatGetTagWireType(utag);
  if (extension != nullptr &&
      KRVx_PBFieldAcceptsWireType(extension->descriptor().type(), extension->isRepeated(),
                                  extension->descriptor().isPackable(), wireType)) {
    extension->mergeFromCodedInputStream(
        input, extensionRegistry, *this,
        KRVx_PBIsPackedOccurrence(extension->descriptor().type(), wireType));
    return true;
  }
  if (extension == nullptr && descriptor_->isWireFormat() && tag == 11) {
    parseMessageSet(input, extensionRegistry);
    return true;
  }
  if (KRVx_PBWireFormatGetTagWireType(utag) == KRVx_PBWireFormatEndGroup) return false;
  return mutableUnknownFields().mergeFieldFrom(tag, input);
}

void KRVx_PBGeneratedMessage::parseMessageSet(KRVx_PBCodedInputStream& input,
                                              const KRVx_PBExtensionRegistry* extensionRegistry) {
  int32_t typeId = 0;
  std::optional<platform::Data> bytes;
  const KRVx_PBExtensionField* extension = nullptr;
  while (true) {
    int32_t tag = input.readTag();
    if (tag == 0) break;
    if (tag == 26) {
      bytes = input.readData();
    } else if (tag == 16) {
      typeId = static_cast<int32_t>(input.readUInt32());
      if (typeId != 0 && extensionRegistry != nullptr) {
        extension = extensionRegistry->getExtension(descriptor_, typeId);
      }
    } else if (!input.skipField(tag)) {
      break;
    }
  }
  input.checkLastTagWas(12);
  if (!bytes || typeId == 0) return;
  if (extension != nullptr) {
    KRVx_PBCodedInputStream itemInput(*bytes);
    PBObjectPtr existing =
        extension->msgClass() != nullptr ? getExistingExtension(extension) : nullptr;
    setExtension(extension, extension->readSingleValueFromCodedInputStream(
                                itemInput, extensionRegistry, existing));
  } else {
    mutableUnknownFields().mergeMessageSetMessage(typeId, *bytes);
  }
}

void KRVx_PBGeneratedMessage::mergeFromData(const platform::Data& data,
                                            const KRVx_PBExtensionRegistry* extensionRegistry) {
  KRVx_PBCodedInputStream input(data);
  mergeFromCodedInputStream(input, extensionRegistry);
  input.checkLastTagWas(0);
}

void KRVx_PBGeneratedMessage::mergeDelimitedFromCodedInputStream(
    KRVx_PBCodedInputStream& input, const KRVx_PBExtensionRegistry* extensionRegistry) {
  if (input.isAtEnd()) return;
  mergeFromData(input.readData(), extensionRegistry);
}

KRVx_PBMessagePtr KRVx_PBGeneratedMessage::parseFromData(
    const KRVx_PBDescriptor* messageClass, const platform::Data& data,
    const KRVx_PBExtensionRegistry* extensionRegistry) {
  KRVx_PBMessagePtr message = messageClass->newMessage();
  message->mergeFromData(data, extensionRegistry);
  return message;
}

KRVx_PBMessagePtr KRVx_PBGeneratedMessage::parseFromData(
    const KRVx_PBDescriptor* messageClass, const platform::Data& data,
    const KRVx_PBExtensionRegistry* extensionRegistry, std::optional<platform::Error>* error) {
  return ParseCatching([&] { return parseFromData(messageClass, data, extensionRegistry); }, error);
}

KRVx_PBMessagePtr KRVx_PBGeneratedMessage::parseFromCodedInputStream(
    const KRVx_PBDescriptor* messageClass, KRVx_PBCodedInputStream& input,
    const KRVx_PBExtensionRegistry* extensionRegistry, std::optional<platform::Error>* error) {
  return ParseCatching(
      [&] {
        KRVx_PBMessagePtr message = messageClass->newMessage();
        message->mergeFromCodedInputStream(input, extensionRegistry);
        return message;
      },
      error);
}

KRVx_PBMessagePtr KRVx_PBGeneratedMessage::parseDelimitedFromCodedInputStream(
    const KRVx_PBDescriptor* messageClass, KRVx_PBCodedInputStream& input,
    const KRVx_PBExtensionRegistry* extensionRegistry, std::optional<platform::Error>* error) {
  return ParseCatching(
      [&] {
        KRVx_PBMessagePtr message = messageClass->newMessage();
        message->mergeDelimitedFromCodedInputStream(input, extensionRegistry);
        return message;
      },
      error);
}
