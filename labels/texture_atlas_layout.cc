/*
 * Two packers sit behind one interface. The shelf fills rows left to right with a cursor, reuses
 * released regions and resets once nothing is held. The guillotine splits free rectangles on each
 * allocation. Both record what they hand out, find releases by SamePlace, and set texture
 * coordinates on every region they store.
 */
#include "labels/texture_atlas_layout.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace krvcore {
namespace vector {

// An exact fit is taken as it was; otherwise the largest entry strictly bigger in both
// dimensions lends its corner, and the rest of it is given up.
bool TextureAtlasLayoutShelf::TakeFreeRegion(int width, int height, TextureAtlasRegion* out) {
  auto candidate = free_.end();
  int64_t candidate_area = -1;
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    // An exact fit returns the stored copy, whose texture coordinates were set when it was first
    // placed.
    if (it->width == width && it->height == height) {
      *out = *it;
      free_.erase(it);
      allocated_.push_back(*out);
      return true;
    }
    // An entry that matches one dimension and is larger in the other is skipped, so a released 20
    // x 16 region cannot take a 20 x 8 request.
    if (it->width > width && it->height > height) {
      const int64_t area = int64_t{it->width} * it->height;
      if (area > candidate_area) {
        candidate = it;
        candidate_area = area;
      }
    }
  }
  if (candidate == free_.end()) return false;
  TextureAtlasRegion region;
  // The position is copied before the erase, which invalidates the candidate iterator.
  region.x = candidate->x;
  region.y = candidate->y;
  region.width = width;
  region.height = height;
  free_.erase(candidate);
  SetTextureCoordinates(&region);
  allocated_.push_back(region);
  *out = region;
  return true;
}

bool TextureAtlasLayoutShelf::AllocateRegion(int width, int height, TextureAtlasRegion* out) {
  // A negative size would take a corner of any free region and move the cursor back onto
  // regions already handed out.
  if (!IsPlaceableSize(width, height)) return false;
  if (TakeFreeRegion(width, height, out)) return true;
  TextureAtlasRegion region;
  region.width = width;
  region.height = height;
  // The ends are summed in 64 bits: a size near the int32 limit must not wrap into a fit.
  if (int64_t{cursor_x_} + width <= this->width()) {
    // The region fits beside the cursor but not in height, and a new shelf would start no lower,
    // so the request fails.
    if (int64_t{shelf_y_} + height > this->height()) return false;
    region.x = cursor_x_;
    region.y = shelf_y_;
    cursor_x_ += width;
    shelf_height_ = std::max(shelf_height_, height);
  } else {
    // In a 64 x 32 atlas holding 40 x 10 and 20 x 16, a 10 x 8 request overflows the row (60 + 10
    // > 64) and opens a shelf at y 16.
    if (this->width() < width || int64_t{shelf_y_} + shelf_height_ + height > this->height()) {
      return false;
    }
    shelf_y_ += shelf_height_;
    region.x = 0;
    region.y = shelf_y_;
    cursor_x_ = width;
    shelf_height_ = height;
  }
  SetTextureCoordinates(&region);
  allocated_.push_back(region);
  *out = region;
  return true;
}

void TextureAtlasLayoutShelf::ReleaseRegion(const TextureAtlasRegion& region) {
  auto it = std::find_if(allocated_.begin(), allocated_.end(),
                         [&](const TextureAtlasRegion& r) { return r.SamePlace(region); });
  if (it == allocated_.end()) return;
  const TextureAtlasRegion released = *it;
  allocated_.erase(it);
  // Once nothing is allocated, the cursor and free list are reset, so the whole atlas is available
  // again rather than only the released pieces.
  if (allocated_.empty()) {
    Clear();
  } else {
    free_.push_back(released);
  }
}

void TextureAtlasLayoutShelf::Clear() {
  cursor_x_ = 0;
  shelf_y_ = 0;
  shelf_height_ = 0;
  allocated_.clear();
  free_.clear();
}

base::reffed_ptr<TextureAtlasLayout> TextureAtlasLayoutShelfFactory::Create(int width,
                                                                            int height) const {
  return base::MakeReffed<TextureAtlasLayoutShelf>(width, height);
}

TextureAtlasLayoutGuillotine::TextureAtlasLayoutGuillotine(int32_t width, int32_t height)
    : TextureAtlasLayout(width, height) {
  // Starts with a single free rectangle covering the whole atlas.
  TextureAtlasLayoutGuillotine::Clear();
}

bool TextureAtlasLayoutGuillotine::AllocateRegion(int width, int height, TextureAtlasRegion* out) {
  // Every free rectangle is at least as large as a negative size, and splitting one by it would
  // free space outside the atlas.
  if (!IsPlaceableSize(width, height)) return false;
  auto best = free_.end();
  int64_t best_area = 0;
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->width < width || it->height < height) continue;
    const int64_t area = int64_t{it->width} * it->height;
    if (best == free_.end() || area < best_area) {
      best = it;
      best_area = area;
    }
  }
  if (best == free_.end()) return false;
  const TextureAtlasRegion chosen = *best;
  *best = free_.back();
  free_.pop_back();

  // Cut along the side that leaves the larger rectangle whole.
  TextureAtlasRegion above;
  above.x = chosen.x;
  above.y = chosen.y + height;
  above.height = chosen.height - height;
  TextureAtlasRegion beside;
  beside.x = chosen.x + width;
  beside.y = chosen.y;
  beside.width = chosen.width - width;
  // For 100 x 50 taken from a 512 x 512 rectangle, 46200 is not below 20600, so the strip above
  // keeps the full 512 width and the piece beside is 412 x 50.
  if (int64_t{above.height} * width < int64_t{beside.width} * height) {
    above.width = width;
    beside.height = chosen.height;
  } else {
    above.width = chosen.width;
    beside.height = height;
  }
  for (TextureAtlasRegion* part : {&above, &beside}) {
    // Empty pieces are dropped: an exact fit adds none, and a zero-width request leaves the chosen
    // rectangle whole as the piece beside it.
    if (part->width > 0 && part->height > 0) {
      SetTextureCoordinates(part);
      free_.push_back(*part);
    }
  }

  TextureAtlasRegion region;
  region.x = chosen.x;
  region.y = chosen.y;
  region.width = width;
  region.height = height;
  SetTextureCoordinates(&region);
  allocated_.push_back(region);
  *out = region;
  return true;
}

void TextureAtlasLayoutGuillotine::ReleaseRegion(const TextureAtlasRegion& region) {
  auto it = std::find_if(allocated_.begin(), allocated_.end(),
                         [&](const TextureAtlasRegion& r) { return r.SamePlace(region); });
  if (it == allocated_.end()) return;
  // The region is returned unmerged, so neighbouring free pieces stay separate.
  free_.push_back(*it);
  allocated_.erase(it);
}

void TextureAtlasLayoutGuillotine::Clear() {
  free_.clear();
  allocated_.clear();
  free_.reserve(static_cast<size_t>(std::max(width(), 0)));
  allocated_.reserve(static_cast<size_t>(std::max(width(), 0)));
  TextureAtlasRegion whole;
  whole.width = width();
  whole.height = height();
  SetTextureCoordinates(&whole);
  free_.push_back(whole);
}

base::reffed_ptr<TextureAtlasLayout> TextureAtlasLayoutGuillotineFactory::Create(int width,
                                                                                 int height) const {
  return base::MakeReffed<TextureAtlasLayoutGuillotine>(width, height);
}

}  // namespace vector
}  // namespace krvcore
