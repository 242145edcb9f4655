#pragma once

#include <memory>

#include "platform/ui/screen.h"
#include "platform/ui/view.h"

namespace platform {

// The root of a view tree shown on a screen. A window starts hidden; makeKeyAndVisible shows it
// and makes it the key window (the one that receives keyboard-like input).
class Window : public View {
 public:
  static std::shared_ptr<Window> create(const Rect& frame) { return View::make<Window>(frame); }
  // A window covering the main screen.
  static std::shared_ptr<Window> createOnMainScreen();

  Window();

  const std::shared_ptr<Screen>& screen() const { return screen_; }
  void setScreen(std::shared_ptr<Screen> screen) { screen_ = std::move(screen); }

  void makeKeyAndVisible();
  bool isKeyWindow() const;
  static std::shared_ptr<Window> keyWindow();

 private:
  std::shared_ptr<Screen> screen_;
};

}  // namespace platform
