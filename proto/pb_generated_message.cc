/*
 * Builds, tears down and resets a message's storage block, and keeps its links to placeholders and
 * delegate arrays. The constructor sizes the block from the descriptor, takes it from the current
 * arena when that arena holds the message, and places an empty object pointer at each object slot;
 * the destructor and clear undo these steps in turn. Placeholders record their parent and the
 * field or extension they stand for. Changes to unknown fields and a first add to an autocreated
 * array call KRVx_PBBecomeVisibleToAutocreator with this message.
 */
#include "proto/pb_generated_message.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "proto/pb_extension_field.h"
#include "proto/pb_message_ivars.h"
#include "proto/pb_text_format.h"

KRVx_PBGeneratedMessage::KRVx_PBGeneratedMessage(const KRVx_PBDescriptor* descriptor)
    : descriptor_(descriptor) {
  // Rounds storageSize up to whole 64-bit words and adds one more word: 20 bytes gives 3 + 1 = 4
  // words. The block is zero-filled, so has-bits start clear and scalars start at 0.
  const size_t words = (descriptor->storageSize() + 7) / 8 + 1;
  KRVx_PBArena* arena = KRVx_PBArena::current();
  void* block = nullptr;
  // Storage comes from the arena only when the current arena holds this message. Otherwise, or
  // when the arena answers null, the block comes from new[] and the destructor frees it.
  if (arena != nullptr && arena->holdsRecent(this)) {
    block = arena->allocate(words * sizeof(uint64_t), alignof(uint64_t));
  }
  if (block != nullptr) {
    storage_ = static_cast<uint64_t*>(std::memset(block, 0, words * sizeof(uint64_t)));
    storageInArena_ = true;
  } else {
    storage_ = new uint64_t[words]();
  }
  // The zero-filled bytes are not yet PBObjectPtr objects, so each object slot gets one built in
  // place before anything reads it.
  for (uint64_t offset : descriptor_->objectSlotOffsets()) {
    new (messageStorage() + offset) PBObjectPtr();
  }
}

KRVx_PBGeneratedMessage::~KRVx_PBGeneratedMessage() {
  // Arrays and placeholders point back at their message; those held elsewhere as well outlive it
  // and are let go first. A parsed tree released at once has none, and its children go without
  // a look at the field table.
  for (uint64_t offset : descriptor_->objectSlotOffsets()) {
    auto* slot = std::launder(reinterpret_cast<PBObjectPtr*>(messageStorage() + offset));
    // A use count of 1 means only this slot holds the object, so it goes with the slot and needs
    // no unlinking.
    if (slot->use_count() > 1) {
      if (auto* array = dynamic_cast<KRVx_PBMutableArray*>(slot->get());
          array != nullptr && array->delegate() == this) {
        array->setDelegate(nullptr);
      } else if (auto* message = dynamic_cast<KRVx_PBGeneratedMessage*>(slot->get());
                 message != nullptr && message->wasAutocreatedBy(this)) {
        message->clearAutocreator();
      }
    }
    // The slots were built with placement new, so each must be destroyed by hand before the block
    // is released.
    slot->~PBObjectPtr();
  }
  // Placeholders in the extension map are only unlinked here; the map itself is freed with the
  // message.
  if (autocreatedExtensionMap_) {
    for (auto& [extension, placeholder] : *autocreatedExtensionMap_) {
      if (auto* message = dynamic_cast<KRVx_PBGeneratedMessage*>(placeholder.get())) {
        message->clearAutocreator();
      }
    }
  }
  // Storage taken from the arena is left to the arena.
  if (!storageInArena_) delete[] storage_;
}

std::mutex& KRVx_PBGeneratedMessage::readOnlyMutex() const {
  static std::mutex locks[64];
  // The address bits above the low six choose one of 64 locks, so different messages may share a
  // lock. For example, address 0x1040 gives (0x1040 >> 6) % 64 = 65 % 64 = 1.
  return locks[(reinterpret_cast<uintptr_t>(this) >> 6) % 64];
}

std::shared_ptr<KRVx_PBGeneratedMessage> KRVx_PBGeneratedMessage::sharedSelf() const {
  // shared_from_this needs the message to be held by a shared pointer, which is why messages are
  // built through message() or newMessage().
  return std::const_pointer_cast<KRVx_PBGeneratedMessage>(shared_from_this());
}

std::shared_ptr<KRVx_PBGeneratedMessage> KRVx_PBGeneratedMessage::newMessageWithAutocreator(
    const KRVx_PBDescriptor* messageClass, KRVx_PBGeneratedMessage* autocreator,
    const KRVx_PBFieldDescriptor* field) {
  auto message = messageClass->newMessage();
  message->autocreator_ = autocreator;
  message->autocreatorField_ = field;
  return message;
}

std::shared_ptr<KRVx_PBGeneratedMessage> KRVx_PBGeneratedMessage::newMessageWithAutocreator(
    const KRVx_PBDescriptor* messageClass, KRVx_PBGeneratedMessage* autocreator,
    const KRVx_PBExtensionField* extension) {
  auto message = messageClass->newMessage();
  message->autocreator_ = autocreator;
  message->autocreatorExtension_ = extension;
  return message;
}

void KRVx_PBGeneratedMessage::clearAutocreator() {
  autocreator_ = nullptr;
  autocreatorField_ = nullptr;
  autocreatorExtension_ = nullptr;
}

void KRVx_PBGeneratedMessage::setUnknownFields(const KRVx_PBUnknownFieldSet* unknownFields) {
  // Passing the set already held does nothing. Otherwise the argument's copy() result is stored,
  // or a null argument clears the set, and the parent is told in either case.
  if (unknownFields == unknownFields_.get()) return;
  unknownFields_ = unknownFields != nullptr ? unknownFields->copy() : nullptr;
  KRVx_PBBecomeVisibleToAutocreator(this);
}

