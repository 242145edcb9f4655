/*
 * Builds a new view of the same size at the origin whose layer shows a picture of this view, drawn
 * at the main screen's scale.
 */
#include "platform/graphics/image.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"

namespace platform {

std::shared_ptr<View> View::snapshotViewAfterScreenUpdates(bool afterUpdates) {
  // Without this, pending layout is not run and the picture shows subviews where they stood.
  if (afterUpdates) layoutIfNeeded();
  const Size size = bounds().size;
  auto snapshot = View::create(Rect(0, 0, size.width, size.height));
  const double scale = Screen::mainScreen()->scale();
  if (auto image = snapshotImage(scale)) {
    snapshot->layer()->setContents(std::move(image));
    snapshot->layer()->setContentsScale(scale);
  }
  return snapshot;
}

}  // namespace platform
