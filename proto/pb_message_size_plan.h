#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "proto/pb_descriptor.h"

// A message class's fields as the writer walks them: what the field descriptors answer through
// their descriptions, laid out flat in field order so that the walk over a message reads one small
// array instead of following a pointer per field.
struct PBFieldPlan {
  const KRVx_PBFieldDescriptor* field;
  uint64_t offset;   // of the value in the storage block
  uint32_t hasWord;  // the has-bit's 32-bit word and mask in the storage block
  uint32_t hasMask;
  uint32_t tag;  // the tag a singular value, or an unpacked element, is written with
  uint32_t number;
  int32_t type;
  uint8_t tagSize;
  bool repeated;
  bool packable;
  // The byte count of the length this field's last sub-message or packed record took: a write
  // in one pass leaves that much room for the next one's, which is then seldom moved. Plans
  // belong to one thread, so the guess changes without a race.
  mutable uint8_t lengthGuess = 1;
};

struct PBMessagePlan {
  const KRVx_PBDescriptor* descriptor;
  std::vector<PBFieldPlan> fields;
};

// The plans of the classes one thread has written, made on first use. Descriptors are never
// freed, so a plan stays valid for the thread's life; each thread keeps its own and shares
// nothing.
class PBMessagePlans {
 public:
  static PBMessagePlans& forThisThread();

  const PBMessagePlan& of(const KRVx_PBDescriptor* descriptor) {
    size_t i = Hash(descriptor) & (slots_.size() - 1);
    while (true) {
      const Slot& slot = slots_[i];
      if (slot.descriptor == descriptor) return *slot.plan;
      if (slot.descriptor == nullptr) return add(descriptor);
      i = (i + 1) & (slots_.size() - 1);
    }
  }

 private:
  struct Slot {
    const KRVx_PBDescriptor* descriptor = nullptr;
    const PBMessagePlan* plan = nullptr;
  };

  PBMessagePlans() : slots_(64) {}
  static size_t Hash(const KRVx_PBDescriptor* descriptor) {
    return static_cast<size_t>(reinterpret_cast<uintptr_t>(descriptor) >> 4) * 0x9E3779B1u >> 7;
  }
  const PBMessagePlan& add(const KRVx_PBDescriptor* descriptor);

  std::vector<Slot> slots_;  // open addressing, at most half full
  std::vector<std::unique_ptr<PBMessagePlan>> plans_;
};
