#pragma once

#include <memory>

#include "labels/indoor_level_state.h"
#include "labels/label_update_delegate.h"
#include "vector/mutable_state.h"

namespace krvcore {
namespace vector {

// Ghosts the labels of features that lie only on indoor levels not shown; with no level shown
// nothing is ghosted, and labels of features outside buildings are never touched.
class IndoorLabelUpdateDelegate : public LabelUpdateDelegate {
 public:
  explicit IndoorLabelUpdateDelegate(std::shared_ptr<const IndoorLevelState> indoor_state);

  // True once per change of the indoor state, and at the first call.
  bool ShouldUpdate() const override;
  void UpdateLabels(const std::set<base::reffed_ptr<GLLabel>>& labels) const override;
  void UpdateLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) const override;

 protected:
  ~IndoorLabelUpdateDelegate() override = default;

 private:
  template <class Range>
  void InternalUpdateLabels(const Range& labels) const;

  const std::shared_ptr<const IndoorLevelState> indoor_state_;
  mutable MutableStateTracker tracker_;
};

}  // namespace vector
}  // namespace krvcore
