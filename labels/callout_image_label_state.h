#pragma once

#include <cstdint>

#include "base/reffed_ptr.h"
#include "labels/callout_arrow_position.h"
#include "model/point_2d.h"

namespace krvcore {
namespace vector {

class GLImageLabel;

// Which image variant a callout label shows, and its packing into the label's image identifier:
// bits 0-7 the arrow position, bit 8 the small size, bits 9 and 10 the strategy's two flags
// (the second marks a place on a secondary route). 0xFFFFFFFF means no image.
struct CalloutImageLabelState {
  static constexpr uint32_t kNoImageIdentifier = 0xFFFFFFFFu;
  static constexpr uint32_t kSmallSizeBit = 0x100;
  static constexpr uint32_t kSecondFlagBit = 0x200;
  static constexpr uint32_t kThirdFlagBit = 0x400;

  CalloutImageLabelState() = default;
  // Only the identifier of such a state is used: its point stays (0, 0).
  CalloutImageLabelState(const model::Point2D& point, CalloutArrowPosition arrow_position,
                         bool small_size, bool second_flag, bool third_flag);

  static CalloutImageLabelState CreateFromLabel(const base::reffed_ptr<GLImageLabel>& label);
  static CalloutImageLabelState CreateFromIdentifier(uint32_t identifier,
                                                     const model::Point2D& point);
  static CalloutImageLabelState Invalid();

  uint32_t LabelImageIdentifier() const;

  bool valid = true;
  model::Point2D point;
  CalloutArrowPosition arrow_position = 2;
  bool small_size = false;
  bool second_flag = false;
  bool third_flag = false;
};

}  // namespace vector
}  // namespace krvcore
