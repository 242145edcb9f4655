#pragma once

// Test support (included by tests only): panorama tile images drawn with Cairo.

#include <cmath>
#include <memory>

#include "base/reffed_ptr.h"
#include "platform/graphics/bitmap_context.h"
#include "renderer/image_data.h"
#include "renderer/image_data_cf.h"

namespace panorama_test {

// An opaque equirectangular image of width x height pixels whose columns are painted by
// colourOf(yaw of the column's centre, 0..2π).
template <class ColourOf>
std::shared_ptr<platform::Image> EquirectangularImage(int width, int height, ColourOf colourOf) {
  auto context = platform::BitmapContext::createRGB(width, height);
  context->setAntialias(false);
  for (int x = 0; x < width; ++x) {
    const double yaw = (x + 0.5) / width * 2 * M_PI;
    context->setFillColor(colourOf(yaw));
    context->fillRect(platform::Rect(x, 0, 1, height));
  }
  return context->makeImage();
}

inline krvcore::base::reffed_ptr<krvcore::renderer::ImageData> TileImage(
    const std::shared_ptr<platform::Image>& image) {
  return krvcore::renderer::ios::CGImageImageData::CreateFromCGImage(
      image, krvcore::renderer::ios::kFormatConversionNone);
}

}  // namespace panorama_test
