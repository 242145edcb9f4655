#pragma once

#include <cstdint>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/gl_label.h"

namespace krvcore {
namespace vector {

// One change the labelling worker publishes for the rendering thread: labels to add or to put in
// place of their older instances, or identifiers of labels to remove or to fade out.
struct LabelUpdateOp {
  enum Type : int32_t { kAdd = 0, kRemove = 1, kFadeOut = 2, kUpdate = 3 };

  static LabelUpdateOp CreateAddOp(const std::vector<base::reffed_ptr<GLLabel>>& labels) {
    return LabelUpdateOp{kAdd, labels, {}};
  }
  static LabelUpdateOp CreateUpdateOp(const std::vector<base::reffed_ptr<GLLabel>>& labels) {
    return LabelUpdateOp{kUpdate, labels, {}};
  }
  static LabelUpdateOp CreateRemoveOp(const std::vector<uintptr_t>& identifiers) {
    return LabelUpdateOp{kRemove, {}, identifiers};
  }
  static LabelUpdateOp CreateFadeOutOp(const std::vector<uintptr_t>& identifiers) {
    return LabelUpdateOp{kFadeOut, {}, identifiers};
  }

  Type type = kAdd;
  std::vector<base::reffed_ptr<GLLabel>> labels;
  std::vector<uintptr_t> identifiers;
};

}  // namespace vector
}  // namespace krvcore
