// Writing messages in field-number order, and their exact sizes.

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "proto/coded_output_sizes.h"
#include "proto/coded_output_stream.h"
#include "proto/pb_array.h"
#include "proto/pb_exceptions.h"
#include "proto/pb_extension_field.h"
#include "proto/pb_generated_message.h"
#include "proto/pb_message_ivars.h"
#include "proto/pb_message_size_encodings.h"
#include "proto/pb_message_size_table.h"
#include "proto/unknown_field_set.h"

namespace {

using Message = KRVx_PBGeneratedMessage;
using pb_encoding::Varint32;
using pb_encoding::VisitNumericType;

// Puts one piece of at most kMax bytes: straight into the buffer when it has room, else through
// a small staging copy that the stream hands on (or refuses) as it does any raw bytes.
template <size_t kMax, typename Put>
inline void Emit(PBOutputBufferState& state, Put put) {
  if (PBHasRoom(state, kMax)) {
    state.position = static_cast<uint64_t>(put(state.bytes + state.position) - state.bytes);
    return;
  }
  uint8_t staged[kMax];
  const uint8_t* end = put(staged);
  PBWriteRawBytes(state, staged, static_cast<uint64_t>(end - staged));
}

inline uint32_t Tag(const PBFieldPlan& f, int32_t wireType) {
  return KRVx_PBWireFormatMakeTag(f.number, static_cast<uint32_t>(wireType));
}

template <typename Encoding, typename T>
void WriteSingularValue(PBOutputBufferState& state, uint32_t tag, T value) {
  Emit<Varint32::kMax + Encoding::kMax>(
      state, [&](uint8_t* p) { return Encoding::put(PBPutVarint64(p, tag), value); });
}

// The elements of a numeric array, each after its own tag when `tag` is not 0: in runs that fit
// in the buffer without a check per byte, and one by one where the buffer runs out.
template <typename Encoding, typename T>
void WriteValues(PBOutputBufferState& state, const KRVx_PBArray& values, uint32_t tag) {
  constexpr size_t kMax = Varint32::kMax + Encoding::kMax;
  const auto* source = static_cast<const uint8_t*>(values.data());
  const uint64_t count = values.count();
  auto put = [&](uint8_t* p, uint64_t i) {
    T element;
    std::memcpy(&element, source + i * sizeof(T), sizeof(T));
    if (tag != 0) p = PBPutVarint64(p, tag);
    return Encoding::put(p, element);
  };
  uint64_t i = 0;
  while (i < count) {
    const uint64_t fitting = std::min(count - i, (state.size - state.position) / kMax);
    if (fitting == 0) {
      Emit<kMax>(state, [&](uint8_t* p) { return put(p, i); });
      ++i;
      continue;
    }
    uint8_t* p = state.bytes + state.position;
    for (const uint64_t end = i + fitting; i < end; ++i) p = put(p, i);
    state.position = static_cast<uint64_t>(p - state.bytes);
  }
}

// Writes messages in one of two ways. With a size table, every length comes from the table's
// pass over the same messages. Into a growing destination (kBackpatch), no sizes are needed
// beforehand: a sub-message (or a packed varint record) is written after room for its length,
// as many bytes as the field's last length took, and the length is filled in once it is known,
// the bytes after it moving only when the guess was wrong. One pass then does the whole write.
template <bool kBackpatch>
class Writer {
 public:
  Writer(KRVx_PBCodedOutputStream& output, PBMessageSizeTable* sizes)
      : output_(output),
        state_(output.mutableState()),
        sizes_(sizes),
        plans_(PBMessagePlans::forThisThread()) {}

  void message(const Message& m) { message(m, m.messageStorage(), plans_.of(m.descriptor())); }

