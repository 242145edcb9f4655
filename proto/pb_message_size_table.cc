#include "proto/pb_message_size_table.h"

#include <span>
#include <string>

#include "proto/coded_output_sizes.h"
#include "proto/coded_output_stream.h"
#include "proto/pb_array.h"
#include "proto/pb_exceptions.h"
#include "proto/pb_generated_message.h"
#include "proto/pb_message_ivars.h"
#include "proto/unknown_field_set.h"

namespace {

using Message = KRVx_PBGeneratedMessage;
using Field = KRVx_PBFieldDescriptor;

// The sum of the element sizes of a packed-capable array whose elements are T, each sized by
// sizeOne.
template <typename T, typename SizeOne>
uint64_t ScalarPayload(const KRVx_PBArray& values, SizeOne sizeOne) {
  const auto* bytes = static_cast<const uint8_t*>(values.data());
  const uint64_t count = values.count();
  uint64_t size = 0;
  for (uint64_t i = 0; i < count; ++i) {
    T element;
    std::memcpy(&element, bytes + i * sizeof(T), sizeof(T));
    size += sizeOne(element);
  }
  return size;
}

// Fetches the storage block of a message element ahead of its turn (the element itself having
// been fetched ahead before).
inline void PrefetchStorage(const PBObject* element, const std::type_info* known) {
  if (element != nullptr && &typeid(*element) == known) {
    __builtin_prefetch(static_cast<const Message*>(element)->messageStorage());
  }
}

template <typename T>
const T& Boxed(const PBObject* element) {
  if (element == nullptr || typeid(*element) != typeid(T)) {
    PBRaise(kPBInvalidArgumentException,
            "unexpected element " + (element ? element->className() : std::string("nil")));
  }
  return static_cast<const T&>(*element);
}

// One walk for both uses: with kRecord the entries go into the table, without it only the total
// is kept (serializedSize allocates nothing).
template <bool kRecord>
class Sizer {
 public:
  explicit Sizer(std::vector<PBMessageSizeEntry>* entries) : entries_(entries) {}

  uint64_t message(const Message& m) {
    const uint8_t* storage = m.messageStorage();
    uint64_t size = 0;
    for (const Field* f : m.descriptor()->fields()) size += field(m, storage, f);
    if (const KRVx_PBUnknownFieldSet* unknown = m.unknownFields()) {
      size += m.descriptor()->isWireFormat() ? unknown->serializedSizeAsMessageSet()
                                             : unknown->serializedSize();
    }
    return size + m.extensionsSerializedSize();
  }

  uint64_t field(const Message& m, const uint8_t* storage, const Field* f) {
    if (f->isRepeated()) return repeated(m, f);
    if (!PBStoredHasBit(storage, f->hasIndex())) return 0;
    const uint64_t tag = KRVx_PBComputeTagSize(static_cast<int32_t>(f->number()));
    switch (f->type()) {
      case KRVx_PBTypeBool:
        return tag + 1;
      case KRVx_PBTypeFixed32:
      case KRVx_PBTypeSFixed32:
      case KRVx_PBTypeFloat:
        return tag + 4;
      case KRVx_PBTypeFixed64:
      case KRVx_PBTypeSFixed64:
      case KRVx_PBTypeDouble:
        return tag + 8;
      case KRVx_PBTypeInt32:
        return tag + KRVx_PBComputeInt32SizeNoTag(PBStoredScalar<int32_t>(storage, f));
      case KRVx_PBTypeEnum:
        return tag + KRVx_PBComputeEnumSizeNoTag(PBStoredScalar<int32_t>(storage, f));
      case KRVx_PBTypeSInt32:
        return tag + KRVx_PBComputeSInt32SizeNoTag(PBStoredScalar<int32_t>(storage, f));
      case KRVx_PBTypeUInt32:
        return tag + KRVx_PBComputeUInt32SizeNoTag(PBStoredScalar<uint32_t>(storage, f));
      case KRVx_PBTypeInt64:
        return tag + KRVx_PBComputeInt64SizeNoTag(PBStoredScalar<int64_t>(storage, f));
      case KRVx_PBTypeSInt64:
        return tag + KRVx_PBComputeSInt64SizeNoTag(PBStoredScalar<int64_t>(storage, f));
      case KRVx_PBTypeUInt64:
        return tag + KRVx_PBComputeUInt64SizeNoTag(PBStoredScalar<uint64_t>(storage, f));
      case KRVx_PBTypeData:
        return tag + KRVx_PBComputeDataSizeNoTag(KRVx_PBGetDataIvarWithField(&m, f));
      case KRVx_PBTypeString:
        return tag + KRVx_PBComputeStringSizeNoTag(KRVx_PBGetStringIvarWithField(&m, f));
      case KRVx_PBTypeMessage:
        return tag + KRVx_PBComputeLengthDelimitedSizeNoTag(
                         nested(*KRVx_PBGetMessageIvarWithField(&m, f)));
      case KRVx_PBTypeGroup:
        return 2 * tag + nested(*KRVx_PBGetMessageIvarWithField(&m, f));
      default:
        return 0;
    }
  }

