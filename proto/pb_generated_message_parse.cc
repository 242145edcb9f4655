// Parsing: the field loop, the per-type readers and the parse entry points.

#include <mutex>
#include <unordered_map>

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

// The sub-message that takes the input. A value already set that someone else may hold is never
// changed: a new sub-message gets its fields first. One only this message holds (the slot and
// the reference here) takes the input in place, as the same field repeated in the input merges
// into what came before; copying it for every repeat made a field repeated at each level of a
// nested message cost time far beyond its bytes.
KRVx_PBMessagePtr ReadSubMessage(Message& message, const Field* field,
                                 KRVx_PBCodedInputStream& input,
                                 const KRVx_PBExtensionRegistry* registry, bool singular) {
  KRVx_PBMessagePtr value;
  if (singular && KRVx_PBGetHasIvar(&message, field->hasIndex())) {
    auto existing = std::static_pointer_cast<Message>(
        KRVx_PBGetObjectIvarWithFieldNoAutocreate(&message, field));
    if (existing && existing.use_count() == 2) {
      value = std::move(existing);
    } else if (existing) {
      value = field->msgClass()->newMessage();
      value->mergeFrom(*existing);
    }
  }
  if (!value) value = field->msgClass()->newMessage();
  if (field->type() == KRVx_PBTypeGroup) {
    input.readGroup(static_cast<int32_t>(field->number()), *value, registry);
  } else {
    input.readMessage(*value, registry);
  }
  return value;
}

// The values of a packed record up to the current limit, which ends at `end`: room for all of
// them is made once, from the count the record's bytes give, then each is read into place (the
// varints through the stream's inline reads, as the typed reads decode them).
// Bytes that hold no whole value are still read, so that the checked read refuses them.
template <typename T, typename Read>
void ReadPackedValues(KRVx_PBMutableArray& array, KRVx_PBCodedInputStream& input, uint64_t count,
                      uint64_t end, Read read) {
  if (count > 0) array.ensureAdditionalCapacity(count);
  while (input.position() != end) array.appendScalarOfOwnType<T>(read());
}

// The same for varints, decoded in one run into the room made; a value that does not end in the
// record is left to the checked read, which refuses it.
template <bool Wide, typename T, typename Convert, typename Read>
void ReadPackedVarints(KRVx_PBMutableArray& array, KRVx_PBCodedInputStream& input, uint64_t end,
                       Convert convert, Read read) {
  uint64_t count = input.countVarintEndsBeforeLimit();
  if (count > 0) {
    array.ensureAdditionalCapacity(count);
    array.didAppend(
        input.readVarintsBefore<Wide>(end, array.endOfElements<T>(), array.room(), convert));
  }
  while (input.position() != end) array.appendScalarOfOwnType<T>(read());
}

void ReadPacked(Message& message, const Field* field, KRVx_PBMutableArray& array,
                KRVx_PBCodedInputStream& input) {
  int32_t length = input.readInt32();
  if (length < 0) PBRaise(kPBParseErrorException);
  uint64_t limit = input.pushLengthLimit(static_cast<uint64_t>(length));
  const uint64_t end = input.position() + static_cast<uint64_t>(length);
  const uint64_t bytes = static_cast<uint64_t>(length);
  KRVx_PBCodedInputStream& in = input;
  switch (field->type()) {
    case KRVx_PBTypeBool:
      ReadPackedValues<uint8_t>(array, in, in.countVarintEndsBeforeLimit(), end, [&] {
        return static_cast<uint8_t>(in.readRawVarint32() != 0 ? 1 : 0);
      });
      break;
    case KRVx_PBTypeInt32:
      ReadPackedVarints<false, int32_t>(
          array, in, end, [](uint32_t v) { return static_cast<int32_t>(v); },
          [&] { return static_cast<int32_t>(in.readRawVarint32()); });
      break;
    case KRVx_PBTypeSInt32:
      ReadPackedVarints<false, int32_t>(
          array, in, end, [](uint32_t v) { return KRVx_PBDecodeZigZag32(v); },
          [&] { return KRVx_PBDecodeZigZag32(in.readRawVarint32()); });
      break;
    case KRVx_PBTypeUInt32:
      ReadPackedVarints<false, uint32_t>(
          array, in, end, [](uint32_t v) { return v; }, [&] { return in.readRawVarint32(); });
      break;
    case KRVx_PBTypeInt64:
      ReadPackedVarints<true, int64_t>(
          array, in, end, [](uint64_t v) { return static_cast<int64_t>(v); },
          [&] { return static_cast<int64_t>(in.readRawVarint64()); });
      break;
    case KRVx_PBTypeSInt64:
      ReadPackedVarints<true, int64_t>(
          array, in, end, [](uint64_t v) { return KRVx_PBDecodeZigZag64(v); },
          [&] { return KRVx_PBDecodeZigZag64(in.readRawVarint64()); });
      break;
    case KRVx_PBTypeUInt64:
      ReadPackedVarints<true, uint64_t>(
          array, in, end, [](uint64_t v) { return v; }, [&] { return in.readRawVarint64(); });
      break;
    case KRVx_PBTypeFixed32:
      ReadPackedValues<uint32_t>(array, in, bytes / 4, end, [&] { return in.readFixed32(); });
      break;
    case KRVx_PBTypeSFixed32:
      ReadPackedValues<int32_t>(array, in, bytes / 4, end, [&] { return in.readSFixed32(); });
      break;
    case KRVx_PBTypeFloat:
      ReadPackedValues<float>(array, in, bytes / 4, end, [&] { return in.readFloat(); });
      break;
    case KRVx_PBTypeFixed64:
      ReadPackedValues<uint64_t>(array, in, bytes / 8, end, [&] { return in.readFixed64(); });
      break;
    case KRVx_PBTypeSFixed64:
      ReadPackedValues<int64_t>(array, in, bytes / 8, end, [&] { return in.readSFixed64(); });
      break;
    case KRVx_PBTypeDouble:
      ReadPackedValues<double>(array, in, bytes / 8, end, [&] { return in.readDouble(); });
      break;
    default:
      // Enums: a value the enum does not declare goes to the unknown fields, not the array, so
      // the room needed is not known up front.
      while (input.bytesUntilLimit() != 0) AddScalar(message, field, array, input);
      break;
  }
  input.popLimit(limit);
}

