/*
 * Typed reads and writes of generated-message fields against each message's raw storage block. The
 * has-bits sit as 32-bit words at the start of the block, and each value sits at its descriptor's
 * offset. Reads check the has-bit and fall back to the descriptor's default. Writes store the
 * value, set the has-bit and then call KRVx_PBBecomeVisibleToAutocreator, so a placeholder
 * sub-message that gets its first value is installed into its parent. Placeholders and arrays are
 * made lazily on first read, under the message's readOnlyMutex, and are stored in the slot with
 * the has-bit left clear.
 */
#include "proto/pb_message_ivars.h"

#include <cstring>
#include <new>
#include <utility>

#include "proto/pb_exceptions.h"
#include "proto/pb_extension_field.h"

namespace {

// Every typed access goes through here. The field's offset picks the slot, so the field must
// belong to the message's own class and T must be the type the field is stored as.
template <typename T>
T& Slot(const KRVx_PBGeneratedMessage* message, const KRVx_PBFieldDescriptor* field) {
  return *std::launder(reinterpret_cast<T*>(message->messageStorage() + field->offset()));
}

PBObjectPtr& ObjectSlot(const KRVx_PBGeneratedMessage* message,
                        const KRVx_PBFieldDescriptor* field) {
  return Slot<PBObjectPtr>(message, field);
}

// The member pointer picks which PBValue alternative holds the default. For example, an unset
// int32 field whose default is 7 answers defaultValue().valueInt32, which is 7.
template <typename T>
T ReadScalar(const KRVx_PBGeneratedMessage* message, const KRVx_PBFieldDescriptor* field,
             T PBValue::*member) {
  if (KRVx_PBGetHasIvar(message, field->hasIndex())) return Slot<T>(message, field);
  return field->defaultValue().*member;
}

// Order matters: the value is stored and marked set before the message is installed in any
// autocreator, so the parent receives a message that already holds the value.
template <typename T>
void WriteScalar(KRVx_PBGeneratedMessage* message, const KRVx_PBFieldDescriptor* field, T value) {
  Slot<T>(message, field) = value;
  KRVx_PBSetHasIvar(message, field->hasIndex(), true);
  KRVx_PBBecomeVisibleToAutocreator(message);
}

// Answers null when the stored object is not a generated message, and callers check for that.
KRVx_PBGeneratedMessage* AsMessage(const PBObjectPtr& object) {
  return dynamic_cast<KRVx_PBGeneratedMessage*>(object.get());
}

}  // namespace

bool KRVx_PBGetBoolIvarWithField(const KRVx_PBGeneratedMessage* m,
                                 const KRVx_PBFieldDescriptor* f) {
  // A bool slot is one byte, and only the low bit of the raw default counts.
  if (KRVx_PBGetHasIvar(m, f->hasIndex())) return Slot<uint8_t>(m, f) != 0;
  return (f->defaultValue().raw & 1) != 0;
}
int32_t KRVx_PBGetInt32IvarWithField(const KRVx_PBGeneratedMessage* m,
                                     const KRVx_PBFieldDescriptor* f) {
  return ReadScalar<int32_t>(m, f, &PBValue::valueInt32);
}
uint32_t KRVx_PBGetUInt32IvarWithField(const KRVx_PBGeneratedMessage* m,
                                       const KRVx_PBFieldDescriptor* f) {
  return ReadScalar<uint32_t>(m, f, &PBValue::valueUInt32);
}
int64_t KRVx_PBGetInt64IvarWithField(const KRVx_PBGeneratedMessage* m,
                                     const KRVx_PBFieldDescriptor* f) {
  return ReadScalar<int64_t>(m, f, &PBValue::valueInt64);
}
uint64_t KRVx_PBGetUInt64IvarWithField(const KRVx_PBGeneratedMessage* m,
                                       const KRVx_PBFieldDescriptor* f) {
  return ReadScalar<uint64_t>(m, f, &PBValue::valueUInt64);
}
float KRVx_PBGetFloatIvarWithField(const KRVx_PBGeneratedMessage* m,
                                   const KRVx_PBFieldDescriptor* f) {
  return ReadScalar<float>(m, f, &PBValue::valueFloat);
}
double KRVx_PBGetDoubleIvarWithField(const KRVx_PBGeneratedMessage* m,
                                     const KRVx_PBFieldDescriptor* f) {
  return ReadScalar<double>(m, f, &PBValue::valueDouble);
}

PBObjectPtr KRVx_PBGetObjectIvarWithField(const KRVx_PBGeneratedMessage* message,
                                          const KRVx_PBFieldDescriptor* field) {
  // A set field answers its slot as stored. An unset singular message gets a placeholder in its
  // slot, with the has-bit still clear. Every other unset field answers the descriptor's default
  // object.
  if (KRVx_PBGetHasIvar(message, field->hasIndex())) return ObjectSlot(message, field);
  if (field->isMessage() && !field->isRepeated()) {
    // The lock lets two readers of one const message end up sharing a single placeholder.
    std::lock_guard<std::mutex> lock(message->readOnlyMutex());
    PBObjectPtr& slot = ObjectSlot(message, field);
    if (!slot) {
      slot = KRVx_PBGeneratedMessage::newMessageWithAutocreator(
          field->msgClass(), const_cast<KRVx_PBGeneratedMessage*>(message), field);
    }
    return slot;
  }
  return field->defaultObject();
}

