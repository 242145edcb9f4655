/*
 * Doctest cases for the colour-group kit: looking groups up by identifier and name, the tones and
 * named colours they report, archiving, the text and button colours fixed for each group, WCAG
 * contrast and least-alpha maths, text-colour choice, groups derived from a target colour, and the
 * image-averaging and array helpers. Expected values are written with the same single-precision
 * literals as the tables, and comparisons use Approx except where the code produces exact
 * multiples of 1/128.
 */
#include "uikit/color_group.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstring>

#include "platform/graphics/image.h"
#include "uikit/array_utils.h"
#include "uikit/color_utils.h"

namespace {

using platform::ColorModel;

// REQUIRE ends the test case when the colour is empty, so the field reads below only run with a
// value; each channel uses doctest's default Approx tolerance.
void CheckColor(const std::optional<platform::Color>& color, double r, double g, double b,
                double a = 1) {
  REQUIRE(color.has_value());
  CHECK(color->red == doctest::Approx(r));
  CHECK(color->green == doctest::Approx(g));
  CHECK(color->blue == doctest::Approx(b));
  CHECK(color->alpha == doctest::Approx(a));
}

// Goes through the colour object's RGBA components, so it also works for colours built in the
// white or HSB form.
void CheckObject(const std::optional<ColorRef>& color, double r, double g, double b,
                 double a = 1) {
  REQUIRE(color.has_value());
  CheckColor(color->rgbaComponents(), r, g, b, a);
}

TEST_CASE("Colour groups answer their tones and named colours") {
  struct Case {
    int64_t group;
    int64_t tone;
    std::optional<platform::Color> expected;
  };
  const platform::Color black{0, 0, 0, 1};
  const platform::Color white{1, 1, 1, 1};
  // Each case picks a group and tone and gives either the expected colour or none for a tone the
  // group lacks.
  const Case cases[] = {
      {KRVx_VNTColorGroupOrvaneBlue, 5, platform::Color{0.259f, 0.522f, 0.957f, 1}},
      {KRVx_VNTColorGroupOrvaneBlue, 13, platform::Color{0.161f, 0.384f, 1.0f, 1}},
      {KRVx_VNTColorGroupDeepOrange, 0, platform::Color{0.984f, 0.914f, 0.906f, 1}},
      {KRVx_VNTColorGroupLime, 12, platform::Color{0.776f, 1.0f, 0.0f, 1}},
      {KRVx_VNTColorGroupBlueGrey, 9, platform::Color{0.149f, 0.196f, 0.22f, 1}},
      // The grey group has no accents of its own: black for 10 and 11, white for 12 and 13.
      {KRVx_VNTColorGroupGrey, 10, black},
      {KRVx_VNTColorGroupGrey, 11, black},
      {KRVx_VNTColorGroupGrey, 12, white},
      {KRVx_VNTColorGroupGrey, 13, white},
      {KRVx_VNTColorGroupBrown, 10, std::nullopt},
      {KRVx_VNTColorGroupBlueGrey, 10, std::nullopt},
      {KRVx_VNTColorGroupClear, 3, platform::Color{0, 0, 0, 0}},
      {KRVx_VNTColorGroupBlack, 11, black},
  };
  for (const auto& c : cases) {
    CAPTURE(c.group);
    CAPTURE(c.tone);
    auto group = KRVx_VNTColorGroup::colorGroupWithID(c.group);
    REQUIRE(group);
    if (c.expected) {
      CheckColor(group->colorWithTone(c.tone), c.expected->red, c.expected->green,
                 c.expected->blue, c.expected->alpha);
    } else {
      CHECK_FALSE(group->colorWithTone(c.tone).has_value());
    }
  }

  // Past the accents and below zero there is no tone, in every group.
  for (int64_t id = 0; id <= 21; ++id) {
    auto group = KRVx_VNTColorGroup::colorGroupWithID(id);
    CAPTURE(group->name());
    // Brown, blue-grey and grey (16, 17, 18) have ten-row tables, so their count is 10 even though
    // grey still reports accents.
    CHECK(group->toneCount() == (id == 16 || id == 17 || id == 18 ? 10u : 14u));
    CHECK_FALSE(group->colorWithTone(14).has_value());
    CHECK_FALSE(group->colorWithTone(-1).has_value());
  }

  // The lightest colour is tone 1, not tone 0.
  auto grey = KRVx_VNTColorGroup::greyColors();
  CheckColor(grey->lightestColor(), 0.961, 0.961, 0.961);
  CheckColor(grey->darkerColor(), 0.38, 0.38, 0.38);
  CheckColor(grey->statusBarColor(), 0.259, 0.259, 0.259);
}

TEST_CASE("Colour groups are found by identifier and name, archive their identifier only") {
  // Compares the shared pointers themselves, so it checks that the cache and the shared accessor
  // hand out the same instance.
  CHECK(KRVx_VNTColorGroup::colorGroupWithID(19) == KRVx_VNTColorGroup::whiteColors());
  CHECK(KRVx_VNTColorGroup::colorGroupWithID(7) == KRVx_VNTColorGroup::colorGroupWithID(7));
  // A lookup by name builds a new group, so this compares by value, which operator== reduces to
  // the identifier.
  CHECK(*KRVx_VNTColorGroup::colorGroupWithName("grey") == *KRVx_VNTColorGroup::greyColors());
  CHECK(KRVx_VNTColorGroup::colorGroupWithName("deepPurple")->identifier() == 6);
  CHECK(KRVx_VNTColorGroup::colorGroupWithID(23) == nullptr);
  CHECK(KRVx_VNTColorGroup::colorGroupWithID(-1) == nullptr);
  CHECK(KRVx_VNTColorGroup::colorGroupWithID(22)->identifier() == KRVx_VNTColorGroupBlack);
  CHECK(KRVx_VNTColorGroup::colorGroupWithName("nope") == nullptr);
  CHECK(KRVx_VNTColorGroup::colorGroupWithName("") == nullptr);
  CHECK(KRVx_VNTColorGroup::orvaneRedColors()->description().ends_with(" orvaneRed"));

  // Every identifier survives the archive; a derived group comes back black, a missing key grey.
  for (int64_t id = 0; id <= 21; ++id) {
    platform::Value coder;
    KRVx_VNTColorGroup::colorGroupWithID(id)->encodeWithCoder(coder);
    // The archive holds just one entry, the identifier key, so nothing else about the group is
    // stored.
    CHECK(coder.size() == 1);
    CHECK(KRVx_VNTColorGroup::initWithCoder(coder)->identifier() == id);
  }
  platform::Value coder;
  KRVx_VNTColorGroup::colorGroupFromTargetColor(ColorRef::rgb(0.3, 0.7, 0.2), false)
      ->encodeWithCoder(coder);
  CHECK(coder[KRVx_kVNTColorGroupIDKey].intValue() == 22);
  // A derived group archives identifier 22, and reading it back goes through the predefined path,
  // where 22 builds the black group; the derived tones are lost.
  CHECK(KRVx_VNTColorGroup::initWithCoder(coder)->identifier() == KRVx_VNTColorGroupBlack);
  // An empty Value lacks the identifier key, which the reader maps to grey (18).
  CHECK(KRVx_VNTColorGroup::initWithCoder(platform::Value())->identifier() == 18);
}

TEST_CASE("Colour groups carry their text and button colours") {
  auto blue = KRVx_VNTColorGroup::orvaneBlueColors();
  CHECK(blue->bodyTextColorOnLightestColor() == ColorRef::white(0, 0.69f));
  CHECK(blue->bodyTextColorOnDarkerColor() == ColorRef::white(1, 0.92f));
  CHECK(blue->bodyTextColorOnAccentColor() == blue->bodyTextColor());
  auto grey = KRVx_VNTColorGroup::greyColors();
  CHECK(grey->bodyTextColorOnAccentColor() == ColorRef::white(1, 0.87f));
  CHECK(grey->lightBodyTextColor() == ColorRef::white(0, 0.87f));
  CHECK(KRVx_VNTColorGroup::whiteColors()->lightBodyTextColor() == ColorRef::white(0, 0.54f));
  // The clear group's body text is fully transparent.
  CHECK(KRVx_VNTColorGroup::clearColors()->bodyTextColor().alpha() == 0);

  // Every group without its own row for them reports the body text colour.
  for (int64_t id = 0; id <= 21; ++id) {
    if (id == 0 || id == 1 || id == 2 || id == 11) continue;
    auto group = KRVx_VNTColorGroup::colorGroupWithID(id);
    CAPTURE(id);
    CHECK(group->bodyTextColorOnLighterColor() == group->bodyTextColor());
    CHECK(group->bodyTextColorOnRegularColor() == group->bodyTextColor());
    CHECK(group->bodyTextColorOnDarkerColor() == group->bodyTextColor());
    CHECK(group->bodyTextColorOnBrightAccentColor() == group->bodyTextColor());
  }

  // Grey buttons sit on the lightest tone; the others on the regular one.
  CheckColor(grey->buttonBackgroundColor(), 0.961, 0.961, 0.961);
  CheckColor(grey->buttonTextColor(), 0.38, 0.38, 0.38);
  CheckColor(KRVx_VNTColorGroup::whiteColors()->buttonBackgroundColor(), 1, 1, 1);
  // White buttons get a light grey ink at alpha 0.25 rather than a tone of their own white ladder.
  CheckColor(KRVx_VNTColorGroup::whiteColors()->buttonInkColor(), 0.961, 0.961, 0.961, 0.25);
  CheckColor(KRVx_VNTColorGroup::whiteColors()->buttonTextColor(), 0, 0, 0, 0.87);
  CheckColor(KRVx_VNTColorGroup::colorGroupWithID(20)->buttonInkColor(), 1, 1, 1, 0.1);
  CheckColor(blue->buttonInkColor(), 0.482, 0.667, 0.969, 0.5);
  CheckColor(blue->buttonActionTextColor(), 1, 1, 1);
  // The disabled backgrounds are opaque greys and do not come from the grey ladder.
  CheckColor(grey->buttonDisabledBackgroundColorDark(), 0.6, 0.6, 0.6);
  CheckColor(grey->buttonDisabledBackgroundColorLight(), 0.8, 0.8, 0.8);
}

TEST_CASE("Contrast follows WCAG 2.0 with the foreground composited") {
  const auto white = ColorRef::white(1);
  const auto black = ColorRef::white(0);
  // White luminance is 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21, whichever one
  // is the foreground.
  CHECK(KRVx_VNTColorGroup::contrastRatioForColor(white, black) == doctest::Approx(21));
  CHECK(KRVx_VNTColorGroup::contrastRatioForColor(black, white) == doctest::Approx(21));
  for (const auto& color : {ColorRef::rgb(0.3, 0.6, 0.9), white, ColorRef::rgb(1, 0, 0)}) {
    CHECK(KRVx_VNTColorGroup::contrastRatioForColor(color, color) == doctest::Approx(1));
  }
  // Transparent text does not show; a transparent background counts as opaque.
  CHECK(KRVx_VNTColorGroup::contrastRatioForColor(white.withAlpha(0), black) ==
        doctest::Approx(1));
  // The background's alpha is ignored, so black still counts as luminance 0 and the ratio stays
  // 21.
  CHECK(KRVx_VNTColorGroup::contrastRatioForColor(white, black.withAlpha(0)) ==
        doctest::Approx(21));
  // Grey 0.5 through the gamma curve: ((0.555 / 1.055)^2.4).
  CHECK(KRVx_VNTColorGroup::luminanceOfColor(ColorRef::white(0.5)) ==
        doctest::Approx(std::pow(0.555 / 1.055, 2.4)).epsilon(1e-5));
  // A pattern reads as zeros.
  auto pattern = ColorRef::pattern(nullptr);
  CHECK(KRVx_VNTCopyRGBAComponents(pattern).alpha == 0);

  struct Case {
    ColorRef color, background;
    double ratio, expected;
  };
  // The expected alphas are exact multiples of 1/128 (69, 54 and 59 parts), which is why the loop
  // compares with == and not Approx. The last case cannot reach 4.5 even fully opaque and gives
  // -1.
  const Case cases[] = {
      {black, white, 4.5, 0.5390625},
      {black, white, 3.0, 0.421875},
      {white, black, 4.5, 0.4609375},
      {ColorRef::white(0.5), ColorRef::white(0.55), 4.5, -1.0},
  };
  for (const auto& c : cases) {
    CAPTURE(c.ratio);
    CHECK(KRVx_VNTMinAlphaOfColorOnBackgroundColor(c.color, c.background, c.ratio) ==
          c.expected);
  }
  // The large-text option lowers the target ratio to 3.0, so this matches the 3.0 case above.
  CHECK(KRVx_VNTColorGroup::minAlphaOfColor(black, white, KRVx_VNTTextColorOptionLargeText) ==
        0.421875);
}

TEST_CASE("Text colours are chosen by contrast, with the house blue's exception") {
  const ColorRef blue5 = *KRVx_VNTColorGroup::orvaneBlueColors()->colorWithTone(5);
  const ColorRef blue6 = *KRVx_VNTColorGroup::orvaneBlueColors()->colorWithTone(6);
  struct Case {
    ColorRef background;
    uint64_t options;
    std::optional<ColorRef> expected;
  };
  const ColorRef white = ColorRef::white(1, 1);
  const ColorRef black = ColorRef::white(0, 1);
  // Each case gives a background, the option bits and the text colour expected at full alpha.
  const Case cases[] = {
      {blue5, 0, white},  // the exception: white reaches only about 3.56
      {blue6, 0, white},
      {blue5, KRVx_VNTTextColorOptionLargeText, white},  // 3.56 passes for large text
      {blue5, KRVx_VNTTextColorOptionKeepAlpha, black},  // about 5.9
      {blue5, KRVx_VNTTextColorOptionDarkestFirst, black},
      {ColorRef::white(0.1), KRVx_VNTTextColorOptionDarkestFirst, white},
      {ColorRef::white(0.95), 0, black},
  };
  for (const auto& c : cases) {
    CAPTURE(c.options);
    CHECK(KRVx_VNTColorGroup::textColorOnColor(c.background, 1, c.options) == c.expected);
  }

  // Faint text that may not be raised fails; otherwise a faint choice is raised to the least alpha that reaches the ratio.
  CHECK_FALSE(KRVx_VNTColorGroup::textColorOnColor(ColorRef::white(1), 0.2,
                                                   KRVx_VNTTextColorOptionKeepAlpha));
  // Without KeepAlpha the faint black is raised to 69/128, the same least alpha that black on
  // white needed for 4.5 above.
  auto raised = KRVx_VNTColorGroup::textColorOnColor(ColorRef::white(1), 0.2, 0);
  REQUIRE(raised);
  CHECK(raised->whiteComponents()->first == 0);
  CHECK(raised->alpha() == 0.5390625);
  // A choice already above its least alpha that still fails cannot be helped.
  const ColorRef grey = ColorRef::white(0.6, 1);
  // Opaque grey 0.6 has luminance about 0.319, so on white it reaches only 1.05 / 0.369 ≈ 2.85;
  // its alpha is already 1, so raising it cannot help. The brace form builds a one-element span.
  CHECK_FALSE(KRVx_VNTColorGroup::textColorFromChoices({&grey, 1}, ColorRef::white(1), 0));

  // Lightest first: white is tried before black whatever the order given.
  const ColorRef choices[] = {black, white};
  // On grey 0.5 (luminance about 0.214) white reaches about 3.98 and black about 5.28. Both pass
  // the large-text 3.0, so the order option decides which comes back.
  CHECK(KRVx_VNTColorGroup::textColorFromChoices(choices, ColorRef::white(0.5),
                                                 KRVx_VNTTextColorOptionLightestFirst |
                                                     KRVx_VNTTextColorOptionLargeText) ==
        white);
  CHECK(KRVx_VNTColorGroup::textColorFromChoices(choices, ColorRef::white(0.5),
                                                 KRVx_VNTTextColorOptionLargeText) == black);
  // An RGB white has no white level: no exception for it.
  const ColorRef rgbWhite = ColorRef::rgb(1, 1, 1);
  // The exception is keyed on a white level, and a colour built as RGB has no white form.
  CHECK_FALSE(KRVx_VNTColorGroup::exceptionColorFromChoices({&rgbWhite, 1}, blue5, 0));
}

// Hue, saturation and value to RGB by the chroma construction, independent of the library's.
platform::Color ReferenceRGB(double h, double s, double v) {
  // Chroma is value times saturation; hp places the hue in one of six sectors. For hue 1/3, hp is
  // 2, fmod gives 0 and x becomes 0, so only green carries the chroma.
  const double c = v * s;
  const double hp = h * 6;
  const double x = c * (1 - std::fabs(std::fmod(hp, 2) - 1));
  double r = 0, g = 0, b = 0;
  if (hp < 1) { r = c; g = x; }
  else if (hp < 2) { r = x; g = c; }
  else if (hp < 3) { g = c; b = x; }
  else if (hp < 4) { g = x; b = c; }
  else if (hp < 5) { r = x; b = c; }
  else { r = c; b = x; }
  // Adding m = v − c lifts all three channels so the largest one equals the value.
  const double m = v - c;
  return {r + m, g + m, b + m, 1};
}

TEST_CASE("Groups derived from a target colour follow its hue") {
  // Target: hue 1/3 (green), saturation 0.4, brightness 0.3.
  const ColorRef target = ColorRef::hsb(1.0 / 3, 0.4, 0.3);
  const double h = 1.0 / 3;
  // Saturation is raised to 0.6 (d = 0) and brightness to 0.5 (e = 0).
  struct Case {
    int64_t tone;
    double saturation, brightness;
  };
  // Tones past 5 lose brightness through a linear and a quadratic term in the distance from tone
  // 5, 4 and 16 for tone 9. Tone 9's saturation evaluates to 0.7, since the first term is zero.
  // The float literals match the single-precision constants the derivation uses.
  const Case cases[] = {
      {0, 0.06f, 0.95f},
      {5, 0.6f, 0.5f},
      {9, 0.6 * 0.0 + 0.7f * 1.0, 0.5f - 0.03585714f * 4 - 0.0064285714f * 16},
      {10, 0.49f, 1.0},
      {13, 1.0, 0.92f},
  };
  // The target matches no predefined regular tone, so the checked lookup still derives a group.
  auto group = KRVx_VNTColorGroup::colorGroupFromTargetColor(target);
  CHECK(group->identifier() == 22);
  CHECK(group->name().empty());
  CHECK(group->toneCount() == 14);
  for (const auto& c : cases) {
    CAPTURE(c.tone);
    const platform::Color expected = ReferenceRGB(h, c.saturation, c.brightness);
    CheckColor(group->colorWithTone(c.tone), expected.red, expected.green, expected.blue);
  }

  // A white-only target keeps its zero saturation throughout.
  auto tint = KRVx_VNTTintFromTargetColor(ColorRef::white(0.8), 7);
  REQUIRE(tint);
  // Tone 7 is two steps past 5, hence the factors 2 and 4; the base brightness 0.8 is kept, and
  // zero saturation makes all three channels equal.
  const double b7 = 0.8f - 0.03585714f * 2 - 0.0064285714f * 4;
  CheckObject(tint, b7, b7, b7);

  // A target equal to a predefined regular tone gives that group, unless unchecked.
  for (int64_t id : {0, 7, 16, 18}) {
    const ColorRef regular = KRVx_VNTColorGroup::colorGroupWithID(id)->regularColor();
    CHECK(KRVx_VNTColorGroup::colorGroupFromTargetColor(regular)->identifier() == id);
    // With the check turned off, even an exact regular tone gives a derived group, identifier 22.
    CHECK(KRVx_VNTColorGroup::colorGroupFromTargetColor(regular, false)->identifier() == 22);
  }
  // Derived groups are equal to each other, as their identifiers are.
  CHECK(*KRVx_VNTColorGroup::colorGroupFromTargetColor(target) ==
        *KRVx_VNTColorGroup::colorGroupFromTargetColor(ColorRef::rgb(1, 0, 0), false));

  // A pattern has no form to derive tones from: the grey group, never tones from a missing colour.
  const auto pattern = ColorRef::pattern(nullptr);
  CHECK_FALSE(KRVx_VNTTintFromTargetColor(pattern, 3));
  // With no tone to derive, the factory falls back to grey (18) instead of building a group from
  // an empty colour.
  CHECK(KRVx_VNTColorGroup::colorGroupFromTargetColor(pattern)->identifier() == 18);
}

TEST_CASE("The average colour of an image region undoes premultiplication") {
  // 3 x 2 pixels, ARGB32 premultiplied words: the left 2 x 2 block is red, green, blue and
  // half-transparent white; the right column is black.
  auto word = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    // Packs alpha into the top byte, then red, green and blue, as one 32-bit word.
    return (a << 24) | (r << 16) | (g << 8) | b;
  };
  // Row 0 holds red, green and black, and row 1 holds blue, half-transparent white and black, so
  // the 2 x 2 region covers the first two pixels of each row.
  const uint32_t pixels[] = {word(255, 255, 0, 0), word(255, 0, 255, 0), word(255, 0, 0, 0),
                             word(255, 0, 0, 255), word(128, 128, 128, 128), word(255, 0, 0, 0)};
  std::vector<uint8_t> bytes(sizeof pixels);
  std::memcpy(bytes.data(), pixels, sizeof pixels);
  auto image = platform::Image::withPixels(3, 2, platform::PixelFormat::ARGB32Premultiplied,
                                           std::move(bytes));
  auto average = KRVx_VNTAverageColorOfOpaqueImage(*image, platform::Rect(0, 0, 2, 2));
  REQUIRE(average);
  // Premultiplied sums: A = (3 * 255 + 128) / 4, each channel (255 + 128) / 4.
  const double a = (3 * 255 + 128) / 4.0;
  const double c = (255 + 128) / 4.0;
  const platform::Color got = *average->rgbaComponents();
  for (double channel : {got.red, got.green, got.blue}) CHECK(std::fabs(channel - c / a) <= 1.0 / 255);
  CHECK(std::fabs(got.alpha - a / 255) <= 1.0 / 255);

