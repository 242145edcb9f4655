/*
 * Forwards labelling events to the vector map view's delegate. An event is dropped once the view
 * is gone or has no delegate.
 */
#include "mapview/labeling_update_listener.h"

#include "mapview/vector_map_view.h"

void KRVLabelingUpdateListener::LabelingBehaviorFinishedLabeling(
    krvcore::vector::LabelingBehavior* behavior) {
  auto view = view_.lock();
  // A pass that produced no new or updated labels is not reported.
  if (!view || behavior->GetNewOrUpdatedLabels().empty()) return;
  if (auto delegate = view->delegate()) {
    delegate->vectorMapViewDidShowNewLabels(*view, behavior->GetNewOrUpdatedLabels());
  }
}

void KRVLabelingUpdateListener::LabelingBehaviorBecameStable(
    krvcore::vector::LabelingBehavior* behavior) {
  auto view = view_.lock();
  // Stability is withheld while rendering is still delayed.
  if (!view || behavior->HasDelayedRendering()) return;
  if (auto delegate = view->delegate()) delegate->vectorMapViewLabelingStable(*view);
}
