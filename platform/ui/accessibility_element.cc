/*
 * Makes a new AccessibilityElement an element from the start, with its container held weakly.
 */
#include "platform/ui/accessibility_element.h"

namespace platform {

AccessibilityElement::AccessibilityElement(std::weak_ptr<AccessibilityObject> container)
    : container_(std::move(container)) {
  setIsAccessibilityElement(true);
}

}  // namespace platform