 private:
  size_t reserve() {
    if constexpr (kRecord) {
      entries_->push_back({0, nullptr, nullptr});
      return entries_->size() - 1;
    } else {
      return 0;
    }
  }
  void fill([[maybe_unused]] size_t slot, [[maybe_unused]] uint64_t size,
            [[maybe_unused]] const void* object, [[maybe_unused]] const uint8_t* storage) {
    if constexpr (kRecord) (*entries_)[slot] = {size, object, storage};
  }

  // A sub-message's size, entered before its own entries.
  uint64_t nested(const Message& sub) {
    const size_t slot = reserve();
    const uint64_t size = message(sub);
    fill(slot, size, &sub, sub.messageStorage());
    return size;
  }

  uint64_t repeated(const Message& m, const Field* f) {
    // Read as the writer reads it: a missing array is created empty, its has-bit left clear.
    const std::shared_ptr<KRVx_PBMutableArray> held = KRVx_PBGetArrayIvarWithField(&m, f);
    const KRVx_PBArray& values = *held;
    const size_t slot = reserve();
    const uint64_t count = values.count();
    if (count == 0) {
      fill(slot, 0, nullptr, nullptr);
      return 0;
    }
    const int32_t type = f->type();
    PBCheckArrayValueType(values, KRVx_PBArrayValueTypeForPBType(type));
    uint64_t payload = 0;
    switch (type) {
      case KRVx_PBTypeBool:
        payload = count;
        break;
      case KRVx_PBTypeFixed32:
      case KRVx_PBTypeSFixed32:
      case KRVx_PBTypeFloat:
        payload = 4 * count;
        break;
      case KRVx_PBTypeFixed64:
      case KRVx_PBTypeSFixed64:
      case KRVx_PBTypeDouble:
        payload = 8 * count;
        break;
      case KRVx_PBTypeInt32:
        payload = ScalarPayload<int32_t>(values,
                                         [](int32_t v) { return KRVx_PBComputeInt32SizeNoTag(v); });
        break;
      case KRVx_PBTypeEnum:
        payload = ScalarPayload<int32_t>(values,
                                         [](int32_t v) { return KRVx_PBComputeEnumSizeNoTag(v); });
        break;
      case KRVx_PBTypeSInt32:
        payload = ScalarPayload<int32_t>(
            values, [](int32_t v) { return KRVx_PBComputeSInt32SizeNoTag(v); });
        break;
      case KRVx_PBTypeUInt32:
        payload = ScalarPayload<uint32_t>(
            values, [](uint32_t v) { return KRVx_PBComputeUInt32SizeNoTag(v); });
        break;
      case KRVx_PBTypeInt64:
        payload = ScalarPayload<int64_t>(values,
                                         [](int64_t v) { return KRVx_PBComputeInt64SizeNoTag(v); });
        break;
      case KRVx_PBTypeSInt64:
        payload = ScalarPayload<int64_t>(
            values, [](int64_t v) { return KRVx_PBComputeSInt64SizeNoTag(v); });
        break;
      case KRVx_PBTypeUInt64:
        payload = ScalarPayload<uint64_t>(
            values, [](uint64_t v) { return KRVx_PBComputeUInt64SizeNoTag(v); });
        break;
      case KRVx_PBTypeData:
        for (const PBObjectPtr& element : values.objects()) {
          payload += KRVx_PBComputeDataSizeNoTag(Boxed<PBBoxedData>(element.get()).value());
        }
        break;
      case KRVx_PBTypeString:
        for (const PBObjectPtr& element : values.objects()) {
          payload += KRVx_PBComputeStringSizeNoTag(Boxed<PBBoxedString>(element.get()).value());
        }
        break;
      case KRVx_PBTypeMessage:
      case KRVx_PBTypeGroup: {
        const std::type_info* known = nullptr;
        const std::span<const PBObjectPtr> elements = values.objects();
        for (size_t i = 0; i < elements.size(); ++i) {
          // The elements lie scattered in memory: ask for the next ones ahead of their turn.
          if (i + 2 < elements.size()) __builtin_prefetch(elements[i + 2].get());
          if (i + 1 < elements.size()) PrefetchStorage(elements[i + 1].get(), known);
          const uint64_t size = nested(PBMessageElement(elements[i].get(), known));
          payload += type == KRVx_PBTypeGroup ? size : KRVx_PBComputeLengthDelimitedSizeNoTag(size);
        }
        break;
      }
      default:
        break;
    }
    fill(slot, payload, &values, nullptr);
    const uint64_t tag = KRVx_PBComputeTagSize(static_cast<int32_t>(f->number()));
    if (f->isPackable()) {
      return payload + tag + KRVx_PBComputeRawVarint32Size(static_cast<uint32_t>(payload));
    }
    return payload + tag * count * (type == KRVx_PBTypeGroup ? 2 : 1);
  }

