/*
 * Places and draws the glyphs of one face at one outline width and scale into a pool's texture
 * atlases, keeping a map from glyph id to its atlas entry. LoadGlyphs runs LoadGlyphsSync on the
 * set's queue and posts the result to a callback queue; LoadGlyphsSync measures the glyphs,
 * allocates a padded region per inked glyph, and groups consecutive glyphs sharing an atlas into a
 * Batch that DrawBatch rasterises in one pass. Glyphs already in the map are skipped, so repeated
 * loads redo nothing; GetGlyph and GetGlyphs read the map under the same mutex.
 */
#include "labels/glyph_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/internal_report.h"
#include "labels/atlas_pixel_size.h"

namespace krvcore {
namespace vector {
namespace text {

using base::MutexLock;

// Glyphs placed in one atlas but not drawn yet, and the rows their regions cover.
struct GlyphSet::Batch {
  base::reffed_ptr<MutableTextureAtlas> atlas;
  std::vector<uint16_t> glyphs;
  std::vector<platform::Point> positions;
  // Start outside any row so the first region sets both bounds.
  double low = 1e8;
  double high = -1;
};

GlyphSet::GlyphSet(base::reffed_ptr<TextureAtlasPool> pool,
                   std::shared_ptr<platform::DispatchQueue> queue, std::shared_ptr<GlyphFace> face,
                   float outline_width, float scale)
    : pool_(std::move(pool)),
      queue_(std::move(queue)),
      face_(std::move(face)),
      font_full_name_(face_->full_name()),
      font_size_(face_->size()),
      outline_width_(outline_width),
      scale_(scale) {}

bool GlyphSet::Matches(const GlyphFace& face, float outline_width, float scale) const {
  // A filled set never matches an outlined one, however close the widths.
  if ((outline_width_ > 0) != (outline_width > 0)) return false;
  if (std::fabs(face.size() - font_size_) > 1e-5) return false;
  if (std::fabs(outline_width - outline_width_) > 1e-5f || std::fabs(scale - scale_) > 1e-5f) {
    return false;
  }
  // The same face object matches at once; otherwise two faces of one font match by full name.
  if (&face == face_.get()) return true;
  return face.full_name() == font_full_name_;
}

std::optional<int32_t> GlyphSet::MarginForOutlineWidth(float outline_width) {
  // Fills get a 1-pixel margin; a NaN width is neither above nor at most 0 and gets nullopt.
  // Outlines get half the width rounded up, passed through AtlasPixelSize, plus 1: 2.8 gives
  // ceil(1.4) = 2 before that.
  if (!(outline_width > 0)) return outline_width <= 0 ? std::optional<int32_t>(1) : std::nullopt;
  const std::optional<int32_t> half = AtlasPixelSize(std::ceil(outline_width * 0.5f));
  if (!half) return std::nullopt;
  return *half + 1;
}

void GlyphSet::LoadGlyphs(std::vector<uint16_t> glyphs,
                          std::shared_ptr<platform::DispatchQueue> callback_queue,
                          std::function<void(bool)> callback) {
  // A new reference keeps the set alive through the load and its callback even after a cache clear
  // drops it.
  base::reffed_ptr<GlyphSet> self(this, base::kTakeNewRef);
  queue_->async([self, glyphs = std::move(glyphs), callback_queue = std::move(callback_queue),
                 callback = std::move(callback)]() mutable {
    const bool result = self->LoadGlyphsSync(glyphs);
    // The set's reference moves into the callback task, so it is released on the callback queue; a
    // null callback only drops it.
    callback_queue->async([self = std::move(self), callback = std::move(callback), result] {
      if (callback) callback(result);
    });
  });
}

bool GlyphSet::LoadGlyphsSync(const std::vector<uint16_t>& glyphs) {
  if (glyphs.empty()) return true;
  std::vector<platform::Rect> rects;
  // Measured before taking mutex_; the face locks its own mutex.
  const std::optional<platform::Rect> all = face_->BoundingRects(glyphs, &rects);
  const std::optional<int32_t> margin = MarginForOutlineWidth(outline_width_);
  MutexLock lock(&mutex_);
  if (!all || !margin) {
    // emplace leaves existing entries, so only glyphs not yet in the map are marked as errors.
    for (uint16_t glyph : glyphs) glyphs_.emplace(glyph, TextureAtlasGlyph::ErrorGlyph());
    return false;
  }
  const int32_t p = *margin;
  Batch batch;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const uint16_t glyph = glyphs[i];
    // Skips glyphs loaded before and repeats within this list, whose first copy already made an
    // entry.
    if (glyphs_.count(glyph) != 0) continue;
    platform::Rect r = rects[i];
    if (!std::isfinite(r.size.width) || !std::isfinite(r.size.height)) r = platform::Rect();
    // Glyphs without ink get an entry that needs no atlas space.
    if (r.size.width <= 0 || r.size.height <= 0) {
      glyphs_.emplace(glyph, TextureAtlasGlyph::EmptyGlyph());
      continue;
    }
    // The integral box: origin floored, far edges ceiled.
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    // Example: minX -0.3 and maxX 4.2 give x0 -1 and width 6.
    r = platform::Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
    // Region in atlas pixels: width 6 with margin 1 at scale 2 is (6 + 2) * 2 = 16.
    const std::optional<int32_t> width =
        AtlasPixelSize((static_cast<float>(r.size.width) + 2.0f * p) * scale_);
    const std::optional<int32_t> height =
        AtlasPixelSize((static_cast<float>(r.size.height) + 2.0f * p) * scale_);
    TextureAtlasRegion region;
    base::reffed_ptr<MutableTextureAtlas> atlas;
    if (width && height) atlas = pool_->AllocateRegion(*width, *height, &region);
    if (!atlas) {
      KRV_REPORT_ERROR_INTERNAL("Failed to allocate a region of size (%d,%d) for glyph %d.",
                                width.value_or(-1), height.value_or(-1), glyph);
      glyphs_.emplace(glyph, TextureAtlasGlyph::ErrorGlyph());
      // Glyphs placed before the failure are still drawn; later glyphs in the list get no entry.
      DrawBatch(&batch);
      return false;
    }
    // A new atlas starts a new batch once the previous one is drawn.
    if (atlas != batch.atlas) {
      DrawBatch(&batch);
      batch.atlas = atlas;
    }
    // Bounds in points: the integral box grown by the margin on every side.
    const platform::Rect bounds(r.minX() - p, r.minY() - p, r.size.width + 2 * p,
                                r.size.height + 2 * p);
    glyphs_.emplace(glyph, base::MakeReffed<TextureAtlasGlyph>(region, bounds, atlas->texture()));
    batch.glyphs.push_back(glyph);
    // Glyph origin inside the atlas in points: region x 100 at scale 2, margin 1 and minX -1 give
    // 50 + 1 + 1 = 52, drawn at pixel 104.
    batch.positions.push_back({region.x / scale_ + p - r.minX(), region.y / scale_ + p - r.minY()});
    batch.low = std::min<double>(batch.low, region.y);
    batch.high = std::max<double>(batch.high, region.y + region.height);
  }
  // Every batch is drawn while mutex_ is held, so GetGlyph on another thread waits until the
  // pixels are in.
  DrawBatch(&batch);
  return true;
}

// One pass over the atlas for the whole batch, announced as one band of full rows. Coverage is
// copied, not blended: a region is drawn once, over transparent pixels. The atlas's rows run
// bottom-up, its alpha context's top-down.
void GlyphSet::DrawBatch(Batch* batch) const {
  if (batch->atlas && !batch->glyphs.empty()) {
    batch->atlas->UseCGContext([&](TextureAtlasCanvas& canvas) {
      for (size_t i = 0; i < batch->glyphs.size(); ++i) {
        const std::optional<GlyphFace::Bitmap> bitmap =
            face_->Rasterize(batch->glyphs[i], outline_width_, scale_);
        // A glyph that fails to rasterise keeps its entry and leaves its region as it was.
        if (!bitmap || !canvas.context) continue;
        const auto origin_x = static_cast<int32_t>(std::lround(batch->positions[i].x * scale_));
        const auto origin_y = static_cast<int32_t>(std::lround(batch->positions[i].y * scale_));
        // Y is flipped for the top-down context: canvas height 512, origin 104 and top 20 put the
        // bitmap's first row at 388.
        canvas.context->copyAlphaMask(bitmap->coverage.data(), bitmap->width, bitmap->rows,
                                      static_cast<size_t>(bitmap->width),
                                      origin_x + bitmap->left,
                                      canvas.height - origin_y - bitmap->top);
      }
      // The rows from the lowest to the highest region of the batch, across the full width.
      return platform::Rect(0, batch->low, canvas.width, batch->high - batch->low);
    });
  }
  // Reset so the same Batch can collect the next atlas's glyphs; the caller replaces atlas.
  batch->glyphs.clear();
  batch->positions.clear();
  batch->low = 1e8;
  batch->high = -1;
}

base::reffed_ptr<TextureAtlasGlyph> GlyphSet::GetGlyph(uint16_t glyph) {
  MutexLock lock(&mutex_);
  auto it = glyphs_.find(glyph);
  // Null only for glyphs never handled; empty and error glyphs have entries.
  return it == glyphs_.end() ? nullptr : it->second;
}

bool GlyphSet::GetGlyphs(const uint16_t* glyphs, size_t count,
                         base::reffed_ptr<TextureAtlasGlyph>* out) {
  MutexLock lock(&mutex_);
  bool all = true;
  // out needs count slots; each is set, null for glyphs not in the map, and the result says
  // whether none was null.
  for (size_t i = 0; i < count; ++i) {
    auto it = glyphs_.find(glyphs[i]);
    out[i] = it == glyphs_.end() ? nullptr : it->second;
    all = all && out[i] != nullptr;
  }
  return all;
}

std::string GlyphSet::StringValue() {
  MutexLock lock(&mutex_);
  char text[512];
  // snprintf cuts a longer description at the buffer's 511 characters.
  std::snprintf(text, sizeof(text),
                "[font name: %s, size: %f, outline width: %f, glyph count: %lu]",
                font_full_name_.c_str(), font_size_, static_cast<double>(outline_width_),
                static_cast<unsigned long>(glyphs_.size()));
  return text;
}

}  // namespace text
}  // namespace vector
}  // namespace krvcore
