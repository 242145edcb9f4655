/*
 * Converts between a callout's image variant and the 32-bit image identifier stored on its label.
 * CreateFromLabel reads the label's identifier and world point and passes them to
 * CreateFromIdentifier, which unpacks the low byte and three flag bits. LabelImageIdentifier packs
 * them back, so an identifier that uses only those bits comes back unchanged.
 */
#include "labels/callout_image_label_state.h"

#include "labels/gl_image_label.h"

namespace krvcore {
namespace vector {

// The point argument is ignored, so the state keeps a default point.
CalloutImageLabelState::CalloutImageLabelState(const model::Point2D& /*point*/,
                                               CalloutArrowPosition arrow_position, bool small_size,
                                               bool second_flag, bool third_flag)
    : arrow_position(arrow_position),
      small_size(small_size),
      second_flag(second_flag),
      third_flag(third_flag) {}

// Every other member keeps its default, including arrow position 2.
CalloutImageLabelState CalloutImageLabelState::Invalid() {
  CalloutImageLabelState state;
  state.valid = false;
  return state;
}

CalloutImageLabelState CalloutImageLabelState::CreateFromIdentifier(uint32_t identifier,
                                                                    const model::Point2D& point) {
  // The sentinel is tested before unpacking; otherwise it would unpack as arrow 0xFF with every
  // flag set.
  if (identifier == kNoImageIdentifier) return Invalid();
  CalloutImageLabelState state;
  state.point = point;
  // For example, 0x302 gives arrow 2, with the small-size bit 0x100 and the second flag 0x200 set.
  state.arrow_position = static_cast<CalloutArrowPosition>(identifier & 0xFF);
  state.small_size = (identifier & kSmallSizeBit) != 0;
  state.second_flag = (identifier & kSecondFlagBit) != 0;
  state.third_flag = (identifier & kThirdFlagBit) != 0;
  return state;
}

CalloutImageLabelState CalloutImageLabelState::CreateFromLabel(
    const base::reffed_ptr<GLImageLabel>& label) {
  // A null label yields the same invalid state as a label without an image.
  if (!label) return Invalid();
  return CreateFromIdentifier(label->image_identifier(), label->world_point());
}

uint32_t CalloutImageLabelState::LabelImageIdentifier() const {
  // The arrow value forms the low bits, and each set flag ORs in its own bit above it.
  uint32_t identifier = static_cast<uint32_t>(arrow_position);
  if (small_size) identifier |= kSmallSizeBit;
  if (second_flag) identifier |= kSecondFlagBit;
  if (third_flag) identifier |= kThirdFlagBit;
  return identifier;
}

}  // namespace vector
}  // namespace krvcore
