/*
 * Builds and reads the user info dictionaries of keyboard notifications under the three key
 * constants; the readers fall back to none or 0 instead of failing.
 */
#include "platform/ui/keyboard.h"

namespace platform {

Value KeyboardUserInfo(const Rect& endFrame, double duration, int64_t curve) {
  Value info = Value::Dictionary{};
  info.set(kKeyboardFrameEndUserInfoKey, ValueWithRect(endFrame));
  info.set(kKeyboardAnimationDurationUserInfoKey, duration);
  info.set(kKeyboardAnimationCurveUserInfoKey, curve);
  return info;
}

std::optional<Rect> KeyboardEndFrame(const Value& userInfo) {
  const Value* frame = userInfo.find(kKeyboardFrameEndUserInfoKey);
  // A missing key gives none; otherwise RectFromValue decides whether the value is a usable
  // rectangle.
  return frame ? RectFromValue(*frame) : std::nullopt;
}

double KeyboardAnimationDuration(const Value& userInfo) {
  return userInfo[kKeyboardAnimationDurationUserInfoKey].doubleValue(0);
}

int64_t KeyboardAnimationCurve(const Value& userInfo) {
  return userInfo[kKeyboardAnimationCurveUserInfoKey].intValue(0);
}

}  // namespace platform
