/*
 * A single function-local static holds the process-wide layout direction, the status bar frame and
 * a weak reference to the first responder. Each static method of InterfaceEnvironment reads or
 * writes that one record.
 */
#include "platform/ui/interface_environment.h"

#include "platform/ui/view.h"

namespace platform {
namespace {

struct Environment {
  UserInterfaceLayoutDirection direction = UserInterfaceLayoutDirection::kLeftToRight;
  Rect statusBar;
  // Held weakly, so a destroyed view stops being the responder without resigning, and
  // firstResponder then returns null.
  std::weak_ptr<View> firstResponder;
};

Environment& Shared() {
  // Built on first use and kept for the life of the process.
  static Environment environment;
  return environment;
}

}  // namespace

UserInterfaceLayoutDirection InterfaceEnvironment::layoutDirection() { return Shared().direction; }

void InterfaceEnvironment::setLayoutDirection(UserInterfaceLayoutDirection direction) {
  Shared().direction = direction;
}

Rect InterfaceEnvironment::statusBarFrame() { return Shared().statusBar; }

void InterfaceEnvironment::setStatusBarFrame(const Rect& frame) { Shared().statusBar = frame; }

std::shared_ptr<View> InterfaceEnvironment::firstResponder() {
  return Shared().firstResponder.lock();
}

void InterfaceEnvironment::becomeFirstResponder(const std::shared_ptr<View>& view) {
  Shared().firstResponder = view;
}

void InterfaceEnvironment::resignFirstResponder(const View& view) {
  // Clears only when this view holds focus, so resigning a view without focus leaves another
  // view's focus alone.
  if (Shared().firstResponder.lock().get() == &view) Shared().firstResponder.reset();
}

bool InterfaceEnvironment::sendActionToFirstResponder(const std::function<void(View&)>& action) {
  auto responder = firstResponder();
  if (!responder) return false;
  // With a responder present this returns true even when the action is empty.
  if (action) action(*responder);
  return true;
}

}  // namespace platform
