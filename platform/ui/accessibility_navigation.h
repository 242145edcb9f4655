#pragma once

#include <memory>
#include <vector>

#include "platform/ui/accessibility.h"

namespace platform {

class View;

// The elements a screen reader visits in a view tree, in reading order. A view that is an
// element is visited itself and its subviews are not; a view (or element-less object) that
// holds elements is replaced by them, and they are expanded in turn; any other view is looked
// through to its subviews, or only to the frontmost modal one when a subview is modal. Hidden
// views, nearly transparent ones and objects whose elements are hidden are skipped with everything
// inside them. Main thread only.
std::vector<std::shared_ptr<AccessibilityObject>> AccessibilityElementsInView(
    const std::shared_ptr<View>& root);

// The screen reader's focus: one element at a time for the whole process, held weakly. Hosts
// with a screen reader move it as the user navigates; tests move it by hand.
class AccessibilityFocus {
 public:
  // The element that had the focus hears that it lost it, then the new one that it gained it.
  // Focusing the focused element again tells nobody anything; null only takes the focus away.
  static void focus(const std::shared_ptr<AccessibilityObject>& element);
  static std::shared_ptr<AccessibilityObject> focusedElement();
};

}  // namespace platform
