/*
 * Polls the view's transition status once per frame and does nothing until the move is cancelled
 * or the first tile arrives. It then removes itself from the renderer and either restores or fades
 * out the previous scene.
 */
#include "panoramas/engine/panorama_change_behavior.h"

#include "renderer/entity_renderer.h"

namespace krvcore::kerbline {

bool PanoramaChangeBehavior::Commit(krvcore::renderer::EntityRenderer* renderer) {
  const int status = view_->transitionStatus();
  if (status != KerblineTransitionView::kTransitionCancelled &&
      status != KerblineTransitionView::kTransitionFirstTileArrived) {
    return false;
  }
  renderer->RemoveBehavior(base::reffed_ptr<krvcore::renderer::Behavior>(this, base::kTakeNewRef));
  if (status == KerblineTransitionView::kTransitionCancelled) {
    view_->restoreLastScene();
  } else {
    view_->fadeOutLastScene();
  }
  return true;
}

}  // namespace krvcore::kerbline
