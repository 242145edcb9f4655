/*
 * Holds a colour as a model plus RGBA components, or as a shared pattern image. Each accessor
 * answers only for the models that carry its data and returns nullopt otherwise. HSBFromRGB and
 * RGBFromHSB convert between RGB and hue, saturation and brightness, each in 0..1.
 */
#include "platform/graphics/color_object.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/image.h"

namespace platform {

ColorObject ColorObject::white(double white, double alpha) {
  ColorObject color(Color::white(white, alpha));
  // Marking the colour Monochrome makes whiteComponents answer, reading the grey level from the
  // red component, and makes hsbComponents decline.
  color.model_ = ColorModel::Monochrome;
  return color;
}

ColorObject ColorObject::hsb(double hue, double saturation, double brightness, double alpha) {
  // The colour is converted once and kept as RGB, so hsbComponents recomputes the values, and a
  // grey comes back with hue 0.
  return ColorObject(RGBFromHSB({hue, saturation, brightness, alpha}));
}

ColorObject ColorObject::pattern(std::shared_ptr<const Image> image) {
  ColorObject color;
  color.model_ = ColorModel::Pattern;
  color.components_ = {0, 0, 0, 0};
  color.pattern_ = std::move(image);
  return color;
}

std::optional<Color> ColorObject::rgbaComponents() const {
  // Monochrome colours answer here too, with their stored components.
  if (model_ == ColorModel::Pattern) return std::nullopt;
  return components_;
}

std::optional<std::pair<double, double>> ColorObject::whiteComponents() const {
  if (model_ != ColorModel::Monochrome) return std::nullopt;
  return std::pair{components_.red, components_.alpha};
}

std::optional<HSBA> ColorObject::hsbComponents() const {
  if (model_ != ColorModel::RGB) return std::nullopt;
  return HSBFromRGB(components_);
}

ColorObject ColorObject::withAlpha(double alpha) const {
  ColorObject copy = *this;
  // A pattern's alpha is left unchanged.
  if (model_ != ColorModel::Pattern) copy.components_.alpha = alpha;
  return copy;
}

bool ColorObject::operator==(const ColorObject& other) const {
  if (model_ != other.model_) return false;
  // Patterns are equal only when they share the same image object, not when their pixels match.
  if (model_ == ColorModel::Pattern) return pattern_ == other.pattern_;
  return components_ == other.components_;
}

HSBA HSBFromRGB(const Color& rgba) {
  const double maximum = std::max({rgba.red, rgba.green, rgba.blue});
  const double minimum = std::min({rgba.red, rgba.green, rgba.blue});
  const double delta = maximum - minimum;
  // For example, (1, 0.5, 0) has a maximum of 1 and a delta of 1, so saturation is 1 and
  // brightness is 1. Greys, whose delta is 0, get hue 0.
  HSBA result{0, maximum > 0 ? delta / maximum : 0, maximum, rgba.alpha};
  if (delta <= 0) return result;
  double hue;
  if (maximum == rgba.red) {
    hue = (rgba.green - rgba.blue) / delta;
  } else if (maximum == rgba.green) {
    hue = 2 + (rgba.blue - rgba.red) / delta;
  } else {
    hue = 4 + (rgba.red - rgba.green) / delta;
  }
  hue /= 6;
  // The red sector goes negative when blue exceeds green: (1, 0, 0.5) gives -0.5 / 6, which wraps
  // to 0.917.
  if (hue < 0) hue += 1;
  result.hue = hue;
  return result;
}

Color RGBFromHSB(const HSBA& hsba) {
  const double v = hsba.brightness;
  const double s = hsba.saturation;
  // Hue wraps into 0..1, so 1.25 becomes 0.25 and -0.25 becomes 0.75.
  double h = std::fmod(hsba.hue, 1.0);
  if (h < 0) h += 1;
  if (s <= 0) return {v, v, v, hsba.alpha};
  const double sector = h * 6;
  // If adding 1 to a tiny negative hue rounds to exactly 1, sector is 6, and % 6 turns it into
  // sector 0 (red).
  const int i = static_cast<int>(std::floor(sector)) % 6;
  const double f = sector - std::floor(sector);
  // For example, h = 0.25 with s = v = 1 gives sector 1.5, i = 1 and f = 0.5. Then p = 0 and q =
  // 0.5, so the result is (0.5, 1, 0).
  const double p = v * (1 - s);
  const double q = v * (1 - s * f);
  const double t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: return {v, t, p, hsba.alpha};
    case 1: return {q, v, p, hsba.alpha};
    case 2: return {p, v, t, hsba.alpha};
    case 3: return {p, q, v, hsba.alpha};
    case 4: return {t, p, v, hsba.alpha};
    default: return {v, p, q, hsba.alpha};
  }
}

}  // namespace platform
