#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "proto/pb_descriptor.h"
#include "proto/pb_exceptions.h"
#include "proto/pb_message_size_plan.h"
#include "proto/pb_object.h"

class KRVx_PBArray;
class KRVx_PBGeneratedMessage;

// Sizes for writes whose destination cannot be gone back over (an output stream, or a coded
// stream the caller made): data() and delimitedData() write in one pass instead, filling in
// lengths behind each sub-message (pb_generated_message_write.cc).
//
// What one pass over a message tree learns for the write that follows it: the size of every
// nested message (for its length prefix) and the payload size of every repeated field (for a
// packed field's length), each with the message or array it belongs to, in the order the write
// meets them. The sizes are found bottom-up in that one pass, so a write costs one pass for sizes
// and one for bytes whatever the depth of nesting, instead of sizing every sub-message again at
// each level above it.
//
// The table lives for one write and outside the messages: a message written from several threads
// at once shares nothing between the writes, and a change made between two writes is always seen.
//
// The order: a repeated field has one entry (its array), followed, for messages and groups, by
// one entry per element, each followed by that element's own entries; a set singular message or
// group has one entry followed by its own entries. Extensions and unknown fields are sized and
// written on their own and have none.
struct PBMessageSizeEntry {
  uint64_t size = 0;
  const void* object = nullptr;         // the message, or the array (null when it is empty)
  const uint8_t* storage = nullptr;     // a message's storage block
  const PBMessagePlan* plan = nullptr;  // a message's class plan
};

class PBMessageSizeTable {
 public:
  // A table takes over its thread's spare entry buffer and gives it back when it goes, so that
  // writing one message after another allocates nothing for sizes. A table made while another
  // one holds the buffer (a write nested in a write) starts with a buffer of its own.
  PBMessageSizeTable();
  ~PBMessageSizeTable();
  PBMessageSizeTable(const PBMessageSizeTable&) = delete;
  PBMessageSizeTable& operator=(const PBMessageSizeTable&) = delete;

  // The size of the message, whose entries are appended.
  uint64_t addMessage(const KRVx_PBGeneratedMessage& message);
  // The size of one field of the message (nothing when it is not set), whose entries are appended.
  uint64_t addField(const KRVx_PBGeneratedMessage& message, const KRVx_PBFieldDescriptor* field);

  // The entries in the order they were added.
  const PBMessageSizeEntry& next() {
    // The objects lie scattered in memory and the pass that sized them has since been through
    // the rest of the tree: ask for the ones a few entries on ahead of their turn.
    if (next_ + kLookAhead < entries_.size()) {
      __builtin_prefetch(entries_[next_ + kLookAhead].object);
      __builtin_prefetch(entries_[next_ + kLookAhead].storage);
    }
    return entries_[next_++];
  }

 private:
  static constexpr size_t kLookAhead = 4;

  std::vector<PBMessageSizeEntry> entries_;
  size_t next_ = 0;
};

// The exact number of bytes the message writes, with nothing recorded.
uint64_t PBMessageSerializedSize(const KRVx_PBGeneratedMessage& message);

// The payload of a numeric array of the given field type: the sum of its elements' sizes.
uint64_t PBPackedPayloadSize(const KRVx_PBArray& values, int32_t type);

// The element of a string or bytes array as its boxed class; anything else raises
// "NSInvalidArgumentException" ("unexpected element <class>").
template <typename T>
const T& PBBoxedElement(const PBObject* element) {
  if (element == nullptr || typeid(*element) != typeid(T)) {
    PBRaise(kPBInvalidArgumentException,
            "unexpected element " + (element ? element->className() : std::string("nil")));
  }
  return static_cast<const T&>(*element);
}

// The element of a message or group array as a message; anything else in such an array raises
// "NSInvalidArgumentException" ("unexpected element <class>"). `known` remembers the last element
// class seen to be a message, which spares the full cast for the other elements of one array.
const KRVx_PBGeneratedMessage& PBMessageElement(const PBObject* element,
                                                const std::type_info*& known);

// Message elements lie scattered in memory: asks for the ones after element i ahead of their
// turn (the element two on, and the storage block of the next one when its class is `known`).
void PBPrefetchElementsAfter(std::span<const PBObjectPtr> elements, size_t i,
                             const std::type_info* known);

// Reads of the storage block straight from the writer's hot loops: the has-bits are 32-bit words
// at its start, a scalar field's value sits at its field's offset (see pb_message_ivars.cc, whose
// typed reads these mirror for fields whose has-bit is set).
inline bool PBStoredHasBit(const uint8_t* storage, const PBFieldPlan& field) {
  uint32_t word;
  std::memcpy(&word, storage + field.hasWord * sizeof(uint32_t), sizeof word);
  return (word & field.hasMask) != 0;
}

template <typename T>
T PBStoredScalar(const uint8_t* storage, const PBFieldPlan& field) {
  T value;
  std::memcpy(&value, storage + field.offset, sizeof value);
  return value;
}