  std::vector<PBMessageSizeEntry>* entries_;
};

}  // namespace

const KRVx_PBGeneratedMessage& PBMessageElement(const PBObject* element,
                                                const std::type_info*& known) {
  if (element != nullptr) {
    const std::type_info& type = typeid(*element);
    if (&type == known) return static_cast<const Message&>(*element);
    if (const auto* message = dynamic_cast<const Message*>(element)) {
      known = &type;
      return *message;
    }
  }
  PBRaise(kPBInvalidArgumentException,
          "unexpected element " + (element ? element->className() : std::string("nil")));
}

namespace {

// Kept between writes up to this many entries (16 MB); a larger buffer is let go.
constexpr size_t kMaxSpareEntries = size_t{1} << 20;

thread_local std::vector<PBMessageSizeEntry> spareEntries;

}  // namespace

PBMessageSizeTable::PBMessageSizeTable() : entries_(std::move(spareEntries)) {
  spareEntries = {};
  entries_.clear();
}

PBMessageSizeTable::~PBMessageSizeTable() {
  if (entries_.capacity() > spareEntries.capacity() && entries_.capacity() <= kMaxSpareEntries) {
    spareEntries = std::move(entries_);
  }
}

uint64_t PBMessageSizeTable::addMessage(const KRVx_PBGeneratedMessage& message) {
  return Sizer<true>(&entries_).message(message);
}

uint64_t PBMessageSizeTable::addField(const KRVx_PBGeneratedMessage& message,
                                      const KRVx_PBFieldDescriptor* field) {
  return Sizer<true>(&entries_).field(message, message.messageStorage(), field);
}

uint64_t PBMessageSerializedSize(const KRVx_PBGeneratedMessage& message) {
  return Sizer<false>(nullptr).message(message);
}
