#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/value.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/rect_value.h"

namespace platform {

// The on-screen keyboard's notifications, posted on the main thread by the default notification
// centre before the keyboard moves. Their user info carries where the keyboard ends up (in
// screen coordinates), how long it takes to get there and along which view animation curve.
inline constexpr const char kKeyboardWillShowNotification[] = "UIKeyboardWillShowNotification";
inline constexpr const char kKeyboardWillHideNotification[] = "UIKeyboardWillHideNotification";
inline constexpr const char kKeyboardWillChangeFrameNotification[] =
    "UIKeyboardWillChangeFrameNotification";

inline constexpr const char kKeyboardFrameEndUserInfoKey[] = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char kKeyboardAnimationDurationUserInfoKey[] =
    "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char kKeyboardAnimationCurveUserInfoKey[] =
    "UIKeyboardAnimationCurveUserInfoKey";

// A keyboard notification's user info.
Value KeyboardUserInfo(const Rect& endFrame, double duration, int64_t curve);
// The end frame of the user info; none when it has none (or not a rectangle).
std::optional<Rect> KeyboardEndFrame(const Value& userInfo);
// 0 when absent.
double KeyboardAnimationDuration(const Value& userInfo);
int64_t KeyboardAnimationCurve(const Value& userInfo);

}  // namespace platform
