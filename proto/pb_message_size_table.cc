/*
 * Computes the serialized size of a generated message tree, either only as a total or while
 * recording one entry per nested message and per repeated field for the writer that follows. Sizer
 * walks a class's plan in field order and adds unknown fields and extensions, which get no
 * entries. For a sub-message or a repeated field it reserves the entry before descending and fills
 * it in once the size is known, so each entry comes before the entries of its own contents.
 * PBMessageSizeTable appends these entries through addMessage or addField and reuses one
 * thread-local buffer from one write to the next.
 */
#include "proto/pb_message_size_table.h"

#include <span>
#include <string>

#include "proto/coded_output_sizes.h"
#include "proto/coded_output_stream.h"
#include "proto/pb_array.h"
#include "proto/pb_exceptions.h"
#include "proto/pb_generated_message.h"
#include "proto/pb_message_ivars.h"
#include "proto/pb_message_size_encodings.h"
#include "proto/unknown_field_set.h"

namespace {

using Message = KRVx_PBGeneratedMessage;

// One walk for both uses: with kRecord the entries go into the table, without it only the total
// is kept (serializedSize allocates nothing).
template <bool kRecord>
class Sizer {
 public:
  Sizer(std::vector<PBMessageSizeEntry>* entries, PBMessagePlans& plans)
      : entries_(entries), plans_(plans) {}

  uint64_t message(const Message& m) { return message(m, plans_.of(m.descriptor())); }

  uint64_t message(const Message& m, const PBMessagePlan& plan) {
    const uint8_t* storage = m.messageStorage();
    uint64_t size = 0;
    // A class without fields has no storage block.
    if (storage != nullptr) {
      // Summed in plan order, so with kRecord the entries come out in the order the plan lists the
      // fields.
      for (const PBFieldPlan& f : plan.fields) size += field(m, storage, f);
    }
    if (const KRVx_PBUnknownFieldSet* unknown = m.unknownFields()) {
      // A descriptor that reports isWireFormat has its unknown fields sized in message-set form.
      size += m.descriptor()->isWireFormat() ? unknown->serializedSizeAsMessageSet()
                                             : unknown->serializedSize();
    }
    return size + m.extensionsSerializedSize();
  }

  uint64_t field(const Message& m, const uint8_t* storage, const PBFieldPlan& f) {
    // Repeated fields have no has-bit to test: their size comes from the array alone.
    if (f.repeated) return repeated(m, f);
    // An unset singular field adds neither bytes nor an entry.
    if (!PBStoredHasBit(storage, f)) return 0;
    const uint64_t tag = f.tagSize;
    uint64_t value = 0;
    // VisitNumericType is true only for numeric types; it then reads the value straight from its
    // offset in the storage block and sizes it with that type's encoding.
    const bool numeric =
        pb_encoding::VisitNumericType(f.type, [&]<typename Encoding, typename T>() {
          value = Encoding::size(PBStoredScalar<T>(storage, f));
        });
    if (numeric) return tag + value;
    switch (f.type) {
      case KRVx_PBTypeData:
        // Bytes and strings are read through the ivar accessors rather than from the storage
        // block.
        return tag + KRVx_PBComputeDataSizeNoTag(KRVx_PBGetDataIvarWithField(&m, f.field));
      case KRVx_PBTypeString:
        return tag + KRVx_PBComputeStringSizeNoTag(KRVx_PBGetStringIvarWithField(&m, f.field));
      case KRVx_PBTypeMessage:
        return tag + KRVx_PBComputeLengthDelimitedSizeNoTag(
                         nested(*KRVx_PBGetMessageIvarWithField(&m, f.field)));
      case KRVx_PBTypeGroup:
        // A group has no length prefix but has an end tag as long as its start tag. For field 17,
        // whose tags take two bytes, that is 4 bytes around the group's contents.
        return 2 * tag + nested(*KRVx_PBGetMessageIvarWithField(&m, f.field));
      default:
        return 0;
    }
  }