  void message(const Message& m, const uint8_t* storage, const PBMessagePlan& plan) {
    const KRVx_PBDescriptor* descriptor = plan.descriptor;
    std::span<const KRVx_PBExtensionRange> ranges = descriptor->extensionRanges();
    size_t nextRange = 0;
    for (const PBFieldPlan& f : plan.fields) {
      while (nextRange < ranges.size() && ranges[nextRange].start() <= f.number) {
        m.writeExtensionsToCodedOutputStream(output_, ranges[nextRange++]);
      }
      field(m, storage, f);
    }
    for (; nextRange < ranges.size(); ++nextRange) {
      m.writeExtensionsToCodedOutputStream(output_, ranges[nextRange]);
    }
    if (const KRVx_PBUnknownFieldSet* unknown = m.unknownFields()) {
      if (descriptor->isWireFormat()) {
        unknown->writeAsMessageSetTo(output_);
      } else {
        unknown->writeToCodedOutputStream(output_);
      }
    }
  }

  void field(const Message& m, const uint8_t* storage, const PBFieldPlan& f) {
    if (storage == nullptr) return;  // a class without fields, as sized
    if (f.repeated) {
      repeated(m, f);
    } else if (PBStoredHasBit(storage, f)) {
      singular(m, storage, f);
    }
  }

 private:
  void singular(const Message& m, const uint8_t* storage, const PBFieldPlan& f) {
    const bool numeric = VisitNumericType(f.type, [&]<typename Encoding, typename T>() {
      WriteSingularValue<Encoding>(state_, f.tag, PBStoredScalar<T>(storage, f));
    });
    if (numeric) return;
    switch (f.type) {
      case KRVx_PBTypeData:
        data(f.tag, KRVx_PBGetDataIvarWithField(&m, f.field));
        break;
      case KRVx_PBTypeString:
        PBWriteRawVarint32(state_, f.tag);
        output_.writeStringNoTag(KRVx_PBGetStringIvarWithField(&m, f.field));
        break;
      case KRVx_PBTypeMessage:
        if constexpr (kBackpatch) {
          delimited(f, *KRVx_PBGetMessageIvarWithField(&m, f.field));
        } else {
          nestedMessage(f.tag);
        }
        break;
      case KRVx_PBTypeGroup:
        if constexpr (kBackpatch) {
          group(f, *KRVx_PBGetMessageIvarWithField(&m, f.field));
        } else {
          nestedGroup(f);
        }
        break;
      default:
        break;
    }
  }

  void data(uint32_t tag, const platform::Data& value) {
    WriteSingularValue<Varint32>(state_, tag, static_cast<uint32_t>(value.size()));
    PBWriteRawBytes(state_, value.bytes(), value.size());
  }

  void nestedMessage(uint32_t tag) {
    const PBMessageSizeEntry& entry = sizes_->next();
    WriteSingularValue<Varint32>(state_, tag, static_cast<uint32_t>(entry.size));
    message(*static_cast<const Message*>(entry.object), entry.storage, *entry.plan);
  }

  void nestedGroup(const PBFieldPlan& f) {
    const PBMessageSizeEntry& entry = sizes_->next();
    PBWriteRawVarint32(state_, Tag(f, KRVx_PBWireFormatStartGroup));
    message(*static_cast<const Message*>(entry.object), entry.storage, *entry.plan);
    PBWriteRawVarint32(state_, Tag(f, KRVx_PBWireFormatEndGroup));
  }

  void group(const PBFieldPlan& f, const Message& sub) {
    PBWriteRawVarint32(state_, Tag(f, KRVx_PBWireFormatStartGroup));
    message(sub);
    PBWriteRawVarint32(state_, Tag(f, KRVx_PBWireFormatEndGroup));
  }

  // A sub-message into the growing destination, its length filled in afterwards.
  void delimited(const PBFieldPlan& f, const Message& sub) {
    PBWriteRawVarint32(state_, f.tag);
    const uint8_t reserved = f.lengthGuess;  // the sub-message may change the guess
    const uint64_t start = reserveLength(reserved);
    message(sub);
    fillLength(f, start, reserved);
  }

  // Room for the length (the field's guess); answers where the payload starts.
  uint64_t reserveLength(uint8_t reserved) {
    PBGrowBuffer(state_, reserved);
    state_.position += reserved;
    return state_.position;
  }

