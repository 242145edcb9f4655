/*
 * Blends a grey over an opaque grey into one opaque grey, and answers the colour unchanged
 * otherwise.
 */
#include "base/stackshot/flatten_color.h"

namespace {

bool IsGrey(const platform::Color& color) {
  return color.red == color.green && color.green == color.blue;
}

}  // namespace

platform::Color KRVx_TVCSFlattenMonochromeColorOnOpaqueBackground(
    const platform::Color& color, const platform::Color& background) {
  // Requires alpha to be exactly 1.0.
  if (!IsGrey(color) || !IsGrey(background) || background.alpha != 1.0) return color;
  // Alpha blend on red, which equals green and blue: a white of 1 at alpha 0.5 over 0 gives 0.5.
  const double white = (color.red - background.red) * color.alpha + background.red;
  return platform::Color::white(white, 1.0);
}
