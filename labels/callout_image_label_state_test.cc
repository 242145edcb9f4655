/*
 * Checks that image identifiers unpack into arrow, size and flags and pack back to the same value.
 * It also checks that a label without an image yields an invalid state, while one with an image
 * yields a state carrying the label's world point.
 */
#include "labels/callout_image_label_state.h"

#include <doctest/doctest.h>

#include "labels/gl_image_label.h"
#include "vector/camera.h"

namespace {

using namespace krvcore::vector;

TEST_CASE("Callout image identifiers pack the arrow, the size and two flags") {
  struct Case {
    uint32_t identifier;
    CalloutArrowPosition arrow;
    bool small, second, third;
  };
  // 0x703 is arrow 3 with all three bits 0x100, 0x200 and 0x400 set; 0x400 alone is arrow 0 with
  // only the third flag.
  const Case cases[] = {
      {0x302, 2, true, true, false},
      {0x005, 5, false, false, false},
      {0x400, 0, false, false, true},
      {0x703, 3, true, true, true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.identifier);
    const auto state = CalloutImageLabelState::CreateFromIdentifier(c.identifier, {3, 4});
    CHECK(state.valid);
    CHECK(state.point == krvcore::model::Point2D{3, 4});
    CHECK(state.arrow_position == c.arrow);
    CHECK(state.small_size == c.small);
    CHECK(state.second_flag == c.second);
    CHECK(state.third_flag == c.third);
    CHECK(state.LabelImageIdentifier() == c.identifier);
    // The point given to the constructor, {9, 9}, does not enter the identifier.
    CHECK(CalloutImageLabelState({9, 9}, c.arrow, c.small, c.second, c.third)
              .LabelImageIdentifier() == c.identifier);
  }
}

TEST_CASE("A label without an image gives an invalid state; one with an image its point") {
  // A fresh label must carry the no-image identifier, since CreateFromLabel returns an invalid
  // state for a non-null label only in that case.
  auto label = GLImageLabel::CreateLabel(nullptr, nullptr, nullptr, nullptr, nullptr);
  auto state = CalloutImageLabelState::CreateFromLabel(label);
  CHECK_FALSE(state.valid);
  // An invalid state keeps the defaults: arrow 2 and the origin as its point.
  CHECK(state.arrow_position == 2);
  CHECK(state.point == krvcore::model::Point2D{});

  label->set_world_point({100, 200});
  label->set_image_identifier(0x302);
  state = CalloutImageLabelState::CreateFromLabel(label);
  CHECK(state.valid);
  CHECK(state.point == krvcore::model::Point2D{100, 200});
  CHECK(state.arrow_position == 2);
  CHECK(state.small_size);
}

}  // namespace