 private:
  // Returns an index, not a pointer, because the nested sizing that follows may reallocate the
  // vector.
  size_t reserve() {
    if constexpr (kRecord) {
      entries_->push_back({});
      return entries_->size() - 1;
    } else {
      return 0;
    }
  }
  void fill([[maybe_unused]] size_t slot, [[maybe_unused]] uint64_t size,
            [[maybe_unused]] const void* object, [[maybe_unused]] const uint8_t* storage,
            [[maybe_unused]] const PBMessagePlan* plan) {
    if constexpr (kRecord) (*entries_)[slot] = {size, object, storage, plan};
  }

  // A sub-message's size, entered before its own entries.
  uint64_t nested(const Message& sub) {
    const size_t slot = reserve();
    const PBMessagePlan& plan = plans_.of(sub.descriptor());
    const uint64_t size = message(sub, plan);
    fill(slot, size, &sub, sub.messageStorage(), &plan);
    return size;
  }

  // Each repeated field gets exactly one entry, reserved even when the array is empty, so its
  // entry always has the same place in the order.
  uint64_t repeated(const Message& m, const PBFieldPlan& f) {
    // Read as the writer reads it: a missing array is created empty, its has-bit left clear.
    const std::shared_ptr<KRVx_PBMutableArray> held = KRVx_PBGetArrayIvarWithField(&m, f.field);
    const KRVx_PBArray& values = *held;
    const size_t slot = reserve();
    const uint64_t count = values.count();
    if (count == 0) {
      fill(slot, 0, nullptr, nullptr, nullptr);
      return 0;
    }
    const int32_t type = f.type;
    // Raises when the array's value type does not match the field's type.
    PBCheckArrayValueType(values, KRVx_PBArrayValueTypeForPBType(type));
    uint64_t payload = 0;
    switch (type) {
      case KRVx_PBTypeData:
        for (const PBObjectPtr& element : values.objects()) {
          payload +=
              KRVx_PBComputeDataSizeNoTag(PBBoxedElement<PBBoxedData>(element.get()).value());
        }
        break;
      case KRVx_PBTypeString:
        for (const PBObjectPtr& element : values.objects()) {
          payload +=
              KRVx_PBComputeStringSizeNoTag(PBBoxedElement<PBBoxedString>(element.get()).value());
        }
        break;
      case KRVx_PBTypeMessage:
      case KRVx_PBTypeGroup: {
        const std::type_info* known = nullptr;
        const std::span<const PBObjectPtr> elements = values.objects();
        for (size_t i = 0; i < elements.size(); ++i) {
          PBPrefetchElementsAfter(elements, i, known);
          const uint64_t size = nested(PBMessageElement(elements[i].get(), known));
          // For a message element, its own length prefix goes into the payload. For a group
          // element, only its contents do.
          payload += type == KRVx_PBTypeGroup ? size : KRVx_PBComputeLengthDelimitedSizeNoTag(size);
        }
        break;
      }
      default:
        payload = PBPackedPayloadSize(values, type);
        break;
    }
    // The entry holds the payload alone; tags and the packed length are added below.
    fill(slot, payload, &values, nullptr, nullptr);
    const uint64_t tag = f.tagSize;
    if (f.packable) {
      // A packed field has one tag and one length. For example, -1 in a packed int32 array has a
      // 10-byte payload, plus a 2-byte tag and a 1-byte length, 13 bytes in all.
      return payload + tag + KRVx_PBComputeRawVarint32Size(static_cast<uint32_t>(payload));
    }
    // An unpacked field pays one tag per element, and two per element for groups because of the
    // end tag.
    return payload + tag * count * (type == KRVx_PBTypeGroup ? 2 : 1);
  }

  std::vector<PBMessageSizeEntry>* entries_;
  PBMessagePlans& plans_;
};

}  // namespace

