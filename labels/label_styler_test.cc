/*
 * Checks LabelStyler against worked values: halos derived from text colours, text and halo colours
 * per draw mode including the pinned-label rule, size clamping and theme scaling, and the order in
 * which font attributes apply. Styles come from the test support's LabelStyle builder, except in
 * the font case, which builds a KRVModelStyle with only a text style component.
 */
#include "labels/label_styler.h"

#include <doctest/doctest.h>

#include "labels/point_label_test_support.h"

namespace {

using krvcore::vector::LabelStyler;
using krvcore::vector::LabelTheme;
using point_label_test::LabelStyle;

}  // namespace

TEST_CASE("outline colours stand out against the text colour") {
  struct Case {
    uint32_t color, outline;
  };
  // White (65280) and yellow (58140) exceed 49151 and get grey halos; black (0) and magenta
  // (26775) get white ones; an alpha of 0x80 becomes 0x50.
  for (const Case c : {Case{0xFFFFFFFFu, 0xA0808080u}, Case{0xFF000000u, 0xA0FFFFFFu},
                       Case{0x80000000u, 0x50FFFFFFu},
                       Case{0xFFFF00FFu, 0xA0FFFFFFu}, Case{0xFFFFFF00u, 0xA0808080u}}) {
    CAPTURE(c.color);
    CHECK(LabelStyler::ComputeOutlineColor(c.color) == c.outline);
  }
}

TEST_CASE("text and outline colours by draw mode, pinning and ads") {
  // 0xFF102030 has luminance 77 × 16 + 151 × 32 + 28 × 48 = 7408, so its computed halo is white,
  // 0xA0FFFFFF, and that halo's luminance of 65280 is light.
  const auto dark = LabelStyle({.color = 0xFF102030u});
  const auto unset = LabelStyle({.color = 0});
  const auto haloed = LabelStyle({.color = 0xFF102030u, .outline_color = 0xFF0000FFu});
  struct Case {
    const KRVModelStyle* style;
    int32_t mode;
    uint32_t text, outline;
  };
  // Mode 1 takes the style's colours, with black for a zero or missing style; modes 2 and 3 ignore
  // the style, even haloed's explicit halo.
  for (const Case c : {Case{dark.get(), 1, 0xFF102030u, 0xA0FFFFFFu},
                       Case{unset.get(), 1, 0xFF000000u, 0xA0FFFFFFu},
                       Case{nullptr, 1, 0xFF000000u, 0xA0FFFFFFu},
                       Case{haloed.get(), 1, 0xFF102030u, 0xFF0000FFu},
                       Case{dark.get(), 2, 0xFFFFFFFFu, 0xA0000000u},
                       Case{haloed.get(), 3, 0xFFC0C0C0u, 0x80000000u}}) {
    CAPTURE(c.mode);
    CHECK(LabelStyler::TextColor(c.style, c.mode) == c.text);
    CHECK(LabelStyler::OutlineColor(c.style, c.mode) == c.outline);
  }
  // Pinned, spotlight styling and not an ad, with a light halo: the pinned colour.
  CHECK(LabelStyler::POILabelTextColor(dark.get(), 1, true, false, true) == 0xFF820101u);
  // Each of these lacks one condition: the label is an ad, is not pinned, or has no spotlight
  // styling.
  CHECK(LabelStyler::POILabelTextColor(dark.get(), 1, true, true, true) == 0xFF102030u);
  CHECK(LabelStyler::POILabelTextColor(dark.get(), 1, false, false, true) == 0xFF102030u);
  CHECK(LabelStyler::POILabelTextColor(dark.get(), 1, true, false, false) == 0xFF102030u);
  // A dark halo (draw mode 2) keeps the text colour.
  CHECK(LabelStyler::POILabelTextColor(dark.get(), 2, true, false, true) == 0xFFFFFFFFu);
}

TEST_CASE("text sizes are clamped, then scaled") {
  const auto twelve = LabelStyle({.size = 12});
  // 12 × 1.5 = 18, clamped to 16, times 2 gives 32; 12 × 0.5 = 6 is lifted to 10.
  CHECK(LabelStyler::TextSizePx(twelve.get(), 1.5f, 10, 16, 2.0f) == 32.0f);
  CHECK(LabelStyler::TextSizePx(twelve.get(), 0.5f, 10, 16, 1.0f) == 10.0f);
  // A minimum above the maximum wins.
  CHECK(LabelStyler::TextSizePx(twelve.get(), 1.0f, 20, 16, 1.0f) == 20.0f);

  LabelTheme theme;
  theme.point_text_scale = 1.5f;
  theme.point_text_size_limits = {10, 16};
  theme.scale_text_from_style = 0;
  // With the flag at zero, the theme's point scale and limits feed the same clamp as above.
  CHECK(LabelStyler::POILabelTextSize(twelve.get(), theme, 2.0f) == 32.0f);
  // Scaled from the style: unclamped.
  theme.scale_text_from_style = 1;
  // 12 × 2 × 1.5 = 36, past the 16 maximum.
  CHECK(LabelStyler::POILabelTextSize(twelve.get(), theme, 2.0f) == 36.0f);
}

TEST_CASE("fonts take the style's attributes in turn") {
  krvcore::model::TextStyle text;
  auto with = [&](int32_t attributes) {
    text.attributes_ = attributes;
    // The text style component flag is what lets StylizeFont read the attributes; without it the
    // font would pass unchanged.
    return std::make_shared<KRVModelStyle>(KRVModelStyle::kComponentTextStyle,
                                           std::vector<uint32_t>{},
                                           std::vector<krvcore::model::Stroke>{}, text,
                                           krvcore::model::TextBoxStyle{}, krvcore::model::Stroke{},
                                           nullptr, 0, 0, 14);
  };
  using namespace krvcore::vector;
  CHECK(LabelStyler::StylizeFont(with(0).get(), kLabelFontRegular) == kLabelFontRegular);
  CHECK(LabelStyler::StylizeFont(with(1).get(), kLabelFontRegular) == kLabelFontBold);
  // Italic first, then bold on the italic.
  CHECK(LabelStyler::StylizeFont(with(3).get(), kLabelFontRegular) == kLabelFontBoldItalic);
  // 16 is the light flag.
  CHECK(LabelStyler::StylizeFont(with(16).get(), kLabelFontRegular) == kLabelFontLight);
  // A null style leaves the given font untouched.
  CHECK(LabelStyler::StylizeFont(nullptr, kLabelFontBold) == kLabelFontBold);
}
