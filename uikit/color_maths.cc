/*
 * Computes contrast-based colour choices: relative luminance of linearised channels, the contrast
 * ratio of a possibly translucent foreground composited over a background, the least alpha a
 * colour needs to reach a ratio, tinted and accent tones derived from a target's hue, saturation
 * and brightness, and the text colour picked for a background. The text methods of
 * KRVx_VNTColorGroup run in one path: the exception check for the blue group, optional ordering by
 * luminance, then each choice tested at its own alpha and, unless alpha must be kept, at the least
 * alpha that reaches the ratio. Colours without RGB components read as transparent black
 * throughout.
 */
#include <algorithm>
#include <cmath>

#include "uikit/array_utils.h"
#include "uikit/color_group.h"

namespace {

// The palette's constants are single precision, widened to double.
constexpr double kLinearThreshold = 0.03928f;
// Saturations at or below this count as grey, so tints and accents keep a grey target's saturation
// instead of imposing a coloured one.
constexpr double kNearlyGrey = 1.0 / 512;

// Maps a gamma-encoded channel in 0 to 1 to linear light, straight-line below the threshold and a
// power curve above it; for example 0.5 gives about 0.214.
double Linearised(double channel) {
  if (channel <= kLinearThreshold) return channel / 12.92f;
  return std::pow((channel + 0.055f) / 1.055f, 2.4f);
}

// Hue, saturation and brightness of a target, a white-only colour counting as an
// unsaturated one of that brightness; none for a colour with neither form.
std::optional<platform::HSBA> TargetHSB(const ColorRef& target) {
  if (auto hsb = target.hsbComponents()) return hsb;
  // Any white level becomes the brightness, with hue and saturation 0 and full alpha.
  if (auto white = target.whiteComponents()) return platform::HSBA{0, 0, white->first, 1};
  return std::nullopt;
}

}  // namespace

// Weights the linear channels, so white gives 1 and black gives 0.
double KRVx_VNTRelativeLuminanceOfRGBComponents(double red, double green, double blue) {
  return 0.2126f * Linearised(red) + 0.7152f * Linearised(green) + 0.0722f * Linearised(blue);
}

double KRVx_VNTContrastRatioOfRGBAComponents(const KRVx_VNTColorRGBA& foreground,
                                             const KRVx_VNTColorRGBA& background) {
  const double a = foreground.alpha;
  // Blends each channel by the foreground alpha, so the ratio is that of what is seen rather than
  // of the bare foreground; the background's own alpha is never read.
  auto over = [a](double f, double b) { return b * (1 - a) + f * a; };
  const double composite = KRVx_VNTRelativeLuminanceOfRGBComponents(
      over(foreground.red, background.red), over(foreground.green, background.green),
      over(foreground.blue, background.blue));
  const double back =
      KRVx_VNTRelativeLuminanceOfRGBComponents(background.red, background.green, background.blue);
  // Lighter over darker, each plus 0.05: white on black gives 1.05 / 0.05 = 21, and equal colours
  // give 1.
  return (std::max(composite, back) + 0.05f) / (std::min(composite, back) + 0.05f);
}

KRVx_VNTColorRGBA KRVx_VNTCopyRGBAComponents(const ColorRef& color) {
  switch (color.model()) {
    case platform::ColorModel::RGB:
    case platform::ColorModel::Monochrome: {
      const platform::Color c = *color.rgbaComponents();
      return {c.red, c.green, c.blue, c.alpha};
    }
    // Pattern colours have no components here and fall through to transparent black.
    case platform::ColorModel::Pattern:
      break;
  }
  return {0, 0, 0, 0};
}

