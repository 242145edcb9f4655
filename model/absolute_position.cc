/*
 * Equality and text form for a label's anchor, where 1.0 in rotation or bound_rotation means that
 * part is absent and is left out of the text.
 */
#include "model/absolute_position.h"

#include "base/string_printf.h"

namespace krvcore::model {

bool AbsolutePosition::operator==(const AbsolutePosition& other) const {
  // Plain float comparison, so a NaN in any field makes two positions unequal.
  return position == other.position && rotation == other.rotation &&
         bound_center == other.bound_center && bound_rotation == other.bound_rotation &&
         bound_height == other.bound_height && bound_width == other.bound_width;
}

std::string AbsolutePosition::StringValue() const {
  using utils::krvutils::KRVx_StringPrintf;
  std::string rotationText;
  if (rotation != 1.0f) rotationText = KRVx_StringPrintf(" rotation: %f", double{rotation});
  std::string boundText;
  // Only bound_rotation decides: a bound with rotation 1.0 but other fields set prints nothing.
  if (bound_rotation != 1.0f) {
    boundText = KRVx_StringPrintf(" bound: (ctr: %s, rot: %f, hgt: %f wdt: %f)",
                                  bound_center.StringValue().c_str(), double{bound_rotation},
                                  double{bound_height}, double{bound_width});
  }
  return "position: " + position.StringValue() + rotationText + boundText;
}

}  // namespace krvcore::model
