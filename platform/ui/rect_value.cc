/*
 * Encodes a Rect as a four-number Value array in x, y, width, height order; decoding refuses
 * anything but an array of exactly four numbers.
 */
#include "platform/ui/rect_value.h"

namespace platform {

Value ValueWithRect(const Rect& rect) {
  return Value::Array{rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

std::optional<Rect> RectFromValue(const Value& value) {
  const Value::Array* a = value.asArray();
  // Not an array, or the wrong length, gives none.
  if (!a || a->size() != 4) return std::nullopt;
  for (const Value& v : *a) {
    if (!v.isNumber()) return std::nullopt;
  }
  return Rect((*a)[0].doubleValue(), (*a)[1].doubleValue(), (*a)[2].doubleValue(),
              (*a)[3].doubleValue());
}

}  // namespace platform
