#include "labels/texture_atlas_layout.h"

#include <algorithm>
#include <iterator>

namespace krvcore {
namespace vector {

// An exact fit is taken as it was; otherwise the largest entry strictly bigger in both
// dimensions lends its corner, and the rest of it is given up.
bool TextureAtlasLayoutShelf::TakeFreeRegion(int width, int height, TextureAtlasRegion* out) {
  auto candidate = free_.end();
  int64_t candidate_area = -1;
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->width == width && it->height == height) {
      *out = *it;
      free_.erase(it);
      allocated_.push_back(*out);
      return true;
    }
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
  if (TakeFreeRegion(width, height, out)) return true;
  TextureAtlasRegion region;
  region.width = width;
  region.height = height;
  if (cursor_x_ + width <= this->width()) {
    if (shelf_y_ + height > this->height()) return false;
    region.x = cursor_x_;
    region.y = shelf_y_;
    cursor_x_ += width;
    shelf_height_ = std::max(shelf_height_, height);
  } else {
    if (this->width() < width || shelf_y_ + shelf_height_ + height > this->height()) return false;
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

}  // namespace vector
}  // namespace krvcore
