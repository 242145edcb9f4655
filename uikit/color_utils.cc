/*
 * Colour helpers: a perceived luminance on raw RGB channels with a light-content threshold,
 * channel-wise interpolation between two colours, and the average colour of an image region, found
 * by drawing the region into a one-pixel bitmap and undoing premultiplication.
 */
#include "uikit/color_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"

double KRVx_zov_perceivedLuminance(const ColorRef& color) {
  // Every model other than RGB, monochrome included, gives 1.0, so such colours never require
  // light content.
  if (color.model() != platform::ColorModel::RGB) return 1.0;
  const platform::Color c = *color.rgbaComponents();
  return 0.299f * c.red + 0.587f * c.green + 0.114f * c.blue;
}

bool KRVx_zov_requiresLightContent(const ColorRef& color) {
  return KRVx_zov_perceivedLuminance(color) < 0.55f;
}

ColorRef KRVx_zov_interpolateFromColor(const ColorRef& from, const ColorRef& to, double percent) {
  const KRVx_VNTColorRGBA a = KRVx_VNTCopyRGBAComponents(from);
  const KRVx_VNTColorRGBA b = KRVx_VNTCopyRGBAComponents(to);
  // percent is not clamped, so values outside 0 to 1 extrapolate past the two colours.
  auto mix = [percent](double x, double y) { return x * (1 - percent) + y * percent; };
  return ColorRef::rgb(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue),
                       mix(a.alpha, b.alpha));
}

std::optional<ColorRef> KRVx_VNTAverageColorOfOpaqueImage(const platform::Image& image,
                                                          const platform::Rect& rect) {
  if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) ||
      !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height)) {
    return std::nullopt;
  }
  // Grows the rectangle outward to whole pixels and clips it to the image: x of -2.5 and width 10
  // on a 4-pixel-wide image gives columns 0 to 4.
  const double x0 = std::max(0.0, std::floor(rect.origin.x));
  const double y0 = std::max(0.0, std::floor(rect.origin.y));
  const double x1 = std::min<double>(image.pixelWidth(), std::ceil(rect.origin.x + rect.size.width));
  const double y1 =
      std::min<double>(image.pixelHeight(), std::ceil(rect.origin.y + rect.size.height));
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  auto cut = image.cropped(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                           static_cast<int>(y1 - y0));
  if (!cut) return std::nullopt;

  // The Copy blend makes the drawn crop replace the pixel instead of mixing with its initial
  // contents; drawing the whole crop into one pixel is what reduces it to a single colour.
  auto pixel = platform::BitmapContext::createRGB(1, 1);
  if (!pixel) return std::nullopt;
  pixel->setBlendMode(platform::BlendMode::Copy);
  pixel->drawImage(*cut, platform::Rect(0, 0, 1, 1));
  // One premultiplied ARGB32 word in the machine's byte order.
  uint32_t word = 0;
  std::memcpy(&word, pixel->bytes().data(), sizeof word);
  const double a = (word >> 24) & 0xff;
  const double r = (word >> 16) & 0xff;
  const double g = (word >> 8) & 0xff;
  const double b = word & 0xff;
  // Zero alpha returns transparent black instead of dividing by zero; otherwise dividing each
  // premultiplied channel by alpha undoes it, so r of 64 at alpha 128 gives 0.5.
  if (a <= 0) return ColorRef::rgb(0, 0, 0, 0);
  return ColorRef::rgb(r / a, g / a, b / a, a / 255);
}