KRVx_PBUnknownFieldSet& KRVx_PBGeneratedMessage::mutableUnknownFields() {
  if (!unknownFields_) {
    unknownFields_ = KRVx_PBUnknownFieldSet::make();
    KRVx_PBBecomeVisibleToAutocreator(this);
  }
  return *unknownFields_;
}

void KRVx_PBGeneratedMessage::mergeUnknownFields(const KRVx_PBUnknownFieldSet* other) {
  // With no set of its own, this message takes other's copy. A null other leaves it with none, yet
  // the parent is still told.
  if (unknownFields_) {
    unknownFields_->mergeUnknownFields(other);
  } else if (other != nullptr) {
    unknownFields_ = other->copy();
  }
  KRVx_PBBecomeVisibleToAutocreator(this);
}

void KRVx_PBGeneratedMessage::internalClear() {
  // Before the slots are emptied, arrays still delegating to this message are detached and
  // autocreated sub-message fields are cleared, so none of them is tied to a reset message.
  for (const KRVx_PBFieldDescriptor* field : descriptor_->fields()) {
    if (field->isRepeated()) {
      const PBObjectPtr& held =
          *std::launder(reinterpret_cast<PBObjectPtr*>(messageStorage() + field->offset()));
      if (auto* array = static_cast<KRVx_PBMutableArray*>(held.get());
          array != nullptr && array->delegate() == this) {
        array->setDelegate(nullptr);
      }
    } else if (field->isMessage()) {
      KRVx_PBClearAutocreatedMessageIvarWithField(this, field);
    }
  }
  for (uint64_t offset : descriptor_->objectSlotOffsets()) {
    std::launder(reinterpret_cast<PBObjectPtr*>(messageStorage() + offset))->reset();
  }
  if (autocreatedExtensionMap_) {
    for (auto& [extension, placeholder] : *autocreatedExtensionMap_) {
      if (auto* message = dynamic_cast<KRVx_PBGeneratedMessage*>(placeholder.get())) {
        message->clearAutocreator();
      }
    }
  }
  autocreatedExtensionMap_.reset();
  extensionMap_.reset();
  unknownFields_.reset();
}

void KRVx_PBGeneratedMessage::clear() {
  internalClear();
  // Zero the whole block (has-bits and scalars), rebuilding the empty object pointers around it.
  uint8_t* storage = messageStorage();
  // Running memset over live PBObjectPtr objects would corrupt them, so they are destroyed first
  // and rebuilt afterwards.
  for (uint64_t offset : descriptor_->objectSlotOffsets()) {
    std::launder(reinterpret_cast<PBObjectPtr*>(storage + offset))->~PBObjectPtr();
  }
  std::memset(storage, 0, descriptor_->storageSize());
  for (uint64_t offset : descriptor_->objectSlotOffsets()) new (storage + offset) PBObjectPtr();
}

bool KRVx_PBGeneratedMessage::isInitialized() const {
  for (const KRVx_PBFieldDescriptor* field : descriptor_->fields()) {
    bool has = KRVx_PBGetHasIvar(this, field->hasIndex());
    // A required field without its has-bit fails at once, before any sub-message is looked at.
    if (field->isRequired() && !has) return false;
    if (!field->isMessage()) continue;
    if (field->isRepeated()) {
      // A null array counts as having no elements, and array elements that are not messages are
      // skipped.
      PBObjectPtr held = KRVx_PBGetObjectIvarWithFieldNoAutocreate(this, field);
      auto* array = static_cast<KRVx_PBArray*>(held.get());
      for (uint64_t i = 0; array != nullptr && i < array->count(); ++i) {
        auto* element = dynamic_cast<KRVx_PBGeneratedMessage*>(array->objectAtIndex(i).get());
        if (element != nullptr && !element->isInitialized()) return false;
      }
    } else if (has) {
      auto value = KRVx_PBGetMessageIvarWithField(this, field);
      if (!value->isInitialized()) return false;
    }
  }
  if (extensionMap_) {
    for (const auto& [extension, value] : *extensionMap_) {
      if (auto* message = dynamic_cast<KRVx_PBGeneratedMessage*>(value.get())) {
        if (!message->isInitialized()) return false;
      } else if (auto* array = dynamic_cast<KRVx_PBArray*>(value.get())) {
        for (uint64_t i = 0; i < array->count(); ++i) {
          auto* element = dynamic_cast<KRVx_PBGeneratedMessage*>(array->objectAtIndex(i).get());
          if (element != nullptr && !element->isInitialized()) return false;
        }
      }
    }
  }
  return true;
}

void KRVx_PBGeneratedMessage::pbMutableArray(KRVx_PBMutableArray& array, uint64_t) {
  for (const KRVx_PBFieldDescriptor* field : descriptor_->fields()) {
    if (!field->isRepeated()) continue;
    const PBObjectPtr& held =
        *std::launder(reinterpret_cast<PBObjectPtr*>(messageStorage() + field->offset()));
    // Looks for the repeated field that holds this exact array; an array held by no field changes
    // nothing.
    if (held.get() != &array) continue;
    // The first add drops the delegate and sets the field's has-bit, so that field now counts as
    // set.
    array.setDelegate(nullptr);
    KRVx_PBSetHasIvar(this, field->hasIndex(), true);
    KRVx_PBBecomeVisibleToAutocreator(this);
    return;
  }
}

std::string KRVx_PBGeneratedMessage::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  // A text form that comes back empty prints as an empty body between the braces.
  return "<" + className() + " " + address + ">: {\n" +
         KRVx_PBTextFormatForMessage(this, "    ").value_or("") + "}";
}
