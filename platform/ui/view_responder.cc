/*
 * Focus requests ask the view's own can-become and can-resign checks, and only when they agree
 * pass the change to InterfaceEnvironment, which holds the current first responder.
 */
#include "platform/ui/interface_environment.h"
#include "platform/ui/view.h"

namespace platform {

bool View::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  InterfaceEnvironment::becomeFirstResponder(shared_from_this());
  return true;
}

bool View::resignFirstResponder() {
  if (!canResignFirstResponder()) return false;
  // Still returns true when this view is not the responder; the test shows the focus then stays
  // where it was.
  InterfaceEnvironment::resignFirstResponder(*this);
  return true;
}

bool View::isFirstResponder() const { return InterfaceEnvironment::firstResponder().get() == this; }

}  // namespace platform