const std::string& KRVx_PBGetStringIvarWithField(const KRVx_PBGeneratedMessage* m,
                                                 const KRVx_PBFieldDescriptor* f) {
  const PBObjectPtr& value =
      KRVx_PBGetHasIvar(m, f->hasIndex()) ? ObjectSlot(m, f) : f->defaultObject();
  // The field must be a string field, so both the slot and the default hold a PBBoxedString. The
  // reference is good only while that object stays in place.
  return static_cast<const PBBoxedString&>(*value).value();
}

const platform::Data& KRVx_PBGetDataIvarWithField(const KRVx_PBGeneratedMessage* m,
                                                  const KRVx_PBFieldDescriptor* f) {
  const PBObjectPtr& value =
      KRVx_PBGetHasIvar(m, f->hasIndex()) ? ObjectSlot(m, f) : f->defaultObject();
  return static_cast<const PBBoxedData&>(*value).value();
}

KRVx_PBMessagePtr KRVx_PBGetMessageIvarWithField(const KRVx_PBGeneratedMessage* m,
                                                 const KRVx_PBFieldDescriptor* f) {
  return std::static_pointer_cast<KRVx_PBGeneratedMessage>(KRVx_PBGetObjectIvarWithField(m, f));
}

// Makes an empty array whose value type matches the field and whose delegate is this message,
// without touching the has-bit. It takes no lock, so only a writer that owns the message should
// call it.
KRVx_PBMutableArray& KRVx_PBArrayIvarForWrite(KRVx_PBGeneratedMessage* message,
                                              const KRVx_PBFieldDescriptor* field) {
  PBObjectPtr& slot = ObjectSlot(message, field);
  if (!slot) {
    auto array =
        KRVx_PBMakeShared<KRVx_PBMutableArray>(KRVx_PBArrayValueTypeForPBType(field->type()));
    array->setDelegate(message);
    slot = std::move(array);
  }
  return static_cast<KRVx_PBMutableArray&>(*slot);
}

std::shared_ptr<KRVx_PBMutableArray> KRVx_PBGetArrayIvarWithField(
    const KRVx_PBGeneratedMessage* message, const KRVx_PBFieldDescriptor* field) {
  // Under the lock, concurrent readers create at most one array, then share the slot's pointer.
  std::lock_guard<std::mutex> lock(message->readOnlyMutex());
  KRVx_PBArrayIvarForWrite(const_cast<KRVx_PBGeneratedMessage*>(message), field);
  return std::static_pointer_cast<KRVx_PBMutableArray>(ObjectSlot(message, field));
}

PBObjectPtr KRVx_PBGetObjectIvarWithFieldNoAutocreate(const KRVx_PBGeneratedMessage* m,
                                                      const KRVx_PBFieldDescriptor* f) {
  // Skips both the has-bit check and lazy creation, so it may answer null or a placeholder.
  return ObjectSlot(m, f);
}

void KRVx_PBSetBoolIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                 bool value) {
  WriteScalar<uint8_t>(m, f, value ? 1 : 0);
}
void KRVx_PBSetInt32IvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                  int32_t value) {
  WriteScalar(m, f, value);
}
void KRVx_PBSetUInt32IvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                   uint32_t value) {
  WriteScalar(m, f, value);
}
void KRVx_PBSetInt64IvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                  int64_t value) {
  WriteScalar(m, f, value);
}
void KRVx_PBSetUInt64IvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                   uint64_t value) {
  WriteScalar(m, f, value);
}
void KRVx_PBSetFloatIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                  float value) {
  WriteScalar(m, f, value);
}
void KRVx_PBSetDoubleIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                   double value) {
  WriteScalar(m, f, value);
}

// Null clears the has-bit only for object or repeated fields. The previous value is then detached:
// an array stops naming this message as its delegate, and a placeholder made by this message loses
// its autocreator link, so later writes to it no longer reach here. The old value is released
// before the message makes itself visible to its own autocreator, and that step repeats the same
// chain up to the root.
void KRVx_PBSetRetainedObjectIvarWithField(KRVx_PBGeneratedMessage* message,
                                           const KRVx_PBFieldDescriptor* field, PBObjectPtr value) {
  bool clears = !value && (KRVx_PBTypeIsObject(field->type()) || field->isRepeated());
  KRVx_PBSetHasIvar(message, field->hasIndex(), !clears);
  PBObjectPtr old = std::exchange(ObjectSlot(message, field), std::move(value));
  if (old) {
    if (field->isRepeated()) {
      auto* array = static_cast<KRVx_PBMutableArray*>(old.get());
      if (array->delegate() == message) array->setDelegate(nullptr);
    } else if (field->isMessage()) {
      KRVx_PBGeneratedMessage* previous = AsMessage(old);
      if (previous != nullptr && previous->wasAutocreatedBy(message)) previous->clearAutocreator();
    }
  }
  old.reset();
  KRVx_PBBecomeVisibleToAutocreator(message);
}

