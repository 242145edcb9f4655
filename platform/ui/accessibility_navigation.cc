#include "platform/ui/accessibility_navigation.h"

#include <set>

#include "platform/ui/view.h"

namespace platform {
namespace {

using Elements = std::vector<std::shared_ptr<AccessibilityObject>>;

bool IsShown(const View& v) { return !v.isHidden() && v.alpha() >= 0.01; }

// Remembers the containers on the way down, so that a container listing one of its own
// ancestors cannot send the walk round in circles.
class Walk {
 public:
  void view(const std::shared_ptr<View>& v) {
    if (!v || !IsShown(*v)) return;
    const std::shared_ptr<AccessibilityObject> object = v;
    if (object->accessibilityElementsHidden()) return;
    if (object->isAccessibilityElement()) {
      out.push_back(object);
      return;
    }
    if (object->accessibilityElementCount() > 0) {
      container(object);
      return;
    }
    subviews(*v);
  }

  void subviews(const View& v) {
    // The frontmost shown modal subview is all the screen reader sees of this level.
    for (auto it = v.subviews().rbegin(); it != v.subviews().rend(); ++it) {
      if ((*it)->accessibilityViewIsModal() && IsShown(**it)) {
        view(*it);
        return;
      }
    }
    for (const auto& subview : v.subviews()) view(subview);
  }

  void container(const std::shared_ptr<AccessibilityObject>& object) {
    if (!onPath.insert(object.get()).second) return;
    const int64_t count = object->accessibilityElementCount();
    for (int64_t i = 0; i < count; ++i) {
      auto element = object->accessibilityElementAtIndex(i);
      if (!element || element->accessibilityElementsHidden()) continue;
      if (auto asView = std::dynamic_pointer_cast<View>(element)) {
        view(asView);
      } else if (element->isAccessibilityElement()) {
        out.push_back(element);
      } else {
        container(element);
      }
    }
    onPath.erase(object.get());
  }

  Elements out;

 private:
  std::set<const AccessibilityObject*> onPath;
};

std::weak_ptr<AccessibilityObject>& Focused() {
  static std::weak_ptr<AccessibilityObject> focused;
  return focused;
}

}  // namespace

Elements AccessibilityElementsInView(const std::shared_ptr<View>& root) {
  Walk walk;
  walk.view(root);
  return std::move(walk.out);
}

void AccessibilityFocus::focus(const std::shared_ptr<AccessibilityObject>& element) {
  auto previous = Focused().lock();
  if (previous == element) return;
  // The focus moves before anyone hears of it, so a callback that asks sees the new state.
  Focused() = element;
  if (previous) previous->accessibilityElementDidLoseFocus();
  if (element) element->accessibilityElementDidBecomeFocused();
}

std::shared_ptr<AccessibilityObject> AccessibilityFocus::focusedElement() {
  return Focused().lock();
}

}  // namespace platform
