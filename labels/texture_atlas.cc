/*
 * Keeps glyph and icon images in GL textures: TextureAtlas owns the texture state and its single
 * use, and MutableTextureAtlas adds a CPU image, a layout that hands out regions and, for some
 * formats, a Cairo context. Drawing goes through UseCGContext, which runs a block under the atlas
 * mutex and widens a band of dirty rows; UploadToGLIfNeeded later sends that band or the whole
 * image, swapping red and blue around the upload for colour atlases. Regions use bottom-up rows
 * while pixel memory is top-down, so row accesses convert through height - 1 - y or height - max.
 */
#include "labels/texture_atlas.h"

#include <algorithm>
#include <utility>

#include "platform/gl/gles.h"

namespace krvcore {
namespace vector {

using base::MutexLock;

void TextureAtlas::UploadToGLIfNeeded() {
  MutexLock lock(&mutex_);
  // needs_upload_ starts true, so the first call uploads; later calls do nothing until something
  // sets it again.
  if (!needs_upload_) return;
  if (texture_) texture_->UploadImageData();
  needs_upload_ = false;
}

void TextureAtlas::UsingRef() {
  MutexLock lock(&mutex_);
  if (in_use_ || !texture_) return;
  // in_use_ takes whatever the texture's UsingRef answers, so a take that fails leaves the atlas
  // free to try again.
  in_use_ = texture_->UsingRef();
}

void TextureAtlas::UsingUnref() {
  MutexLock lock(&mutex_);
  // Guarding on in_use_ pairs each drop with one successful take.
  if (!in_use_) return;
  texture_->UsingUnref();
  in_use_ = false;
}

bool TextureAtlas::in_use() {
  MutexLock lock(&mutex_);
  return in_use_;
}

void TextureAtlas::CreateTextureState(const std::string& name,
                                      base::reffed_ptr<renderer::ImageData> image) {
  texture_ = base::MakeReffed<renderer::TextureState>(
      std::move(image), renderer::TextureState::kTextureUnit0, false, GL_LINEAR, GL_LINEAR,
      GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  texture_->set_name(name);
}

// dirty_min_row_ at height and dirty_max_row_ at 0 form an empty band.
MutableTextureAtlas::MutableTextureAtlas(const std::string& name, int32_t width, int32_t height,
                                         uint32_t gl_format, uint32_t gl_type,
                                         bool has_premultiplied_alpha,
                                         const TextureAtlasLayoutFactory& factory)
    : TextureAtlas(width, height), layout_(factory.Create(width, height)), dirty_min_row_(height) {
  image_ = base::MakeReffed<renderer::MutableImageData>(
      width, height, gl_format, gl_type, has_premultiplied_alpha, has_premultiplied_alpha);
  // Only byte RGBA and byte alpha atlases get a Cairo context; for any other format context_ stays
  // null and drawing blocks must write the pixels themselves.
  if (gl_format == GL_RGBA && gl_type == GL_UNSIGNED_BYTE) {
    context_ = platform::BitmapContext::createWithMemory(
        image_->pixels().data(), width, height, static_cast<size_t>(width) * 4,
        platform::PixelFormat::ARGB32Premultiplied, platform::BitmapAlpha::Premultiplied);
  } else if (gl_format == GL_ALPHA && gl_type == GL_UNSIGNED_BYTE) {
    // Coverage (glyphs) is drawn through an alpha context; Cairo takes its rows at a width that
    // is a multiple of 4, which every glyph atlas has.
    context_ = platform::BitmapContext::createWithMemory(
        image_->pixels().data(), width, height, static_cast<size_t>(width),
        platform::PixelFormat::Alpha8, platform::BitmapAlpha::Premultiplied);
  }
  CreateTextureState(name, image_);
}

void MutableTextureAtlas::UseCGContext(
    const std::function<platform::Rect(TextureAtlasCanvas&)>& block) {
  MutexLock lock(&mutex_);
  TextureAtlasCanvas canvas;
  canvas.context = context_.get();
  canvas.pixels = image_->pixels().data();
  canvas.bytes_per_row = static_cast<size_t>(width()) * image_->texel_size();
  canvas.width = width();
  canvas.height = height();
  // Changes the block makes to the Cairo state, such as clips or transforms, are undone before the
  // next block runs.
  if (context_) context_->saveGState();
  const platform::Rect changed = block(canvas);
  if (context_) context_->restoreGState();
  // Marking and flagging happen under the lock held for the drawing, so an upload, which takes the
  // same lock, never sees drawn pixels whose rows are not yet marked.
  MarkRegionAsChanged(changed);
  needs_upload_ = true;
}

bool MutableTextureAtlas::AllocateRegion(int width, int height, TextureAtlasRegion* out) {
  MutexLock lock(&mutex_);
  return layout_->AllocateRegion(width, height, out);
}

void MutableTextureAtlas::ReleaseRegion(const TextureAtlasRegion& region) {
  MutexLock lock(&mutex_);
  layout_->ReleaseRegion(region);
}

size_t MutableTextureAtlas::AllocatedRegionsCount() {
  MutexLock lock(&mutex_);
  return layout_->AllocatedRegionsCount();
}

void MutableTextureAtlas::DrawImageInRegion(const platform::Image& image,
                                            const TextureAtlasRegion& region, int32_t border,
                                            int32_t width, int32_t height) {
  UseCGContext([&](TextureAtlasCanvas& canvas) {
    // Without a context nothing is drawn, yet the region is still marked for upload.
    if (canvas.context != nullptr) {
      canvas.context->drawImage(image, canvas.CairoRect(platform::Rect(
                                           region.x + border, region.y + border, width, height)));
    }
    return platform::Rect(region.x, region.y, region.width, region.height);
  });
}

renderer::SpriteIconRegion MutableTextureAtlas::VisibleRegion(const TextureAtlasRegion& region) {
  MutexLock lock(&mutex_);
  const std::vector<uint8_t>& pixels = image_->pixels();
  const size_t texel = image_->texel_size();
  const size_t bytes_per_row = static_cast<size_t>(width()) * texel;
  return renderer::VisibleSpriteRegion(
      {region.x, region.y, region.width, region.height}, width(), height(),
      [&](int32_t x, int32_t y) {
        // The callback is asked in bottom-up coordinates, so y 0 reads the last row in memory.
        const uint8_t* first =
            pixels.data() + static_cast<size_t>(height() - 1 - y) * bytes_per_row + x * texel;
        return std::any_of(first, first + texel, [](uint8_t byte) { return byte != 0; });
      });
}

void MutableTextureAtlas::ClearRegion(const TextureAtlasRegion& region) {
  UseCGContext([&](TextureAtlasCanvas& canvas) {
    const platform::Rect whole(region.x, region.y, region.width, region.height);
    if (canvas.context != nullptr) {
      canvas.context->clearRect(canvas.CairoRect(whole));
    } else {
      // Without a context each row of the region is zeroed through Row, which maps bottom-up rows
      // to memory.
      for (int32_t y = region.y; y < region.y + region.height; ++y) {
        std::fill_n(canvas.Row(y) + region.x, region.width, uint8_t{0});
      }
    }
    return whole;
  });
}

// Rows outside the atlas (or a rectangle that is not finite) cannot be uploaded: the band is
// kept within 0..height.
void MutableTextureAtlas::MarkRegionAsChanged(const platform::Rect& rect) {
  const auto row = [this](double value) {
    // Written as !(value > 0) so that NaN clamps to 0 along with negatives.
    if (!(value > 0)) return 0;
    if (value >= height()) return height();
    return static_cast<int32_t>(value);
  };
  // The bottom is only lowered and the top only raised: with height 256, marking rows 10 to 30 and
  // then 50 to 60 leaves the band 10 to 60.
  if (dirty_min_row_ > rect.minY()) dirty_min_row_ = row(rect.minY());
  dirty_max_row_ = std::max(dirty_max_row_, row(rect.maxY()));
}

void MutableTextureAtlas::SetNeedsUpload() {
  MutexLock lock(&mutex_);
  needs_upload_ = true;
}

// Cairo's colour pixels are native-endian ARGB words, B G R A in memory on the machines we
// build for, while the atlas texture takes R G B A: red and blue are swapped in the rows going
// to GL and swapped back after, so Cairo keeps blending over its own layout.
void MutableTextureAtlas::SwapRedBlue(int32_t first_gl_row, int32_t count) {
  // Alpha atlases and atlases without a context are uploaded as they stand.
  if (!context_ || context_->format() != platform::PixelFormat::ARGB32Premultiplied) return;
  const size_t row_bytes = static_cast<size_t>(width()) * 4;
  uint8_t* begin = image_->pixels().data() + static_cast<size_t>(first_gl_row) * row_bytes;
  uint8_t* end = begin + static_cast<size_t>(count) * row_bytes;
  for (uint8_t* p = begin; p < end; p += 4) std::swap(p[0], p[2]);
}

// Only the band of rows drawn since the last upload goes to GL; GL rows count from the top.
void MutableTextureAtlas::UploadToGLIfNeeded() {
  MutexLock lock(&mutex_);
  if (!needs_upload_ || !texture()) return;
  // An empty band, as on the first upload or after SetNeedsUpload with nothing drawn, sends the
  // whole image.
  if (dirty_max_row_ <= dirty_min_row_) {
    SwapRedBlue(0, height());
    texture()->UploadImageData();
    SwapRedBlue(0, height());
  } else {
    // Bottom-up rows min to max start at top-down row height - max: height 256 with the band 10 to
    // 30 gives first 226 and count 20, memory rows 226 to 245.
    const int32_t first = height() - dirty_max_row_;
    const int32_t count = dirty_max_row_ - dirty_min_row_;
    SwapRedBlue(first, count);
    texture()->UploadSubImageData(first, count);
    SwapRedBlue(first, count);
    // The band is reset only after a partial upload; on the full path it is already empty.
    dirty_min_row_ = height();
    dirty_max_row_ = 0;
  }
  needs_upload_ = false;
}

}  // namespace vector
}  // namespace krvcore