void KRVx_PBSetStringIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                   std::string value) {
  KRVx_PBSetRetainedObjectIvarWithField(m, f, PBBoxedString::make(std::move(value)));
}

void KRVx_PBSetDataIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                 platform::Data value) {
  KRVx_PBSetRetainedObjectIvarWithField(m, f, PBBoxedData::make(std::move(value)));
}

void KRVx_PBSetMessageIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                    KRVx_PBMessagePtr value) {
  KRVx_PBSetRetainedObjectIvarWithField(m, f, std::move(value));
}

void KRVx_PBSetArrayIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                  std::shared_ptr<KRVx_PBMutableArray> array) {
  // Only a non-null array is checked. Null simply drops the field.
  if (array && array->valueType() != KRVx_PBArrayValueTypeForPBType(f->type())) {
    PBRaise(kPBInvalidArgumentException,
            "Trying to set array " + f->setSel() + " to non mutable array");
  }
  KRVx_PBSetRetainedObjectIvarWithField(m, f, std::move(array));
}

// Writes the default's bits back into the slot, then clears the has-bit. Bool takes the low bit,
// the six 64-bit types take all of raw, and every other numeric type is 32 bits wide and takes
// valueUInt32.
void KRVx_PBSetHasScalarIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f) {
  PBValue value = f->defaultValue();
  switch (f->type()) {
    case KRVx_PBTypeBool:
      Slot<uint8_t>(m, f) = value.raw & 1;
      break;
    case KRVx_PBTypeFixed64:
    case KRVx_PBTypeSFixed64:
    case KRVx_PBTypeDouble:
    case KRVx_PBTypeInt64:
    case KRVx_PBTypeSInt64:
    case KRVx_PBTypeUInt64:
      Slot<uint64_t>(m, f) = value.raw;
      break;
    default:
      Slot<uint32_t>(m, f) = value.valueUInt32;
      break;
  }
  KRVx_PBSetHasIvar(m, f->hasIndex(), false);
}

// An array stops naming this message as its delegate. A slot that holds this message's own
// placeholder is already unset, so it is kept and the function returns early. Anything else is
// moved out, and it is released at scope end, after the has-bit is cleared.
void KRVx_PBSetHasObjectIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f) {
  PBObjectPtr& slot = ObjectSlot(m, f);
  if (f->isRepeated()) {
    if (auto* array = static_cast<KRVx_PBMutableArray*>(slot.get());
        array != nullptr && array->delegate() == m) {
      array->setDelegate(nullptr);
    }
  } else if (f->isMessage()) {
    KRVx_PBGeneratedMessage* held = AsMessage(slot);
    if (held != nullptr && held->wasAutocreatedBy(m)) return;  // its own placeholder: unset
  }
  PBObjectPtr old = std::move(slot);
  slot.reset();
  KRVx_PBSetHasIvar(m, f->hasIndex(), false);
}

void KRVx_PBClearFieldFromHasSetter(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                    bool value) {
  // Only false is accepted: a has-bit can be cleared through this path but never set.
  if (value) PBRaise(kPBInvalidArgumentException, "has fields can only be set to NO");
  if (f->isRepeated() || KRVx_PBTypeIsObject(f->type())) {
    KRVx_PBSetHasObjectIvarWithField(m, f);
  } else {
    KRVx_PBSetHasScalarIvarWithField(m, f);
  }
}

// A placeholder installs itself through its parent's setter, or as an extension. When the slot
// still holds this same object, that setter finds it as the old value and clears its autocreator
// link, so it becomes an ordinary child. The setter then calls this function on the parent.
void KRVx_PBBecomeVisibleToAutocreator(KRVx_PBGeneratedMessage* message) {
  KRVx_PBGeneratedMessage* parent = message->autocreator_;
  if (parent == nullptr) return;
  if (message->autocreatorField_ != nullptr) {
    KRVx_PBSetRetainedObjectIvarWithField(parent, message->autocreatorField_,
                                          message->sharedSelf());
  } else if (message->autocreatorExtension_ != nullptr) {
    parent->setExtension(message->autocreatorExtension_, message->sharedSelf());
  }
}

// A set has-bit means the slot holds a real value, so it is left alone. Otherwise the placeholder
// is emptied out of the slot and unlinked, so later writes to it stay out of this message.
void KRVx_PBClearAutocreatedMessageIvarWithField(KRVx_PBGeneratedMessage* message,
                                                 const KRVx_PBFieldDescriptor* field) {
  if (KRVx_PBGetHasIvar(message, field->hasIndex())) return;
  PBObjectPtr held = std::move(ObjectSlot(message, field));
  ObjectSlot(message, field).reset();
  if (KRVx_PBGeneratedMessage* placeholder = AsMessage(held)) placeholder->clearAutocreator();
}
