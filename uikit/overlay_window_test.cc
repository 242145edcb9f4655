/*
 * Drives an overlay window through its public calls and checks the order of overlays and container
 * subviews, overlay levels, visibility, modality and touch routing. The first case covers
 * ordering: overlays sort by level, equal levels keep the order they were shown in, a re-levelled
 * overlay moves, and removing it either way drops it from the list. The second case checks that
 * the container's hidden and modal state follow the overlays it holds, that it stays the window's
 * last subview, and that taps reach views beneath it only where no interactive overlay covers
 * them.
 */
#include "uikit/overlay_window.h"

#include <doctest/doctest.h>

#include <vector>

#include "platform/foundation/time_source.h"
#include "platform/ui/button.h"
#include "platform/ui/touch_injector.h"

namespace {

using platform::Rect;
using platform::View;

// Turns shared pointers into raw pointers so that lists of overlays and subviews compare by
// identity with vector ==.
std::vector<View*> Order(const std::vector<std::shared_ptr<View>>& views) {
  std::vector<View*> order;
  for (const auto& view : views) order.push_back(view.get());
  return order;
}

TEST_CASE("Overlays stack by level, equal levels in the order shown, and move when re-levelled") {
  auto window = KRVx_ZOVOverlayWindow::initWithFrame(Rect(0, 0, 320, 480));
  auto& container = window->overlayView();
  auto first = View::create(), low = View::create(), second = View::create();
  window->activateOverlay(first, 2);
  window->activateOverlay(low, 1);
  window->activateOverlay(second, 2);
  // low (level 1) sorts first, while first and second share level 2 and keep the order they were
  // activated in.
  const std::vector<View*> expected{low.get(), first.get(), second.get()};
  CHECK(Order(window->overlays()) == expected);
  CHECK(Order(container->subviews()) == expected);
  CHECK(first->frame() == Rect(0, 0, 320, 480));
  CHECK(KRVx_WKCOverlayWindow::windowLevelForOverlay(*low) == 1);

  // A shown overlay given a new level moves to its place.
  window->activateOverlay(low, 3);
  CHECK(Order(window->overlays()) == std::vector<View*>{first.get(), second.get(), low.get()});
  CHECK(Order(container->subviews()) == Order(window->overlays()));
  // Levels are kept in single precision.
  window->activateOverlay(first, 0.1);
  CHECK(KRVx_WKCOverlayWindow::windowLevelForOverlay(*first) == static_cast<double>(0.1f));

  // Removing an overlay directly is the same as deactivating it.
  second->removeFromSuperview();
  CHECK(Order(window->overlays()) == std::vector<View*>{first.get(), low.get()});
  // An overlay that has been taken out reads level 0 again.
  CHECK(KRVx_WKCOverlayWindow::windowLevelForOverlay(*second) == 0);
  window->deactivateOverlay(first);
  CHECK(Order(window->overlays()) == std::vector<View*>{low.get()});
  CHECK(first->superview() == nullptr);

  // A view that is no overlay is left alone.
  auto stranger = View::create();
  window->addSubview(stranger);
  window->deactivateOverlay(stranger);
  CHECK(stranger->superview() == window);
  CHECK(window->overlays().size() == 1);
}

TEST_CASE("The overlay container hides when empty, turns modal with a modal overlay, stays in "
          "front and lets touches through where no overlay is") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto window = KRVx_WKCOverlayWindow::initWithFrame(Rect(0, 0, 320, 480));
  window->setHidden(false);
  auto& container = window->overlayView();
  CHECK(container->isHidden());
  CHECK(container->frame() == Rect(0, 0, 320, 480));

  // A view added later still lies under the container.
  auto button = platform::Button::create();
  button->setFrame(Rect(100, 100, 80, 40));
  int taps = 0;
  button->addAction([&](platform::Button&) { ++taps; });
  window->addSubview(button);
  // The button was added after the container, yet the container is still the last and frontmost
  // subview.
  CHECK(window->subviews().back() == container);

  auto dialog = View::create();
  dialog->setAccessibilityViewIsModal(true);
  auto banner = View::create();
  window->activateOverlay(banner, 1);
  CHECK_FALSE(container->isHidden());
  CHECK_FALSE(container->accessibilityViewIsModal());
  // Modality follows whether a shown overlay is modal: the dialog turns it on, and deactivating
  // the dialog turns it off while the banner stays.
  window->activateOverlay(dialog, 2);
  CHECK(container->accessibilityViewIsModal());
  window->deactivateOverlay(dialog);
  CHECK_FALSE(container->accessibilityViewIsModal());

  // The banner takes touches over its whole frame; an empty container takes none.
  platform::TouchInjector fingers(window);
  fingers.tap({120, 120});
  CHECK(taps == 0);
  // Once the banner is not interactive, the tap passes through it to the button.
  banner->setUserInteractionEnabled(false);
  fingers.tap({120, 120});
  CHECK(taps == 1);
  window->deactivateOverlay(banner);
  CHECK(container->isHidden());
  // With the last overlay gone, the container hides and taps reach the button directly.
  fingers.tap({120, 120});
  CHECK(taps == 2);
}

}  // namespace
