// The kit additions of the ink view: initialisers from a colour or a colour group, and the
// names the kits' older ink interface used.
#include "platform/foundation/log_sink.h"
#include "uikit/ink_view.h"

std::shared_ptr<KRVx_WKCInkView> KRVx_WKCInkView::initWithFrame(
    const platform::Rect& frame, std::optional<platform::Color> inkColor) {
  auto view = initWithFrame(frame);
  view->setInkColor(std::move(inkColor));
  return view;
}

std::shared_ptr<KRVx_WKCInkView> KRVx_WKCInkView::initWithFrame(
    const platform::Rect& frame, const std::shared_ptr<const KRVx_VNTColorGroup>& group) {
  auto view = initWithFrame(frame);
  // The group's ink is applied here as setBackgroundColorGroup would, so that the two ways of
  // naming a group give the same ink.
  view->setBackgroundColorGroup(group);
  return view;
}

void KRVx_WKCInkView::setBackgroundColorGroup(
    const std::shared_ptr<const KRVx_VNTColorGroup>& group) {
  if (group) setInkColor(group->buttonInkColor());
}

void KRVx_WKCInkView::setFillsBackgroundOnSpread(bool /*fills*/) {
  platform::LogSink::Log("setFillsBackgroundOnSpread is not used in WKCInkView");
}

void KRVx_WKCInkView::setClipsRippleToBounds(bool clips) {
  setInkStyle(clips ? KRVx_WKCInkStyleBounded : KRVx_WKCInkStyleUnbounded);
}

void KRVx_WKCInkView::reset() { cancelAllAnimationsAnimated(true); }

void KRVx_WKCInkView::spreadFromPoint(const platform::Point& point, Completion completion) {
  startTouchBeganAnimationAtPoint(point, std::move(completion));
}

void KRVx_WKCInkView::evaporateWithCompletion(Completion completion) {
  startTouchEndedAnimationAtPoint(center(), std::move(completion));
}

void KRVx_WKCInkView::evaporateToPoint(const platform::Point& point, Completion completion) {
  startTouchEndedAnimationAtPoint(point, std::move(completion));
}
