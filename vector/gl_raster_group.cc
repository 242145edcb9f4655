/*
 * Turns encoded raster bytes into texture images and each raster into one textured quad entity
 * covering its tile. A raster's style at the tile zoom supplies a colour matrix. With no matrix
 * the image is decoded straight to RGB 565; with one it is decoded to 8-bit pixels, recoloured,
 * and then packed to 565 when opaque or kept as RGBA when not. `AddRaster` ties each image to a
 * pooled texture, the shared quad and the direct texture shader, and blends it when the tile is an
 * overlay or the image has alpha.
 */
#include "vector/gl_raster_group.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/internal_report.h"
#include "model/color_matrix.h"
#include "platform/gl/gles.h"
#include "renderer/image_data_cf.h"
#include "renderer/texture_state_pooled.h"
#include "tiles/model_style.h"
#include "tiles/style_table.h"
#include "vector/vector_map_entity.h"
#include "vector/vector_map_resources.h"

namespace krvcore {
namespace vector {

namespace {

using renderer::ios::CFDataImageData;

uint8_t Scaled(float value) {
  // Rounds to the nearest integer and clamps, so 300.4 becomes 255 and -2 becomes 0.
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// The matrix works on straight colours: premultiplied pixels are divided by their alpha first
// and multiplied again afterwards.
void TransformPremultiplied(std::vector<uint8_t>* pixels, const model::ColorMatrix& matrix) {
  // Steps one RGBA pixel at a time; trailing bytes that do not make a whole pixel are left
  // untouched.
  for (size_t p = 0; p + 4 <= pixels->size(); p += 4) {
    uint8_t* px = pixels->data() + p;
    const float alpha = px[3];
    // Alpha 0 is skipped to avoid a division by zero, and alpha 255 needs no change. For example,
    // red 64 at alpha 128 becomes 64 × 255 / 128 = 127.5, which rounds to 128.
    if (alpha > 0 && alpha < 255) {
      for (int c = 0; c < 3; ++c) px[c] = Scaled(px[c] * 255.0f / alpha);
    }
  }
  matrix.Transform(pixels->data(), pixels->size(), model::ColorMatrix::kRGBA);
  for (size_t p = 0; p + 4 <= pixels->size(); p += 4) {
    uint8_t* px = pixels->data() + p;
    const float alpha = px[3];
    // Remultiplies every pixel that is not opaque, so a pixel of alpha 0 ends with zero colour
    // whatever the matrix produced. Continuing the example, 128 × 128 / 255 rounds back to 64.
    if (alpha < 255) {
      for (int c = 0; c < 3; ++c) px[c] = Scaled(px[c] * alpha / 255.0f);
    }
  }
}

}  // namespace

base::reffed_ptr<renderer::ImageData> GLRasterGroup::DecodeRasterImage(
    const platform::Data& data, const model::ColorMatrix& matrix) {
  if (matrix.empty()) {
    // With nothing to recolour, the decoder packs the image to 565 itself.
    return CFDataImageData::CreateFromCFData(data, renderer::ios::kFormatConversionRGB565);
  }
  base::reffed_ptr<renderer::ImageData> image =
      CFDataImageData::CreateFromCFData(data, renderer::ios::kFormatConversionNone);
  auto* decoded = dynamic_cast<CFDataImageData*>(image.get());
  // An image of another class or of non-byte components is returned decoded but not recoloured.
  if (decoded == nullptr || decoded->type() != GL_UNSIGNED_BYTE) return image;
  const int32_t width = decoded->GetWidth();
  const int32_t height = decoded->GetHeight();
  // Pixel count as `size_t`, so the product cannot overflow 32 bits. A 16×16 image gives 256
  // pixels: 768 RGB bytes, packed into 512.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> pixels(decoded->data().begin(), decoded->data().end());
  // The size check keeps the matrix inside the buffer; a shorter buffer falls through to the
  // unrecoloured return at the end.
  if (decoded->format() == GL_RGB && pixels.size() >= count * 3) {
    matrix.Transform(pixels.data(), count * 3, model::ColorMatrix::kRGB);
    std::vector<uint8_t> packed(count * 2);
    renderer::ios::ConvertRGB888ToRGB565(pixels.data(), reinterpret_cast<uint16_t*>(packed.data()),
                                         count);
    // The packed result reports no alpha and no premultiplication, matching the opaque 565 path
    // taken when there is no matrix.
    return base::MakeReffed<CFDataImageData>(platform::Data(std::move(packed)), width, height,
                                             GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, false);
  }
  if (decoded->format() == GL_RGBA && pixels.size() >= count * 4) {
    if (decoded->IsPremultiplied()) {
      TransformPremultiplied(&pixels, matrix);
    } else {
      matrix.Transform(pixels.data(), count * 4, model::ColorMatrix::kRGBA);
    }
    // The alpha and premultiplied flags are carried over from the decoded image, since recolouring
    // does not change the layout.
    return base::MakeReffed<CFDataImageData>(platform::Data(std::move(pixels)), width, height,
                                             GL_RGBA, GL_UNSIGNED_BYTE, decoded->HasAlpha(),
                                             decoded->IsPremultiplied());
  }
  // Grey images have no colours to transform.
  return image;
}

void GLRasterGroup::AddRaster(const KRVTileCoords& coords, const RasterRef& raster,
                              const ZOrdering& ordering, const KRVStyleTable& style_table,
                              renderer::PassID pass, bool overlay_mode) {
  // A null entry adds nothing.
  if (!raster) return;
  const std::shared_ptr<KRVModelStyle> style =
      style_table.styleForStylingID(raster->stylingID(), coords.zoom());
  // A raster with no style at this zoom is decoded with the empty matrix.
  base::reffed_ptr<renderer::ImageData> image = DecodeRasterImage(
      raster->data(), style ? style->colorTransformMatrix() : model::ColorMatrix::EmptyMatrix());
  // The log names the tile and the raster's encoding so the failing raster can be found; the
  // raster is then skipped.
  if (!image) {
    KRVCLog("Failed to decode raster %s (raster.encoding=%d)", coords.stringValue().c_str(),
            raster->encoding());
    return;
  }
  const auto& resources = tile_resources();
  // Without resources the decoded image is dropped and no entity is added, with no log.
  if (!resources || !resources->sharedResources() || !resources->resources()) return;
  const auto& shared = resources->sharedResources();
  // The pool lives as long as the shared resources that own it.
  const std::shared_ptr<KRVTexturePool> pool(shared, shared->texturePool());
  auto texture = base::MakeReffed<PooledTextureState>(
      pool, image, renderer::TextureState::kTextureUnit0, false, GL_LINEAR, GL_LINEAR,
      GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);

  ZOrdering entity_ordering = ordering;
  // Every raster of a group sits in sublayer 0 of the group's ordering.
  entity_ordering.sublayer = 0;
  auto entity = base::MakeReffed<KRVVectorMapEntity>(entity_ordering);
  entity->SetVertexData(resources->resources()->quadVertexData(), pass);
  entity->SetState(texture, pass);
  entity->SetState(resources->resources()->directTextureShader(), pass);
  // Premultiplied images need the premultiplied blend; straight-alpha ones use the basic blend. An
  // opaque base raster gets no blend state and overwrites what lies below it.
  if (overlay_mode || image->HasAlpha()) {
    entity->SetState(image->IsPremultiplied() ? shared->premultipliedAlphaBlend()
                                              : shared->basicBlend(),
                     pass);
  }
  entities_.push_back(std::move(entity));
}

}  // namespace vector
}  // namespace krvcore
