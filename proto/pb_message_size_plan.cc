/*
 * Builds per-descriptor write plans. Each field's offset, has-bit word and mask, wire tag and tag
 * size are worked out once, for the size and write loops to reuse. Plans live in a thread-local
 * registry that owns each plan and finds it by descriptor pointer through an open-addressed table
 * with linear probing.
 */
#include "proto/pb_message_size_plan.h"

#include "proto/coded_output_sizes.h"
#include "proto/wire_format.h"

namespace {

// Picks the wire type encoded into a field's tag. Groups use start-group, and every type not
// listed goes out as a varint.
int32_t WireType(int32_t type) {
  switch (type) {
    case KRVx_PBTypeFixed32:
    case KRVx_PBTypeSFixed32:
    case KRVx_PBTypeFloat:
      return KRVx_PBWireFormatFixed32;
    case KRVx_PBTypeFixed64:
    case KRVx_PBTypeSFixed64:
    case KRVx_PBTypeDouble:
      return KRVx_PBWireFormatFixed64;
    case KRVx_PBTypeData:
    case KRVx_PBTypeString:
    case KRVx_PBTypeMessage:
      return KRVx_PBWireFormatLengthDelimited;
    case KRVx_PBTypeGroup:
      return KRVx_PBWireFormatStartGroup;
    default:
      return KRVx_PBWireFormatVarint;
  }
}

}  // namespace

PBMessagePlans& PBMessagePlans::forThisThread() {
  // Each thread builds and owns its own plans, so none of this code takes a lock.
  thread_local PBMessagePlans plans;
  return plans;
}

const PBMessagePlan& PBMessagePlans::add(const KRVx_PBDescriptor* descriptor) {
  auto plan = std::make_unique<PBMessagePlan>();
  plan->descriptor = descriptor;
  for (const KRVx_PBFieldDescriptor* f : descriptor->fields()) {
    const uint32_t number = f->number();
    // hasWord and hasMask split hasIndex exactly as KRVx_PBSetHasIvar does. For example, index 37
    // gives word 1 and mask 1 << 5 = 32. A string field numbered 3 gets tag (3 << 3) | 2 = 26.
    plan->fields.push_back(PBFieldPlan{
        .field = f,
        .offset = f->offset(),
        .hasWord = f->hasIndex() / 32,
        .hasMask = 1u << (f->hasIndex() % 32),
        .tag = KRVx_PBWireFormatMakeTag(number, static_cast<uint32_t>(WireType(f->type()))),
        .number = number,
        .type = f->type(),
        .tagSize = static_cast<uint8_t>(KRVx_PBComputeTagSize(static_cast<int32_t>(number))),
        .repeated = f->isRepeated(),
        .packable = f->isPackable(),
    });
  }
  plans_.push_back(std::move(plan));
  // Keeps the table at most half full. The masking in the probes needs a power-of-two size, and
  // doubling keeps one.
  if (2 * plans_.size() > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    for (const auto& p : plans_) {
      // After growth, every plan is reinserted, because its slot depends on the new mask.
      size_t i = Hash(p->descriptor) & (slots_.size() - 1);
      while (slots_[i].descriptor != nullptr) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = {p->descriptor, p.get()};
    }
  } else {
    size_t i = Hash(descriptor) & (slots_.size() - 1);
    while (slots_[i].descriptor != nullptr) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {descriptor, plans_.back().get()};
  }
  // Plans are owned through unique_ptr, so this reference stays valid when the table is rebuilt or
  // the vector grows.
  return *plans_.back();
}
