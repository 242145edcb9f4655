/*
 * Ghosts labels by comparing each feature's indoor ids with the levels currently shown. Both
 * UpdateLabels overloads go through one template, so sets and vectors of labels get the same
 * treatment. ShouldUpdate asks a tracker built on the indoor state's mutation token whether that
 * state has moved since the last check.
 */
#include "labels/indoor_label_update_delegate.h"

#include <algorithm>

namespace krvcore {
namespace vector {

IndoorLabelUpdateDelegate::IndoorLabelUpdateDelegate(
    std::shared_ptr<const IndoorLevelState> indoor_state)
    : indoor_state_(std::move(indoor_state)), tracker_(indoor_state_->mutationState()) {}

bool IndoorLabelUpdateDelegate::ShouldUpdate() const { return tracker_.CheckAndUpdate(); }

void IndoorLabelUpdateDelegate::UpdateLabels(
    const std::set<base::reffed_ptr<GLLabel>>& labels) const {
  InternalUpdateLabels(labels);
}

void IndoorLabelUpdateDelegate::UpdateLabels(
    const std::vector<base::reffed_ptr<GLLabel>>& labels) const {
  InternalUpdateLabels(labels);
}

template <class Range>
void IndoorLabelUpdateDelegate::InternalUpdateLabels(const Range& labels) const {
  const std::vector<model::IndoorID> levels = indoor_state_->visibleLevelIDs();
  // Copied into a set so each feature id is a logarithmic lookup.
  const std::set<model::IndoorID> visible(levels.begin(), levels.end());
  for (const auto& label : labels) {
    if (!label) continue;
    // With no level shown, every non-null label is unghosted, even one whose feature has no indoor
    // ids.
    if (visible.empty()) {
      label->set_ghosted(false);
      continue;
    }
    const auto& feature = label->feature();
    // Labels of features outside buildings keep whatever ghosting they already had.
    if (!feature || feature->indoor_ids().empty()) continue;
    const auto& ids = feature->indoor_ids();
    const bool shown = std::any_of(ids.begin(), ids.end(),
                                   [&](const model::IndoorID& id) { return visible.count(id); });
    // A feature on levels {A, B} with B shown stays unghosted; with only C shown it is ghosted.
    label->set_ghosted(!shown);
  }
}

}  // namespace vector
}  // namespace krvcore
