#pragma once

#include <memory>

#include "platform/ui/accessibility.h"

namespace platform {

// An element that is not a view: something a view draws (a marker on a map, the map itself)
// that the screen reader should stop at. It knows its container, the object that lists it,
// only weakly. Being an element is its purpose, so it starts as one.
class AccessibilityElement : public AccessibilityObject,
                             public std::enable_shared_from_this<AccessibilityElement> {
 public:
  explicit AccessibilityElement(std::weak_ptr<AccessibilityObject> container = {});

  std::shared_ptr<AccessibilityObject> accessibilityContainer() const { return container_.lock(); }
  void setAccessibilityContainer(std::weak_ptr<AccessibilityObject> container) {
    container_ = std::move(container);
  }

 private:
  std::weak_ptr<AccessibilityObject> container_;
};

}  // namespace platform
