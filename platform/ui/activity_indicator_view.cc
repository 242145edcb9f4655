/*
 * Toggles the spinner's animating flag and keeps it hidden exactly while stopped with
 * hidesWhenStopped_ set.
 */
#include "platform/ui/activity_indicator_view.h"

namespace platform {

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  setHidden(hides && !animating_);
}

}  // namespace platform
