/*
 * Implements the out-of-line parts of AccessibilityObject and the notification post. The screen
 * frame is a set frame if there is one, otherwise a view's bounds converted to the screen. The
 * default container side works over the stored element list.
 */
#include "platform/ui/accessibility.h"

#include "platform/foundation/notification_center.h"
#include "platform/ui/view.h"

namespace platform {

void AccessibilityPostNotification(const std::string& name, std::shared_ptr<void> argument) {
  NotificationCenter::defaultCenter()->post(name, std::move(argument));
}

Rect AccessibilityObject::accessibilityFrame() const {
  if (frame_) return *frame_;
  // A view's place on the screen changes with every layout, so it is read when asked.
  if (auto view = dynamic_cast<const View*>(this)) {
    // Converting to no view gives screen coordinates; a view at (20,30) in a box at (10,10) in a
    // window at (50,100) comes out at (80,140).
    return view->convertRectToView(view->bounds(), nullptr);
  }
  return {};
}

void AccessibilityObject::setAccessibilityElements(
    std::vector<std::shared_ptr<AccessibilityObject>> elements) {
  // Dropping nulls keeps the count and index lookups free of null entries; {a, nullptr, b} stores
  // two.
  std::erase(elements, nullptr);
  elements_ = std::move(elements);
}

int64_t AccessibilityObject::accessibilityElementCount() {
  return static_cast<int64_t>(elements_.size());
}

std::shared_ptr<AccessibilityObject> AccessibilityObject::accessibilityElementAtIndex(
    int64_t index) {
  // Negative and too-large indices, kAccessibilityNotFound among them, give null.
  if (index < 0 || index >= static_cast<int64_t>(elements_.size())) return nullptr;
  return elements_[static_cast<size_t>(index)];
}

int64_t AccessibilityObject::indexOfAccessibilityElement(const AccessibilityObject* element) {
  for (size_t i = 0; i < elements_.size(); ++i) {
    // Matches by address and returns the first match.
    if (elements_[i].get() == element) return static_cast<int64_t>(i);
  }
  return kAccessibilityNotFound;
}

}  // namespace platform
