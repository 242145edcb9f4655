#pragma once

#include <functional>
#include <memory>

#include "platform/graphics/geometry.h"

namespace platform {

class View;

// Which way the application lays out its interface.
enum class UserInterfaceLayoutDirection { kLeftToRight = 0, kRightToLeft = 1 };

// Process-wide facts of the application's interface that views ask about: its layout direction
// and the status bar's frame, both set by the host (a test or the embedding application), and
// the first responder: the view that takes keyboard input. Main thread only.
class InterfaceEnvironment {
 public:
  static UserInterfaceLayoutDirection layoutDirection();
  static void setLayoutDirection(UserInterfaceLayoutDirection direction);
  // The status bar's frame in screen coordinates; empty when the host shows none (the default).
  static Rect statusBarFrame();
  static void setStatusBarFrame(const Rect& frame);

  // The current first responder; null when none has focus or it has gone.
  static std::shared_ptr<View> firstResponder();
  // Makes the view the first responder (null: none).
  static void becomeFirstResponder(const std::shared_ptr<View>& view);
  // Ends the view's focus when it has it.
  static void resignFirstResponder(const View& view);
  // Sends an action to no particular target: it reaches the first responder. False when there
  // is none to take it.
  static bool sendActionToFirstResponder(const std::function<void(View&)>& action);
};

}  // namespace platform
