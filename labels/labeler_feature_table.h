#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/rectangle_2d.h"

namespace krvcore {
namespace vector {

class LabelableFeature;

// Where the labeller holds each feature during a pass: its slot in the labels, its slot in the
// previous labels and the box it is indexed under in the collision index. One open-addressed
// table over the feature addresses answers all three with one probe. Records are only added
// during a pass and the whole table is emptied between passes, keeping its storage, so a pass
// over features seen before allocates nothing.
class LabelerFeatureTable {
 public:
  struct Record {
    const LabelableFeature* feature = nullptr;
    bool used = false;
    bool indexed = false;  // `box` is in the collision index
    long label = -1;       // slot in the labels; -1 when the feature has none
    long previous = -1;    // slot in the previous labels; -1 when the feature has none
    model::Rectangle2D box;
  };

  // Null when the feature has no record.
  Record* Find(const LabelableFeature* feature);
  const Record* Find(const LabelableFeature* feature) const;
  // The feature's record, made empty when it had none. Earlier references may move.
  Record& FindOrAdd(const LabelableFeature* feature);
  // Forgets every record and keeps the storage.
  void Clear();
  template <class Visit>
  void ForEach(Visit visit) {
    for (Record& record : slots_) {
      if (record.used) visit(record);
    }
  }
  size_t size() const { return size_; }

 private:
  size_t Home(const LabelableFeature* feature) const;
  size_t Probe(const LabelableFeature* feature) const;
  void Grow();

  std::vector<Record> slots_;  // a power of two long, at most half full
  size_t size_ = 0;
};

}  // namespace vector
}  // namespace krvcore