void ReadField(Message& message, const Field* field, KRVx_PBCodedInputStream& input,
               const KRVx_PBExtensionRegistry* registry, uint32_t tag) {
  int32_t type = field->type();
  if (field->isRepeated()) {
    KRVx_PBMutableArray* array = &KRVx_PBArrayIvarForWrite(&message, field);
    if (KRVx_PBIsPackedOccurrence(type, KRVx_PBWireFormatGetTagWireType(tag))) {
      ReadPacked(message, field, *array, input);
    } else if (type == KRVx_PBTypeData) {
      KRVx_PBArrayAddRetainedObject(*array, PBBoxedData::make(KRVx_PBReadRetainedData(input)));
    } else if (type == KRVx_PBTypeString) {
      KRVx_PBArrayAddRetainedObject(*array, PBBoxedString::make(KRVx_PBReadRetainedString(input)));
    } else if (KRVx_PBTypeIsMessage(type)) {
      // The array is looked up again once the element is read: nothing may hold it across a
      // nested parse.
      KRVx_PBMessagePtr element = ReadSubMessage(message, field, input, registry, false);
      KRVx_PBArrayAddRetainedObject(KRVx_PBArrayIvarForWrite(&message, field), std::move(element));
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

// The tags of a class's fields in field order, one contiguous row per class, so that matching a
// tag reads no descriptor. Classes are never freed, and neither are their rows; each thread
// keeps the rows it used last at hand.
const uint32_t* FieldTagsOf(const KRVx_PBDescriptor* descriptor) {
  struct Recent {
    const KRVx_PBDescriptor* descriptor;
    const uint32_t* tags;
  };
  thread_local Recent recent[256] = {};
  const uint64_t hash = reinterpret_cast<uintptr_t>(descriptor) * 0x9E3779B97F4A7C15u;
  Recent& slot = recent[hash >> 56];
  if (slot.descriptor == descriptor) return slot.tags;
  // Kept for the life of the process, never destroyed: a parse on a worker thread may still run
  // while exit destroys static objects, and descriptors themselves are never freed either.
  static std::mutex& mutex = *new std::mutex;
  static auto& rows =
      *new std::unordered_map<const KRVx_PBDescriptor*, std::unique_ptr<uint32_t[]>>;
  std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<uint32_t[]>& row = rows[descriptor];
  if (!row) {
    std::span<const Field* const> fields = descriptor->fields();
    row = std::make_unique<uint32_t[]>(fields.size() + 1);
    for (size_t i = 0; i < fields.size(); ++i) row[i] = fields[i]->tag();
  }
  slot = {descriptor, row.get()};
  return row.get();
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
  const uint32_t* tags = FieldTagsOf(descriptor_);
  size_t count = fields.size();
  size_t position = 0;
  while (true) {
    uint32_t tag = KRVx_PBReadTag(input);
    if (tag == 0) return;
    bool matched = false;
    // The search starts at the last matched field and wraps: fields in ascending order and runs
    // of one repeated field cost one comparison each.
    const uint32_t number = KRVx_PBWireFormatGetTagFieldNumber(tag);
    for (size_t step = 0; step < count; ++step) {
      size_t index = position + step < count ? position + step : position + step - count;
      if (tags[index] == tag) {
        position = index;
        ReadField(*this, fields[index], input, extensionRegistry, tag);
        matched = true;
        break;
      }
    }
    if (!matched) {
      // A repeated number field in the encoding its schema does not write.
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

// A parse that makes the message builds its whole tree in one arena, released with the last
// object of the tree that is still held.
KRVx_PBMessagePtr KRVx_PBGeneratedMessage::parseFromData(
    const KRVx_PBDescriptor* messageClass, const platform::Data& data,
    const KRVx_PBExtensionRegistry* extensionRegistry) {
  KRVx_PBArenaScope arena(data.size());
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
        KRVx_PBArenaScope arena(input.bytesUntilLimit());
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
        KRVx_PBArenaScope arena(input.bytesUntilLimit());
        KRVx_PBMessagePtr message = messageClass->newMessage();
        message->mergeDelimitedFromCodedInputStream(input, extensionRegistry);
        return message;
      },
      error);
}