double KRVx_VNTMinAlphaOfColorOnBackgroundColor(const ColorRef& color, const ColorRef& background,
                                                double ratio) {
  KRVx_VNTColorRGBA foreground = KRVx_VNTCopyRGBAComponents(color);
  KRVx_VNTColorRGBA back = KRVx_VNTCopyRGBAComponents(background);
  // Both are made opaque first, so the check asks whether even full alpha reaches the ratio; -1
  // means no alpha can.
  foreground.alpha = 1;
  back.alpha = 1;
  if (ratio > KRVx_VNTContrastRatioOfRGBAComponents(foreground, back)) return -1.0;
  double low = 0;
  double high = 1;
  // Bisects alpha in [0, 1], moving high down whenever mid already reaches the ratio, until the
  // bracket is narrower than 0.01; returning high errs toward the more opaque side.
  do {
    const double mid = (low + high) / 2;
    foreground.alpha = mid;
    if (KRVx_VNTContrastRatioOfRGBAComponents(foreground, back) < ratio) {
      low = mid;
    } else {
      high = mid;
    }
  } while (high - low > 0.01f);
  return high;
}

std::optional<ColorRef> KRVx_VNTTintFromTargetColor(const ColorRef& target, int64_t tone) {
  auto hsb = TargetHSB(target);
  if (!hsb) return std::nullopt;
  const double t = static_cast<double>(tone);

  // Tones 0 to 5 blend from a pale saturation at tone 0 (0.06 when s is 0.6, 0.12 when s is 1) up
  // to the clamped s at tone 5; tones above 5 move toward a fuller one reached at tone 9, where s
  // of 1 gives 1 and s of 0.6 gives 0.7.
  double saturation = hsb->saturation;
  if (saturation > kNearlyGrey) {
    // Clamps into [0.6, 1], so d runs from 0 to 1.
    const double s = saturation < 0.6f ? 0.6f : std::min(saturation, 1.0);
    const double d = (s - 0.6f) / 0.4f;
    if (tone <= 5) {
      const double w = t / 5;
      saturation = w * s + (1 - w) * (0.12f * d + 0.06f * (1 - d));
    } else {
      const double u = (t - 5) * 0.25f;
      saturation = (1 - u) * s + u * (d + 0.7f * (1 - d));
    }
  }

  // Brightness is clamped into [0.5, 1]. At tone 0 it is 0.95 when b is 0.5 and 1 when b is 1,
  // blending to b at tone 5; beyond 5 it falls by a quadratic in k, so tone 9 gives b minus about
  // 0.246.
  const double b = hsb->brightness < 0.5f ? 0.5f : std::min(hsb->brightness, 1.0);
  double brightness;
  if (tone <= 5) {
    const double w = t / 5;
    const double e = 2 * (b - 0.5f);
    brightness = w * b + (1 - w) * (0.95f * (1 - e) + e);
  } else {
    const double k = t - 5;
    brightness = b - 0.03585714f * k - 0.0064285714f * k * k;
  }
  return ColorRef::hsb(hsb->hue, saturation, brightness, 1);
}

std::optional<ColorRef> KRVx_VNTAccentFromTargetColor(const ColorRef& target, int64_t tone) {
  // Indexed by tone - 10, so the four entries serve tones 10 to 13.
  static constexpr double kSaturations[] = {0.49f, 0.75f, 1.0f, 1.0f};
  static constexpr double kBrightnesses[] = {1.0f, 1.0f, 1.0f, 0.92f};
  auto hsb = TargetHSB(target);
  if (!hsb || !KRVx_VNTColorGroup::colorToneIsAccent(tone)) return std::nullopt;
  const size_t i = static_cast<size_t>(tone - 10);
  // A grey target keeps its own saturation, while brightness still comes from the table.
  const double saturation = hsb->saturation > kNearlyGrey ? kSaturations[i] : hsb->saturation;
  return ColorRef::hsb(hsb->hue, saturation, kBrightnesses[i], 1);
}

double KRVx_VNTColorGroup::contrastRatioForColor(const ColorRef& color,
                                                 const ColorRef& background) {
  // Only the background is made opaque; the colour keeps its alpha and is composited over it.
  KRVx_VNTColorRGBA back = KRVx_VNTCopyRGBAComponents(background);
  back.alpha = 1;
  return KRVx_VNTContrastRatioOfRGBAComponents(KRVx_VNTCopyRGBAComponents(color), back);
}

double KRVx_VNTColorGroup::luminanceOfColor(const ColorRef& color) {
  const KRVx_VNTColorRGBA c = KRVx_VNTCopyRGBAComponents(color);
  return KRVx_VNTRelativeLuminanceOfRGBComponents(c.red, c.green, c.blue);
}

