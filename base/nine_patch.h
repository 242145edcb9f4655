#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/r2_rect.h"

namespace KRVx_util_graphics_ninepatch {

// A stretchable image: marked rows and columns grow until a requested content size fits, the
// unmarked parts are kept pixel for pixel. Pixels are 32-bit values with alpha in the top byte.
// Immutable once made; queries only read, so any thread may use it.
class Ninepatch {
 public:
  // (start, length) in pixels of the image without its border.
  using Strip = std::pair<int32_t, int32_t>;
  using Range = std::pair<int32_t, int32_t>;

  // The marker colour of the border: opaque black.
  static constexpr uint32_t kMarkerColor = 0xFF000000u;
  // The largest rendering, in pixels, that Render produces.
  static constexpr int64_t kMaxRenderPixels = int64_t{64} << 20;

  virtual ~Ninepatch() = default;

  // From border-free pixels and a chunk; nothing when the chunk is short or truncated or the
  // result is not valid.
  static std::unique_ptr<Ninepatch> NewNinepatchFromChunk(const uint32_t* pixels, int32_t width,
                                                          int32_t height, const uint8_t* chunk,
                                                          size_t chunkLength, int32_t growthStep);
  static std::unique_ptr<Ninepatch> NewNinepatchExplicit(const uint32_t* pixels, int32_t width,
                                                         int32_t height,
                                                         std::vector<Strip> horizontalStrips,
                                                         std::vector<Strip> verticalStrips,
                                                         Range horizontalContent,
                                                         Range verticalContent, int32_t growthStep);

  // The size of the image grown so that a content of width x height fits.
  virtual void CalculateStretchedDimensions(int32_t width, int32_t height, int32_t* outWidth,
                                            int32_t* outHeight) const;
  // Renders into the list (resized to the stretched size). False, with the list emptied, when
  // the stretched image would exceed kMaxRenderPixels.
  virtual bool Render(int32_t width, int32_t height, std::vector<uint32_t>* pixels,
                      int32_t* outWidth, int32_t* outHeight) const;
  // Renders into a buffer of the stretched size (as CalculateStretchedDimensions gives it).
  virtual void Render(int32_t width, int32_t height, uint32_t* buffer) const;
  // Adds the content region of the stretched image to the rectangle (callers pass an empty one):
  // x [left, right], y [top, bottom]; an axis without stretchable strips gives [-1, -1].
  virtual void CalculateContentRegion(int32_t width, int32_t height, KRVx_R2Rect* rect) const;
  // The content region of the stretched image; -1 on an axis without stretchable strips.
  virtual void CalculateContentRegion(int32_t width, int32_t height, int32_t* left, int32_t* top,
                                      int32_t* right, int32_t* bottom) const;

  // Appends the chunk form (big-endian words). False when there are more strips than the
  // chunk's count bytes can hold.
  bool GetNinepatchChunk(std::vector<uint8_t>* bytes) const;
  size_t memory_usage_in_bytes() const;

  bool valid() const { return valid_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const std::vector<Strip>& horizontal_strips() const { return horizontal_strips_; }
  const std::vector<Strip>& vertical_strips() const { return vertical_strips_; }
  Range horizontal_content() const { return horizontal_content_; }
  Range vertical_content() const { return vertical_content_; }
  const std::vector<uint32_t>& pixels() const { return pixels_; }

 protected:
  Ninepatch() = default;

 private:
  friend std::unique_ptr<Ninepatch> NewNinepatchFromImage(const uint32_t*, int32_t, int32_t,
                                                          int32_t);
  struct Growth {
    double scale_x = 1;
    double scale_y = 1;
    int64_t width = 0;
    int64_t height = 0;
  };

  bool InitializeFromImage(const uint32_t* pixels, int32_t width, int32_t height);
  bool InitializeFromChunk(const uint32_t* pixels, int32_t width, int32_t height,
                           const uint8_t* chunk, size_t chunkLength);
  bool InitializeInternal();
  bool IsInsideImage() const;
  Growth CalculateGrowth(int32_t width, int32_t height) const;
  int64_t Add(int64_t length, double scale) const;
  std::vector<int32_t> MapAxis(const std::vector<Strip>& strips, int32_t size, double scale) const;
  std::pair<int64_t, int64_t> DoContentCalculation(const std::vector<Strip>& strips, Range content,
                                                   double scale) const;

  std::vector<Strip> vertical_strips_;
  std::vector<Strip> horizontal_strips_;
  Range vertical_content_{0, 0};
  Range horizontal_content_{0, 0};
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint32_t> pixels_;
  int32_t stretchable_rows_ = 0;
  int32_t stretchable_columns_ = 0;
  int32_t growth_step_ = 0;
  bool valid_ = false;
};

// From pixels with a 1-pixel marker border (width and height include it).
std::unique_ptr<Ninepatch> NewNinepatchFromImage(const uint32_t* pixels, int32_t width,
                                                 int32_t height, int32_t growthStep);
std::unique_ptr<Ninepatch> NewNinepatchFromImage(const std::vector<uint32_t>& pixels, int32_t width,
                                                 int32_t height, int32_t growthStep);

// The stretchable pixels of the strips inside [start, start + length].
int32_t CalculateStretchablePixels(const std::vector<Ninepatch::Strip>& strips, int32_t start,
                                   int32_t length);

}  // namespace KRVx_util_graphics_ninepatch
