/*
 * The key window is tracked in one file-level weak pointer, which makeKeyAndVisible sets after
 * showing the window.
 */
#include "platform/ui/window.h"

namespace platform {

namespace {
// Weak, so a destroyed window leaves keyWindow returning null.
std::weak_ptr<Window> gKeyWindow;
}  // namespace

std::shared_ptr<Window> Window::createOnMainScreen() {
  return create(Screen::mainScreen()->bounds());
}

Window::Window() : screen_(Screen::mainScreen()) {}

void Window::makeKeyAndVisible() {
  setHidden(false);
  gKeyWindow = std::static_pointer_cast<Window>(shared_from_this());
}

bool Window::isKeyWindow() const { return gKeyWindow.lock().get() == this; }

std::shared_ptr<Window> Window::keyWindow() { return gKeyWindow.lock(); }

}  // namespace platform