double KRVx_VNTColorGroup::minContrastRatioForOptions(uint64_t options) {
  // Large text needs a ratio of 3.0, all other text 4.5.
  return (options & KRVx_VNTTextColorOptionLargeText) ? 3.0 : 4.5;
}

double KRVx_VNTColorGroup::minAlphaOfColor(const ColorRef& color, const ColorRef& background,
                                           uint64_t options) {
  return KRVx_VNTMinAlphaOfColorOnBackgroundColor(color, background,
                                                  minContrastRatioForOptions(options));
}

std::optional<ColorRef> KRVx_VNTColorGroup::exceptionColorFromChoices(
    std::span<const ColorRef> choices, const ColorRef& background, uint64_t options) {
  // White text stays on the house blue's regular and next darker tone, where the brand wants
  // it, although it falls a little short of the ratio for body text.
  constexpr uint64_t kExcluded = KRVx_VNTTextColorOptionLargeText |
                                 KRVx_VNTTextColorOptionKeepAlpha |
                                 KRVx_VNTTextColorOptionDarkestFirst;
  // Any one of these options turns the exception off.
  if (options & kExcluded) return std::nullopt;
  const bool offersWhite = std::any_of(choices.begin(), choices.end(), [](const ColorRef& c) {
    auto white = c.whiteComponents();
    // Only a choice of exactly full white enables the exception.
    return white && white->first == 1.0;
  });
  if (!offersWhite) return std::nullopt;
  auto blue = orvaneBlueColors();
  // Compares against tones 5 and 6 of the blue group; the white returned is opaque whatever alpha
  // the choices carry.
  if (background == ColorRef(*blue->colorWithTone(5)) ||
      background == ColorRef(*blue->colorWithTone(6))) {
    return ColorRef::white(1, 1);
  }
  return std::nullopt;
}

std::optional<ColorRef> KRVx_VNTColorGroup::textColorFromChoices(
    std::span<const ColorRef> choices, const ColorRef& background, uint64_t options) {
  if (auto exception = exceptionColorFromChoices(choices, background, options)) return exception;

  // The order of choices is kept unless an order option is set; DarkestFirst wins when both are
  // set, sorting by ascending luminance with keys narrowed to float.
  std::vector<ColorRef> ordered(choices.begin(), choices.end());
  if (options & (KRVx_VNTTextColorOptionDarkestFirst | KRVx_VNTTextColorOptionLightestFirst)) {
    const bool ascending = options & KRVx_VNTTextColorOptionDarkestFirst;
    std::vector<float> keys;
    for (const auto& choice : ordered) keys.push_back(static_cast<float>(luminanceOfColor(choice)));
    ordered = KRVx_zov_sortArray(keys, ordered, [ascending](float a, float b) {
      return ascending ? a < b : a > b;
    });
  }

  const double ratio = minContrastRatioForOptions(options);
  for (const auto& choice : ordered) {
    // The first choice that passes at its own alpha is returned unchanged.
    if (contrastRatioForColor(choice, background) >= ratio) return choice;
    if (options & KRVx_VNTTextColorOptionKeepAlpha) continue;
    const double least = KRVx_VNTMinAlphaOfColorOnBackgroundColor(choice, background, ratio);
    // Otherwise the choice is raised to the least alpha that reaches the ratio, provided one
    // exists (the -1 fails least > 0) and the choice's own alpha is not above it; else the next
    // choice is tried, and none is returned after the last.
    if (least > 0 && choice.alpha() <= least) return choice.withAlpha(least);
  }
  return std::nullopt;
}

std::optional<ColorRef> KRVx_VNTColorGroup::textColorOnColor(const ColorRef& background,
                                                             double textAlpha, uint64_t options) {
  // White then black, both at the requested alpha, so white wins when both pass at their own
  // alpha.
  const ColorRef choices[] = {ColorRef::white(1, textAlpha), ColorRef::white(0, textAlpha)};
  return textColorFromChoices(choices, background, options);
}
