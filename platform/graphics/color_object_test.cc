/*
 * Checks that a colour object answers only in the model it was made in, and that RGB and HSB
 * convert both ways. Each table row is turned into HSB components and then back into RGB. Greys
 * and patterns are then probed for the components they must refuse.
 */
#include "platform/graphics/color_object.h"

#include <doctest/doctest.h>

namespace platform {
namespace {

TEST_CASE("Colour objects keep their model and convert between RGB and HSB") {
  struct Case {
    Color rgb;
    HSBA hsb;
  };
  // Expected HSB values follow the usual formula. In the last row red is largest and green is
  // below blue, so the hue (0.3 - 0.45) / (0.6 - 0.3) / 6 = -1/12 is expected to wrap to 11/12,
  // and saturation is (0.6 - 0.3) / 0.6 = 0.5.
  const Case cases[] = {
      {{1, 0, 0, 1}, {0, 1, 1, 1}},          {{0, 1, 0, 0.5}, {1.0 / 3, 1, 1, 0.5}},
      {{0, 0, 0.5, 1}, {2.0 / 3, 1, 0.5, 1}}, {{1, 1, 0, 1}, {1.0 / 6, 1, 1, 1}},
      {{0.5, 0.5, 0.5, 1}, {0, 0, 0.5, 1}},   {{0.6, 0.3, 0.45, 1}, {11.0 / 12, 0.5, 0.6, 1}},
  };
  for (const auto& c : cases) {
    CAPTURE(c.rgb.red);
    CAPTURE(c.rgb.green);
    CAPTURE(c.rgb.blue);
    // The optional is dereferenced unchecked, because an RGB colour is expected to give HSB
    // components.
    const HSBA hsb = *ColorObject(c.rgb).hsbComponents();
    CHECK(hsb.hue == doctest::Approx(c.hsb.hue));
    CHECK(hsb.saturation == doctest::Approx(c.hsb.saturation));
    CHECK(hsb.brightness == doctest::Approx(c.hsb.brightness));
    CHECK(hsb.alpha == c.hsb.alpha);
    const Color back = *ColorObject::hsb(hsb.hue, hsb.saturation, hsb.brightness, hsb.alpha)
                            .rgbaComponents();
    CHECK(back.red == doctest::Approx(c.rgb.red));
    CHECK(back.green == doctest::Approx(c.rgb.green));
    CHECK(back.blue == doctest::Approx(c.rgb.blue));
  }

  const ColorObject grey = ColorObject::white(0.25, 0.5);
  CHECK(grey.model() == ColorModel::Monochrome);
  CHECK(grey.whiteComponents() == std::pair{0.25, 0.5});
  CHECK_FALSE(grey.hsbComponents());
  CHECK(*grey.rgbaComponents() == Color{0.25, 0.25, 0.25, 0.5});
  // White components come only from the Monochrome model, not from an RGB colour whose channels
  // happen to be equal.
  CHECK_FALSE(ColorObject::rgb(1, 1, 1).whiteComponents());
  // Equal components in other models are other colours.
  CHECK_FALSE(ColorObject::white(1) == ColorObject::rgb(1, 1, 1));
  CHECK(grey.withAlpha(1) == ColorObject::white(0.25));

  // A pattern made from a null image is still a pattern. With no components, every component query
  // is empty and withAlpha gives back an equal colour.
  const ColorObject pattern = ColorObject::pattern(nullptr);
  CHECK(pattern.model() == ColorModel::Pattern);
  CHECK_FALSE(pattern.rgbaComponents());
  CHECK_FALSE(pattern.whiteComponents());
  CHECK_FALSE(pattern.hsbComponents());
  CHECK(pattern.withAlpha(0.3) == pattern);
}

}  // namespace
}  // namespace platform