  // Puts the length of what was written since start into the room reserved before it, moving the
  // payload when the length takes another number of bytes, and keeps that number as the guess.
  void fillLength(const PBFieldPlan& f, uint64_t start, uint8_t reserved) {
    const uint64_t length = state_.position - start;
    const auto wireLength = static_cast<uint32_t>(length);
    const auto lengthSize = static_cast<uint8_t>(KRVx_PBComputeRawVarint32Size(wireLength));
    if (lengthSize > reserved) PBGrowBuffer(state_, lengthSize - reserved);
    if (lengthSize != reserved) {
      std::memmove(state_.bytes + start - reserved + lengthSize, state_.bytes + start, length);
      state_.position = start - reserved + lengthSize + length;
      f.lengthGuess = lengthSize;
    }
    PBPutVarint64(state_.bytes + start - reserved, wireLength);
  }

  // Packable fields go out as one length-delimited record (the table holds its payload size),
  // the others as one tagged value per element.
  template <typename Encoding, typename T>
  void values(const PBFieldPlan& f, const KRVx_PBArray& array, uint64_t payload) {
    if (f.packable) {
      const uint32_t tag = Tag(f, KRVx_PBWireFormatLengthDelimited);
      if constexpr (kBackpatch) {
        // Varints are sized by writing them; fixed widths by their count.
        if constexpr (Encoding::kVarint) {
          PBWriteRawVarint32(state_, tag);
          const uint8_t reserved = f.lengthGuess;
          const uint64_t start = reserveLength(reserved);
          WriteValues<Encoding, T>(state_, array, 0);
          fillLength(f, start, reserved);
          return;
        }
        payload = array.count() * Encoding::kMax;
      }
      WriteSingularValue<Varint32>(state_, tag, static_cast<uint32_t>(payload));
      WriteValues<Encoding, T>(state_, array, 0);
    } else {
      WriteValues<Encoding, T>(state_, array, f.tag);
    }
  }

  void repeated(const Message& m, const PBFieldPlan& f) {
    if constexpr (kBackpatch) {
      // Read as the table's pass reads it: a missing array is created empty.
      const std::shared_ptr<KRVx_PBMutableArray> held = KRVx_PBGetArrayIvarWithField(&m, f.field);
      if (held->count() == 0) return;
      PBCheckArrayValueType(*held, KRVx_PBArrayValueTypeForPBType(f.type));
      elements(f, *held, 0);
    } else {
      const PBMessageSizeEntry& entry = sizes_->next();
      if (entry.object == nullptr) return;  // empty
      elements(f, *static_cast<const KRVx_PBArray*>(entry.object), entry.size);
    }
  }

  void elements(const PBFieldPlan& f, const KRVx_PBArray& array, uint64_t payload) {
    const bool numeric = VisitNumericType(
        f.type, [&]<typename Encoding, typename T>() { values<Encoding, T>(f, array, payload); });
    if (numeric) return;
    switch (f.type) {
      case KRVx_PBTypeData:
        for (const PBObjectPtr& element : array.objects()) {
          data(f.tag, PBBoxedElement<PBBoxedData>(element.get()).value());
        }
        break;
      case KRVx_PBTypeString:
        for (const PBObjectPtr& element : array.objects()) {
          const std::string& value = PBBoxedElement<PBBoxedString>(element.get()).value();
          PBWriteRawVarint32(state_, f.tag);
          output_.writeStringNoTag(value);
        }
        break;
      case KRVx_PBTypeMessage:
      case KRVx_PBTypeGroup:
        messages(f, array);
        break;
      default:
        break;
    }
  }