void PBPrefetchElementsAfter(std::span<const PBObjectPtr> elements, size_t i,
                             const std::type_info* known) {
  if (i + 2 < elements.size()) __builtin_prefetch(elements[i + 2].get());
  if (i + 1 < elements.size()) {
    const PBObject* next = elements[i + 1].get();
    // Its class was checked with an earlier element: the storage pointer can be read.
    if (next != nullptr && &typeid(*next) == known) {
      __builtin_prefetch(static_cast<const Message*>(next)->messageStorage());
    }
  }
}

uint64_t PBPackedPayloadSize(const KRVx_PBArray& values, int32_t type) {
  const uint64_t count = values.count();
  uint64_t size = 0;
  pb_encoding::VisitNumericType(type, [&]<typename Encoding, typename T>() {
    // With a fixed-width encoding every element takes kMax bytes, so the sum is a product.
    if constexpr (!Encoding::kVarint) {
      size = count * Encoding::kMax;
    } else {
      const auto* bytes = static_cast<const uint8_t*>(values.data());
      for (uint64_t i = 0; i < count; ++i) {
        T element;
        // Copied out with memcpy and a stride of sizeof(T), which does not rely on the buffer's
        // alignment.
        std::memcpy(&element, bytes + i * sizeof(T), sizeof(T));
        size += Encoding::size(element);
      }
    }
  });
  return size;
}

const KRVx_PBGeneratedMessage& PBMessageElement(const PBObject* element,
                                                const std::type_info*& known) {
  if (element != nullptr) {
    const std::type_info& type = typeid(*element);
    if (&type == known) return static_cast<const Message&>(*element);
    // The full cast runs once per new class; its success becomes the fast path for the elements
    // that follow.
    if (const auto* message = dynamic_cast<const Message*>(element)) {
      known = &type;
      return *message;
    }
  }
  PBRaise(kPBInvalidArgumentException,
          "unexpected element " + (element ? element->className() : std::string("nil")));
}

namespace {

// Kept between writes up to this many entries (2 MB); a larger buffer is let go.
constexpr size_t kMaxSpareEntries = size_t{1} << 16;

// Holds one spare buffer per thread, handed from one table to the next.
thread_local std::vector<PBMessageSizeEntry> spareEntries;

}  // namespace

// When a nested write's table already holds the buffer, spareEntries is empty here and this table
// starts with no capacity.
PBMessageSizeTable::PBMessageSizeTable() : entries_(std::move(spareEntries)) {
  // Puts the moved-from vector into a known empty state.
  spareEntries = {};
  // Drops the last write's entries but keeps their capacity.
  entries_.clear();
}

PBMessageSizeTable::~PBMessageSizeTable() {
  // The buffer is kept only if it is larger than any a nested table has returned meanwhile, and at
  // most 65536 entries.
  if (entries_.capacity() > spareEntries.capacity() && entries_.capacity() <= kMaxSpareEntries) {
    spareEntries = std::move(entries_);
  }
}

uint64_t PBMessageSizeTable::addMessage(const KRVx_PBGeneratedMessage& message) {
  return Sizer<true>(&entries_, PBMessagePlans::forThisThread()).message(message);
}

uint64_t PBMessageSizeTable::addField(const KRVx_PBGeneratedMessage& message,
                                      const KRVx_PBFieldDescriptor* field) {
  // Without a storage block the class has no fields, so there is nothing to size.
  if (message.messageStorage() == nullptr) return 0;
  PBMessagePlans& plans = PBMessagePlans::forThisThread();
  // Linear search of the plan; a field not in the plan adds 0 and no entries.
  for (const PBFieldPlan& f : plans.of(message.descriptor()).fields) {
    if (f.field == field)
      return Sizer<true>(&entries_, plans).field(message, message.messageStorage(), f);
  }
  return 0;
}

uint64_t PBMessageSerializedSize(const KRVx_PBGeneratedMessage& message) {
  // The entry vector is null because Sizer<false> never touches it.
  return Sizer<false>(nullptr, PBMessagePlans::forThisThread()).message(message);
}