  // A single opaque black pixel averages to itself.
  auto corner = KRVx_VNTAverageColorOfOpaqueImage(*image, platform::Rect(2, 0, 1, 1));
  CheckColor(corner->rgbaComponents(), 0, 0, 0, 1);
  // A region starting at x = 3 lies past the three-pixel width, so no average is given.
  CHECK_FALSE(KRVx_VNTAverageColorOfOpaqueImage(*image, platform::Rect(3, 0, 2, 2)));
  // A zero-width region has no pixels to average and also gives none.
  CHECK_FALSE(KRVx_VNTAverageColorOfOpaqueImage(*image, platform::Rect(0, 0, 0, 2)));
}

TEST_CASE("Colour and array helpers") {
  CHECK(KRVx_zov_requiresLightContent(ColorRef::rgb(0, 0, 0)));
  CHECK_FALSE(KRVx_zov_requiresLightContent(ColorRef::rgb(1, 1, 1)));
  // Only RGB colours have a perceived luminance; others count as 1.
  CHECK(KRVx_zov_perceivedLuminance(ColorRef::white(0)) == 1.0);
  // Interpolation is linear on all four components, including alpha: a quarter of the way from
  // clear black gives (0.25, 0.125, 0, 0.25).
  CHECK(KRVx_zov_interpolateFromColor(ColorRef::white(0, 0), ColorRef::rgb(1, 0.5, 0, 1), 0.25) ==
        ColorRef::rgb(0.25, 0.125, 0, 0.25));

  const std::vector<int> keys = {3, 1, 2, 1};
  const std::vector<std::string> objects = {"c", "a", "b", "a2", "extra"};
  // The objects are ordered by their paired keys and keep their order among equal keys, so "a"
  // stays before "a2". The surplus "extra" has no key and is dropped.
  CHECK(KRVx_zov_sortArray(keys, objects, std::less<int>()) ==
        std::vector<std::string>{"a", "a2", "b", "c"});
  // Fewer objects than keys is an error and throws.
  CHECK_THROWS_AS(KRVx_zov_sortArray(keys, std::vector<std::string>{"x"}, std::less<int>()),
                  platform::Exception);
  const std::vector<int> none;
  // On an empty array, the all-pass test is vacuously true and the any-pass test false, whatever
  // the predicate returns.
  CHECK(KRVx_zov_allObjectsPassTest<int>(none, [](int, size_t) { return false; }));
  CHECK_FALSE(KRVx_zov_anyObjectPassesTest<int>(none, [](int, size_t) { return true; }));
  // The predicate tests the index, so indices 1 and 3 are kept, and both hold the value 1.
  CHECK(KRVx_zov_filteredArrayUsingPredicate<int>(keys, [](int, size_t i) { return i % 2; }) ==
        std::vector<int>{1, 1});
}

}  // namespace
