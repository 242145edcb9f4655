#pragma once

#include <memory>

#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"

// Image operations of the kits' icons: colouring an image's silhouette, blending it with a
// colour, fading it, and mirroring it for right-to-left layouts. Each makes a new image at the
// screen's scale and keeps the source's cap insets.

// The image's shape in the colour: its alpha, the colour everywhere.
std::shared_ptr<const platform::Image> KRVx_ZOVColorBlendImage(const platform::Image& image,
                                                               const platform::Color& color);

// The image blended with the colour in the mode, kept inside the image's own shape. With the
// multiply mode a translucent colour multiplies opaquely and then scales the result's alpha by
// the colour's alpha.
std::shared_ptr<const platform::Image> KRVx_zov_imageWithBlendMode(const platform::Image& image,
                                                                   platform::BlendMode mode,
                                                                   const platform::Color& color);

class KRVx_ZOVUtilities {
 public:
  // The image drawn at the alpha; flipped for right to left when the source is flagged to flip.
  static std::shared_ptr<const platform::Image> imageByApplyingAlpha(double alpha,
                                                                     const platform::Image& image);
};

bool KRVx_ZOVFlipsForRightToLeftLayoutDirection(const platform::Image& image);
// The same bitmap and scale in the up-mirrored orientation, which drawing mirrors.
std::shared_ptr<const platform::Image> KRVx_ZOVFlippedImageForRTL(const platform::Image& image);
// The image redrawn mirrored left to right into new pixels (so that a template keeps only its
// shape), its cap insets carried over.
std::shared_ptr<const platform::Image> KRVx_ZOVFlippedTemplateImageForRTL(
    const platform::Image& image);
