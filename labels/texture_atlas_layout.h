#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/texture_atlas_region.h"

namespace krvcore {
namespace vector {

// Packs regions into a width x height rectangle. Knows nothing of pixels and has no lock: its
// atlas locks around every call.
class TextureAtlasLayout : public base::ReferenceCounted {
 public:
  TextureAtlasLayout(int32_t width, int32_t height) : width_(width), height_(height) {}

  // No layout places a negative size. A zero-sized request is placed like any other and takes
  // no room.
  static bool IsPlaceableSize(int width, int height) { return width >= 0 && height >= 0; }

  // True with `out` filled when there was room; false and `out` untouched otherwise.
  virtual bool AllocateRegion(int width, int height, TextureAtlasRegion* out) = 0;
  // A region that is not allocated is ignored.
  virtual void ReleaseRegion(const TextureAtlasRegion& region) = 0;
  virtual size_t AllocatedRegionsCount() const = 0;
  virtual void Clear() = 0;

  void SetTextureCoordinates(TextureAtlasRegion* region) const {
    region->SetTextureCoordinates(width_, height_);
  }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 protected:
  ~TextureAtlasLayout() override = default;

 private:
  const int32_t width_;
  const int32_t height_;
};

class TextureAtlasLayoutFactory {
 public:
  virtual ~TextureAtlasLayoutFactory() = default;
  virtual base::reffed_ptr<TextureAtlasLayout> Create(int width, int height) const = 0;
};

// Rows of regions ("shelves") filled left to right; released regions are reused whole.
class TextureAtlasLayoutShelf : public TextureAtlasLayout {
 public:
  TextureAtlasLayoutShelf(int32_t width, int32_t height) : TextureAtlasLayout(width, height) {}

  bool AllocateRegion(int width, int height, TextureAtlasRegion* out) override;
  void ReleaseRegion(const TextureAtlasRegion& region) override;
  size_t AllocatedRegionsCount() const override { return allocated_.size(); }
  void Clear() override;

 protected:
  ~TextureAtlasLayoutShelf() override = default;

 private:
  bool TakeFreeRegion(int width, int height, TextureAtlasRegion* out);

  int32_t cursor_x_ = 0;
  int32_t shelf_y_ = 0;
  int32_t shelf_height_ = 0;
  std::vector<TextureAtlasRegion> allocated_;
  std::vector<TextureAtlasRegion> free_;
};

class TextureAtlasLayoutShelfFactory : public TextureAtlasLayoutFactory {
 public:
  base::reffed_ptr<TextureAtlasLayout> Create(int width, int height) const override;
};

// Free rectangles split in two at every allocation (the smallest rectangle that fits is
// chosen); released regions go back to the free list as they are, without merging.
class TextureAtlasLayoutGuillotine : public TextureAtlasLayout {
 public:
  TextureAtlasLayoutGuillotine(int32_t width, int32_t height);
  bool AllocateRegion(int width, int height, TextureAtlasRegion* out) override;
  void ReleaseRegion(const TextureAtlasRegion& region) override;
  size_t AllocatedRegionsCount() const override { return allocated_.size(); }
  void Clear() override;
  const std::vector<TextureAtlasRegion>& free_rectangles() const { return free_; }

 protected:
  ~TextureAtlasLayoutGuillotine() override = default;

 private:
  std::vector<TextureAtlasRegion> free_;
  std::vector<TextureAtlasRegion> allocated_;
};

class TextureAtlasLayoutGuillotineFactory : public TextureAtlasLayoutFactory {
 public:
  base::reffed_ptr<TextureAtlasLayout> Create(int width, int height) const override;
};

}  // namespace vector
}  // namespace krvcore
