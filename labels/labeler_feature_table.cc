/*
 * Implements the feature table with linear probing over a power-of-two slot vector. Home mixes an
 * address into a start slot, and Probe walks forward to the feature or to the first free slot.
 * FindOrAdd grows before inserting, so at most half the slots are full and Probe always meets a
 * free one.
 */
#include "labels/labeler_feature_table.h"

#include <utility>

namespace krvcore {
namespace vector {

size_t LabelerFeatureTable::Home(const LabelableFeature* feature) const {
  // Addresses are aligned: mix the high bits down before masking.
  const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(feature));
  // The product's bits from 32 up are masked to the table size; the mask needs the size to be a
  // power of two.
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

// The slot holding the feature, or the free slot where it would go.
size_t LabelerFeatureTable::Probe(const LabelableFeature* feature) const {
  size_t slot = Home(feature);
  while (slots_[slot].used && slots_[slot].feature != feature) {
    slot = (slot + 1) & (slots_.size() - 1);
  }
  return slot;
}

LabelerFeatureTable::Record* LabelerFeatureTable::Find(const LabelableFeature* feature) {
  return const_cast<Record*>(std::as_const(*this).Find(feature));
}

const LabelerFeatureTable::Record* LabelerFeatureTable::Find(
    const LabelableFeature* feature) const {
  // Also guards the empty vector before the first growth, where size() - 1 would wrap.
  if (size_ == 0) return nullptr;
  const Record& record = slots_[Probe(feature)];
  return record.used ? &record : nullptr;
}

LabelerFeatureTable::Record& LabelerFeatureTable::FindOrAdd(const LabelableFeature* feature) {
  // From empty the table grows to 64 slots; at 64 slots the 33rd record (2 * 33 > 64) doubles it
  // to 128.
  if (2 * (size_ + 1) > slots_.size()) Grow();
  Record& record = slots_[Probe(feature)];
  if (!record.used) {
    // Clear leaves stale fields, so a reused slot is reset first.
    record = Record();
    record.feature = feature;
    record.used = true;
    ++size_;
  }
  return record;
}

void LabelerFeatureTable::Clear() {
  if (size_ == 0) return;
  for (Record& record : slots_) record.used = false;
  size_ = 0;
}

void LabelerFeatureTable::Grow() {
  std::vector<Record> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : 2 * old.size(), Record());
  for (Record& record : old) {
    if (record.used) slots_[Probe(record.feature)] = std::move(record);
  }
}

}  // namespace vector
}  // namespace krvcore
