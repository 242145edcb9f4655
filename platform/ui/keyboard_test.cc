/*
 * Checks the injector's whole sequence against the expected names and frames, and checks the
 * user-info readers on malformed input. KeyboardLog subscribes to the three keyboard notification
 * names for as long as it lives and records each notification in posting order.
 */
#include "platform/ui/keyboard.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/ui/keyboard_injector.h"
#include "platform/ui/screen.h"

namespace platform {
namespace {

// Every keyboard notification the default centre carries while it lives.
struct KeyboardLog {
  KeyboardLog() {
    for (const char* name : {kKeyboardWillShowNotification, kKeyboardWillHideNotification,
                             kKeyboardWillChangeFrameNotification}) {
      // One observer per name; each token is kept so the destructor can remove it.
      tokens.push_back(NotificationCenter::defaultCenter()->addObserver(
          std::string(name), nullptr, nullptr,
          [this](const Notification& n) { posts.push_back(n); }));
    }
  }
  ~KeyboardLog() {
    // Removing the observers stops any later post from calling into a destroyed log.
    for (auto token : tokens) NotificationCenter::defaultCenter()->removeObserver(token);
  }
  std::vector<NotificationObserverToken> tokens;
  std::vector<Notification> posts;
};

TEST_CASE("keyboard injector posts the system's sequences with frames on the main screen") {
  const Rect screen = Screen::mainScreen()->bounds();
  KeyboardLog log;
  // A duration of 0.4 and curve 7, so the checks below can tell that every post carries them.
  KeyboardInjector keyboard(0.4, 7);
  keyboard.showDocked(216);
  keyboard.changeDocked(253);
  keyboard.showFloating({10, 20, 300, 200});
  keyboard.hide();
  struct Expected {
    const char* name;
    Rect frame;
  };
  // Six posts: showDocked gives two, changeDocked one, showFloating one and hide two; hide uses
  // 253 from changeDocked, since floating did not change the height.
  const Expected expected[] = {
      {kKeyboardWillChangeFrameNotification, Rect(0, screen.maxY() - 216, screen.size.width, 216)},
      {kKeyboardWillShowNotification, Rect(0, screen.maxY() - 216, screen.size.width, 216)},
      {kKeyboardWillChangeFrameNotification, Rect(0, screen.maxY() - 253, screen.size.width, 253)},
      {kKeyboardWillChangeFrameNotification, Rect(10, 20, 300, 200)},
      {kKeyboardWillChangeFrameNotification, Rect(0, screen.maxY(), screen.size.width, 253)},
      {kKeyboardWillHideNotification, Rect(0, screen.maxY(), screen.size.width, 253)},
  };
  REQUIRE(log.posts.size() == std::size(expected));
  for (size_t i = 0; i < log.posts.size(); ++i) {
    CAPTURE(i);
    CHECK(log.posts[i].name == expected[i].name);
    CHECK(KeyboardEndFrame(log.posts[i].userInfo) == expected[i].frame);
    CHECK(KeyboardAnimationDuration(log.posts[i].userInfo) == 0.4);
    CHECK(KeyboardAnimationCurve(log.posts[i].userInfo) == 7);
  }
}

TEST_CASE("keyboard user info without a usable frame reads as none") {
  CHECK_FALSE(KeyboardEndFrame(Value()).has_value());
  // A three-element array is not a rectangle.
  Value info = Value::Dictionary{{kKeyboardFrameEndUserInfoKey, Value::Array{1, 2, 3}}};
  CHECK_FALSE(KeyboardEndFrame(info).has_value());
  // A non-number element makes even a four-element array unusable.
  info.set(kKeyboardFrameEndUserInfoKey, Value::Array{1, 2, "3", 4});
  CHECK_FALSE(KeyboardEndFrame(info).has_value());
  // With no duration key, the duration reads 0.
  CHECK(KeyboardAnimationDuration(info) == 0);
  // The rectangles overlap over 5–10 on both axes, giving 5 × 5 at (5,5); rectangles that only
  // touch at an edge give an empty Rect.
  CHECK(RectIntersection(Rect(0, 0, 10, 10), Rect(5, 5, 10, 10)) == Rect(5, 5, 5, 5));
  CHECK(RectIntersection(Rect(0, 0, 10, 10), Rect(0, 10, 10, 10)) == Rect());
}

}  // namespace
}  // namespace platform