  void messages(const PBFieldPlan& f, const KRVx_PBArray& array) {
    const bool isGroup = f.type == KRVx_PBTypeGroup;
    if constexpr (kBackpatch) {
      const std::type_info* known = nullptr;
      const std::span<const PBObjectPtr> elements = array.objects();
      for (size_t i = 0; i < elements.size(); ++i) {
        PBPrefetchElementsAfter(elements, i, known);
        const Message& sub = PBMessageElement(elements[i].get(), known);
        if (isGroup) {
          group(f, sub);
        } else {
          delimited(f, sub);
        }
      }
    } else {
      for (uint64_t i = 0, count = array.count(); i < count; ++i) {
        if (isGroup) {
          nestedGroup(f);
        } else {
          nestedMessage(f.tag);
        }
      }
    }
  }

  KRVx_PBCodedOutputStream& output_;
  PBOutputBufferState& state_;
  PBMessageSizeTable* sizes_;
  PBMessagePlans& plans_;
};

// The growing destination of data() and delimitedData(), kept by each thread between writes so
// that its pages stay mapped; one held by an outer write is not shared with a nested one.
class ScratchBuffer {
 public:
  ScratchBuffer() : bytes_(std::move(spare)) { spare = {}; }
  ~ScratchBuffer() {
    if (bytes_.size() <= kMaxSpareBytes && bytes_.size() > spare.size()) spare = std::move(bytes_);
  }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  static constexpr size_t kMaxSpareBytes = size_t{4} << 20;  // a larger one is let go
  static thread_local std::vector<uint8_t> spare;

  std::vector<uint8_t> bytes_;
};

thread_local std::vector<uint8_t> ScratchBuffer::spare;

// The message written in one pass into the scratch buffer, then copied out behind `prefix`
// bytes of room at the front of a buffer of exactly the final length.
platform::MutableData WriteInOnePass(const Message& message, uint64_t* size,
                                     uint64_t (*prefixSize)(uint64_t)) {
  ScratchBuffer scratch;
  uint64_t length = 0;
  {
    KRVx_PBCodedOutputStream output(scratch.bytes());
    Writer<true>(output, nullptr).message(message);
    length = output.state().position;
  }
  const uint64_t prefix = prefixSize(length);
  platform::MutableData bytes;
  bytes.reserve(prefix + length);
  bytes.resize(prefix);
  bytes.append(scratch.bytes().data(), length);
  *size = length;
  return bytes;
}

}  // namespace

void KRVx_PBGeneratedMessage::writeField(const KRVx_PBFieldDescriptor* field,
                                         KRVx_PBCodedOutputStream& output) const {
  PBMessageSizeTable sizes;
  sizes.addField(*this, field);
  for (const PBFieldPlan& f : PBMessagePlans::forThisThread().of(descriptor_).fields) {
    if (f.field == field) Writer<false>(output, &sizes).field(*this, messageStorage(), f);
  }
}

void KRVx_PBGeneratedMessage::writeToCodedOutputStream(KRVx_PBCodedOutputStream& output) const {
  PBMessageSizeTable sizes;
  sizes.addMessage(*this);
  Writer<false>(output, &sizes).message(*this);
}

uint64_t KRVx_PBGeneratedMessage::serializedSize() const { return PBMessageSerializedSize(*this); }

platform::Data KRVx_PBGeneratedMessage::data() const {
  uint64_t size = 0;
  return WriteInOnePass(*this, &size, [](uint64_t) -> uint64_t { return 0; }).take();
}

platform::Data KRVx_PBGeneratedMessage::delimitedData() const {
  uint64_t size = 0;
  platform::MutableData bytes = WriteInOnePass(*this, &size, [](uint64_t length) {
    return KRVx_PBComputeRawVarint32Size(static_cast<uint32_t>(length));
  });
  PBPutVarint64(bytes.mutableBytes(), static_cast<uint32_t>(size));
  return bytes.take();
}

void KRVx_PBGeneratedMessage::writeDelimitedToCodedOutputStream(
    KRVx_PBCodedOutputStream& output) const {
  PBMessageSizeTable sizes;
  output.writeRawVarintSizeTAs32(sizes.addMessage(*this));
  Writer<false>(output, &sizes).message(*this);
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
