#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "platform/graphics/geometry.h"

namespace platform {

class Image;

// The colour space a colour object was made in.
enum class ColorModel { RGB, Monochrome, Pattern };

// Hue, saturation and brightness, each 0..1, with alpha.
struct HSBA {
  double hue = 0;
  double saturation = 0;
  double brightness = 0;
  double alpha = 1;
};

// A colour as the interface layer hands it around: components in the model it was made in, so
// that a grey knows its white level and a pattern has neither RGB nor grey components. Plain
// RGBA colours convert implicitly into the RGB model. Immutable; any thread.
class ColorObject {
 public:
  ColorObject() = default;  // opaque black, RGB
  ColorObject(const Color& rgba) : components_(rgba) {}  // NOLINT: a colour is a colour object
  static ColorObject rgb(double red, double green, double blue, double alpha = 1) {
    return ColorObject(Color{red, green, blue, alpha});
  }
  static ColorObject white(double white, double alpha = 1);
  static ColorObject hsb(double hue, double saturation, double brightness, double alpha = 1);
  // A colour that tiles an image; it has no components of its own.
  static ColorObject pattern(std::shared_ptr<const Image> image);
  // Transparent black in RGB.
  static ColorObject clear() { return rgb(0, 0, 0, 0); }

  ColorModel model() const { return model_; }
  // Red, green, blue and alpha of an RGB or grey colour; none for a pattern.
  std::optional<Color> rgbaComponents() const;
  // The white level and alpha, for a grey colour only.
  std::optional<std::pair<double, double>> whiteComponents() const;
  // Hue, saturation and brightness, for an RGB colour only.
  std::optional<HSBA> hsbComponents() const;
  // Alpha of any colour (1 for a pattern).
  double alpha() const { return model_ == ColorModel::Pattern ? 1.0 : components_.alpha; }
  // The same colour with another alpha; a pattern stays itself.
  ColorObject withAlpha(double alpha) const;
  const std::shared_ptr<const Image>& patternImage() const { return pattern_; }

  // Equal when made in the same model with the same components (patterns: the same image).
  bool operator==(const ColorObject& other) const;

 private:
  ColorModel model_ = ColorModel::RGB;
  Color components_{0, 0, 0, 1};
  std::shared_ptr<const Image> pattern_;
};

// Hue, saturation and brightness of RGB components (hue 0 for greys).
HSBA HSBFromRGB(const Color& rgba);
// RGB components of a hue, saturation and brightness; hue wraps into 0..1.
Color RGBFromHSB(const HSBA& hsba);

}  // namespace platform
