/*
 * Re-renders images into new bitmaps for tinting, blend fills, fading and right-to-left flipping.
 * Redraw holds the shared steps: a context sized in pixels at the main screen's scale, the
 * caller's drawing into the full pixel rectangle, and the source's cap insets put back on the
 * result. Each drawing uses a copy of the source with empty cap insets.
 */
#include "uikit/image_blend.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/ui/screen.h"

namespace {

using ImagePtr = std::shared_ptr<const platform::Image>;

// A transparent context of the image's size at the screen's scale, handed to `draw` with the
// image's rectangle in pixels; the result keeps the source's cap insets. The context runs y down
// like the image, so images are drawn upright without the flip a y-up context needs.
ImagePtr Redraw(const platform::Image& image,
                const std::function<void(platform::BitmapContext&, const platform::Rect&)>& draw) {
  const double scale = platform::Screen::mainScreen()->scale();
  const platform::Size size = image.size();
  // Sizes round up and never fall below one pixel: 24 points at scale 3 give 72, 0.3 points at
  // scale 2 give 1, and 0 gives 1.
  const int width = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
  const int height = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
  auto context = platform::BitmapContext::createRGB(width, height);
  // A context that fails to be created gives a null image, which imageByApplyingAlpha checks for.
  if (!context) return nullptr;
  context->setAntialias(true);
  draw(*context, platform::Rect(0, 0, width, height));
  std::shared_ptr<platform::Image> result = context->makeImage(scale);
  const platform::EdgeInsets& caps = image.capInsets();
  if (caps.top > 0 || caps.left > 0 || caps.bottom > 0 || caps.right > 0) {
    return result->resizableWithCapInsets(caps);
  }
  return result;
}

}  // namespace

ImagePtr KRVx_ZOVColorBlendImage(const platform::Image& image, const platform::Color& color) {
  return Redraw(image, [&](platform::BitmapContext& context, const platform::Rect& all) {
    context.drawImage(*image.resizableWithCapInsets({}), all);
    // SourceIn keeps the fill only where the image has alpha, so the result is the colour in the
    // image's silhouette.
    context.setBlendMode(platform::BlendMode::SourceIn);
    context.setFillColor(color);
    context.fillRect(all);
  });
}

ImagePtr KRVx_zov_imageWithBlendMode(const platform::Image& image, platform::BlendMode mode,
                                     const platform::Color& color) {
  const auto whole = image.resizableWithCapInsets({});
  return Redraw(image, [&](platform::BitmapContext& context, const platform::Rect& all) {
    context.drawImage(*whole, all);
    context.setBlendMode(mode);
    platform::Color fill = color;
    double alpha = 1;
    // Multiply fills at full opacity and applies the colour's alpha separately. DestinationIn with
    // white at alpha 0.5 halves every pixel's alpha, so an opaque pixel ends at 0.5.
    if (mode == platform::BlendMode::Multiply) {
      alpha = color.alpha;
      fill.alpha = 1;
    }
    context.setFillColor(fill);
    context.fillRect(all);
    if (alpha != 1) {
      context.setBlendMode(platform::BlendMode::DestinationIn);
      context.setFillColor(platform::Color::white(1, alpha));
      context.fillRect(all);
    }
    // Kept inside the image's shape: what a clip to the image's alpha leaves of the drawing.
    context.setBlendMode(platform::BlendMode::DestinationIn);
    context.drawImage(*whole, all);
  });
}

ImagePtr KRVx_ZOVUtilities::imageByApplyingAlpha(double alpha, const platform::Image& image) {
  ImagePtr result = Redraw(image, [&](platform::BitmapContext& context, const platform::Rect& all) {
    // The context alpha scales everything drawn after it.
    context.setAlpha(alpha);
    context.drawImage(*image.resizableWithCapInsets({}), all);
  });
  // A source flagged to flip for right-to-left comes back with the UpMirrored orientation.
  if (result && KRVx_ZOVFlipsForRightToLeftLayoutDirection(image)) {
    return KRVx_ZOVFlippedImageForRTL(*result);
  }
  return result;
}

bool KRVx_ZOVFlipsForRightToLeftLayoutDirection(const platform::Image& image) {
  return image.flipsForRightToLeftLayoutDirection();
}

ImagePtr KRVx_ZOVFlippedImageForRTL(const platform::Image& image) {
  return image.withScale(image.scale(), platform::ImageOrientation::UpMirrored);
}

ImagePtr KRVx_ZOVFlippedTemplateImageForRTL(const platform::Image& image) {
  // Returning to Up first undoes any mirrored orientation, so the pixel flip below is the only
  // one. The translate followed by scale(-1, 1) sends x to width minus x.
  const auto upright = image.orientation() == platform::ImageOrientation::Up
                           ? image.resizableWithCapInsets({})
                           : image.withScale(image.scale(), platform::ImageOrientation::Up)
                                 ->resizableWithCapInsets({});
  return Redraw(image, [&](platform::BitmapContext& context, const platform::Rect& all) {
    context.translate(all.size.width, 0);
    context.scale(-1, 1);
    context.drawImage(*upright, all);
  });
}
