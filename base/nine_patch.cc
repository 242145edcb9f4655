/*
 * Describes a stretchable nine-patch image and renders it at larger sizes. A patch can come from a
 * bitmap whose one-pixel border marks the strips, from a serialized chunk, or from explicit strips
 * and content ranges. Each path fills the pixels, strips and content ranges, and then
 * InitializeInternal validates them and caches the stretchable pixel counts. CalculateGrowth turns
 * a target size into per-axis scales; MapAxis, Render and DoContentCalculation use those scales to
 * map output pixels and the content box back to source coordinates. GetNinepatchChunk writes the
 * state back in the chunk layout that InitializeFromChunk reads. Strips and ranges are (start,
 * length) pairs in interior coordinates.
 */
#include "base/nine_patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KRVx_util_graphics_ninepatch {
namespace {

// The chunk header is a 4-byte count header followed by seven words. Strip pairs start right after
// it.
constexpr size_t kChunkHeaderLength = 32;

// Reads four bytes at offset in the chosen byte order. The callers keep offset + 4 within the
// chunk, through the header length check or the pair check.
uint32_t ReadWord(const uint8_t* chunk, size_t offset, bool littleEndian) {
  const uint8_t* p = chunk + offset;
  if (littleEndian)
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Always writes big-endian. GetNinepatchChunk sets byte 0 to 0, which InitializeFromChunk reads as
// big-endian.
void AppendWord(std::vector<uint8_t>* bytes, uint32_t word) {
  bytes->insert(bytes->end(), {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                               static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
}

// Every maximal run of marker pixels along one side, from the pixel after the first corner; the
// far corner only ends a run.
std::vector<Ninepatch::Strip> GetNinepatchStrips(const uint32_t* pixels, int32_t count,
                                                 int64_t stride, int64_t first) {
  std::vector<Ninepatch::Strip> strips;
  // A side shorter than two pixels has no interior, so it yields no strips.
  if (count < 2) return strips;
  int32_t runStart = -1;
  // Index 0 is the corner. At i == count - 1 marker is forced false, so an open run closes there.
  for (int32_t i = 1; i < count; ++i) {
    bool marker = i < count - 1 && pixels[first + stride * i] == Ninepatch::kMarkerColor;
    if (marker && runStart < 0) runStart = i;
    if (!marker && runStart >= 0) {
      // Border index i maps to interior index i - 1. For example, markers at border indices 2 and
      // 3 close at i = 4 and give strip (1, 2).
      strips.emplace_back(runStart - 1, i - runStart);
      runStart = -1;
    }
  }
  return strips;
}

// For example, (2, 3) fits a size of 5 because 2 + 3 <= 5, but (3, 3) does not.
bool RangeInside(int64_t start, int64_t length, int64_t size) {
  return start >= 0 && length >= 0 && start + length <= size;
}

}  // namespace

// Sums the overlap of each strip with [start, start + length], covering strips that contain start
// and strips that begin inside the range. For strips (2,3) and (8,4) with start 3 and length 7,
// the sum is (5 - 3) + (10 - 8) = 4.
int32_t CalculateStretchablePixels(const std::vector<Ninepatch::Strip>& strips, int32_t start,
                                   int32_t length) {
  int64_t c = start, e = int64_t{start} + length, total = 0;
  for (auto [s, n] : strips) {
    int64_t stripEnd = int64_t{s} + n;
    if (s <= c && c <= stripEnd) {
      total += std::min(stripEnd, e) - c;
    } else if (c < s && s <= e) {
      total += std::min(stripEnd, e) - s;
    }
  }
  return static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
}

// The interior copy leaves out the one-pixel border. The top row and left column give the stretch
// strips. The first run on the bottom row and on the right column gives the content range, which
// defaults to the whole interior.
bool Ninepatch::InitializeFromImage(const uint32_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width < 3 || height < 3) return false;
  width_ = width - 2;
  height_ = height - 2;
  pixels_.reserve(static_cast<size_t>(width_) * height_);
  for (int32_t y = 1; y <= height_; ++y) {
    const uint32_t* row = pixels + static_cast<int64_t>(y) * width + 1;
    pixels_.insert(pixels_.end(), row, row + width_);
  }
  const int64_t last_row = static_cast<int64_t>(height - 1) * width;
  horizontal_strips_ = GetNinepatchStrips(pixels, width, 1, 0);
  // A stride of width walks down the left column from pixel 0.
  vertical_strips_ = GetNinepatchStrips(pixels, height, width, 0);
  horizontal_content_ = {0, width_};
  vertical_content_ = {0, height_};
  auto bottom = GetNinepatchStrips(pixels, width, 1, last_row);
  if (!bottom.empty()) horizontal_content_ = bottom.front();
  // Starting at width - 1 walks down the right column.
  auto right = GetNinepatchStrips(pixels, height, width, width - 1);
  if (!right.empty()) vertical_content_ = right.front();
  return true;
}

// Here pixels is the interior itself, with no border. Byte 0 selects the byte order, bytes 1 and 2
// hold the division counts, and the words at 12 to 24 hold the left, right, top and bottom
// paddings. Content is the size minus the paddings.
bool Ninepatch::InitializeFromChunk(const uint32_t* pixels, int32_t width, int32_t height,
                                    const uint8_t* chunk, size_t chunkLength) {
  if (!pixels || !chunk || width <= 0 || height <= 0 || chunkLength < kChunkHeaderLength) {
    return false;
  }
  pixels_.assign(pixels, pixels + static_cast<size_t>(width) * height);
  width_ = width;
  height_ = height;
  const bool littleEndian = chunk[0] != 0;
  auto word = [&](size_t offset) {
    return static_cast<int32_t>(ReadWord(chunk, offset, littleEndian));
  };
  const int64_t left = word(12), right = word(16), top = word(20), bottom = word(24);
  horizontal_content_ = {static_cast<int32_t>(left), static_cast<int32_t>(width - left - right)};
  vertical_content_ = {static_cast<int32_t>(top), static_cast<int32_t>(height - top - bottom)};
  if (left + right > width || top + bottom > height) return false;

  size_t offset = kChunkHeaderLength;
  // Each pair of words (start, end) becomes strip (start, end - start). With an odd count the last
  // word is ignored, and running past chunkLength fails.
  auto readPairs = [&](int count, std::vector<Strip>* strips) {
    if (count < 2) return true;
    for (int i = 0; i < count / 2; ++i) {
      if (offset + 8 > chunkLength) return false;
      int64_t start = word(offset), end = word(offset + 4);
      offset += 8;
      strips->emplace_back(static_cast<int32_t>(start), static_cast<int32_t>(end - start));
    }
    return true;
  };
  // Vertical pairs follow the horizontal ones. If the horizontal read fails, the vertical pairs
  // are never read.
  return readPairs(chunk[1], &horizontal_strips_) && readPairs(chunk[2], &vertical_strips_);
}

bool Ninepatch::IsInsideImage() const {
  auto stripsInside = [](const std::vector<Strip>& strips, int32_t size) {
    return std::all_of(strips.begin(), strips.end(),
                       [size](const Strip& s) { return RangeInside(s.first, s.second, size); });
  };
  return stripsInside(horizontal_strips_, width_) && stripsInside(vertical_strips_, height_) &&
         RangeInside(horizontal_content_.first, horizontal_content_.second, width_) &&
         RangeInside(vertical_content_.first, vertical_content_.second, height_);
}

bool Ninepatch::InitializeInternal() {
  valid_ = false;
  // Strips and content ranges from a chunk or a caller may reach beyond the image, and
  // paddings may leave a negative content size; such input is refused before any rendering.
  if (width_ <= 0 || height_ <= 0 || !IsInsideImage()) return false;
  // Only pixels inside the content range count as stretchable, and both counts must be nonzero for
  // the patch to be valid.
  stretchable_columns_ = CalculateStretchablePixels(horizontal_strips_, horizontal_content_.first,
                                                    horizontal_content_.second);
  stretchable_rows_ = CalculateStretchablePixels(vertical_strips_, vertical_content_.first,
                                                 vertical_content_.second);
  // Each strip must start at or after the end of the one before it. MapAxis and
  // DoContentCalculation rely on this order.
  auto ordered = [](const std::vector<Strip>& strips) {
    int64_t next = 0;
    for (auto [s, n] : strips) {
      if (s < next) return false;
      next = int64_t{s} + n;
    }
    return true;
  };
  valid_ = stretchable_columns_ != 0 && stretchable_rows_ != 0 && ordered(horizontal_strips_) &&
           ordered(vertical_strips_);
  return valid_;
}

// Returns how many pixels a run of length gains at this scale, rounded up. A step of 2 or more
// rounds the gain up to a multiple of the step: length 3 at scale 1.5 gains ceil(4.5) - 3 = 2, and
// with step 4 that becomes 4.
int64_t Ninepatch::Add(int64_t length, double scale) const {
  if (scale == 1) return 0;
  int64_t add = static_cast<int64_t>(std::ceil(length * scale)) - length;
  if (growth_step_ >= 2) add = (add + growth_step_ - 1) / growth_step_ * growth_step_;
  return add;
}

// Scales stay 1 when the patch is invalid or the target fits the content. Otherwise the
// stretchable pixels are scaled to absorb the shortfall. With 4 stretchable columns, content width
// 10 and target 16, the shortfall is 6, the scale is 2.5, and strip (2,4) adds 6 columns. An axis
// with no shortfall keeps scale 1 exactly, so Add returns 0 for it.
Ninepatch::Growth Ninepatch::CalculateGrowth(int32_t width, int32_t height) const {
  Growth growth{1, 1, width_, height_};
  if (!valid_) return growth;
  int64_t gx = std::max<int64_t>(0, int64_t{width} - horizontal_content_.second);
  int64_t gy = std::max<int64_t>(0, int64_t{height} - vertical_content_.second);
  if (gx <= 0 && gy <= 0) return growth;
  growth.scale_x = static_cast<double>(gx + stretchable_columns_) / stretchable_columns_;
  growth.scale_y = static_cast<double>(gy + stretchable_rows_) / stretchable_rows_;
  for (auto [s, n] : horizontal_strips_) growth.width += Add(n, growth.scale_x);
  for (auto [s, n] : vertical_strips_) growth.height += Add(n, growth.scale_y);
  return growth;
}

void Ninepatch::CalculateStretchedDimensions(int32_t width, int32_t height, int32_t* outWidth,
                                             int32_t* outHeight) const {
  Growth growth = CalculateGrowth(width, height);
  *outWidth = static_cast<int32_t>(std::min<int64_t>(growth.width, INT32_MAX));
  *outHeight = static_cast<int32_t>(std::min<int64_t>(growth.height, INT32_MAX));
}

// Returns the source index for each output position. Pixels outside strips map one to one. A strip
// of n pixels expands to m = n + Add(n) entries at s + floor(j*n/m): n = 2 and m = 5 give s, s, s,
// s+1, s+1. Strips are consumed in order as src reaches each start, so the result length matches
// the growth size.
std::vector<int32_t> Ninepatch::MapAxis(const std::vector<Strip>& strips, int32_t size,
                                        double scale) const {
  std::vector<int32_t> sources;
  size_t next = 0;
  for (int32_t src = 0; src < size;) {
    if (next < strips.size() && src == strips[next].first) {
      auto [s, n] = strips[next++];
      int64_t m = n + Add(n, scale);
      double r = m > 0 ? static_cast<double>(n) / m : 0;
      for (int64_t j = 0; j < m; ++j) sources.push_back(s + static_cast<int32_t>(j * r));
      src += n;
    } else {
      sources.push_back(src++);
    }
  }
  return sources;
}

// buffer must hold growth.width times growth.height pixels. At scale 1, or when the patch is
// invalid, the growth size equals the interior, so a plain copy fills it.
void Ninepatch::Render(int32_t width, int32_t height, uint32_t* buffer) const {
  Growth growth = CalculateGrowth(width, height);
  if (!valid_ || (growth.scale_x == 1 && growth.scale_y == 1)) {
    std::copy(pixels_.begin(), pixels_.end(), buffer);
    return;
  }
  std::vector<int32_t> columns = MapAxis(horizontal_strips_, width_, growth.scale_x);
  std::vector<int32_t> rows = MapAxis(vertical_strips_, height_, growth.scale_y);
  // Output is row-major. Each output row copies its mapped source row through the column map.
  for (int32_t row : rows) {
    const uint32_t* source = pixels_.data() + static_cast<size_t>(row) * width_;
    for (int32_t column : columns) *buffer++ = source[column];
  }
}

bool Ninepatch::Render(int32_t width, int32_t height, std::vector<uint32_t>* pixels,
                       int32_t* outWidth, int32_t* outHeight) const {
  Growth growth = CalculateGrowth(width, height);
  // Sizes beyond int32 or kMaxRenderPixels are refused with empty outputs before any allocation.
  if (growth.width > INT32_MAX || growth.height > INT32_MAX ||
      growth.width * growth.height > kMaxRenderPixels) {
    pixels->clear();
    *outWidth = *outHeight = 0;
    return false;
  }
  pixels->resize(static_cast<size_t>(growth.width * growth.height));
  Render(width, height, pixels->data());
  *outWidth = static_cast<int32_t>(growth.width);
  *outHeight = static_cast<int32_t>(growth.height);
  return true;
}

// Maps the content interval [c, e] into stretched coordinates. grown holds the pixels added by
// earlier strips. A start before a strip shifts by grown, and a start inside a strip scales its
// offset with ceil. An end inside a strip scales proportionally with floor, and an end at the
// strip's end takes the whole stretched strip. For strip (2,4) at scale 2.5 and content (3,5):
// start = 2 + ceil(2.5) = 5, and end = 8 + 6 = 14 because it lies after the strip.
std::pair<int64_t, int64_t> Ninepatch::DoContentCalculation(const std::vector<Strip>& strips,
                                                            Range content, double scale) const {
  const int64_t c = content.first, e = int64_t{content.first} + content.second;
  int64_t start = -1, end = -1, grown = 0;
  bool startSet = false, endSet = false;
  for (auto [s, n] : strips) {
    const int64_t stripEnd = int64_t{s} + n;
    if (!startSet) {
      if (c < s) {
        start = c + grown;
        startSet = true;
      } else if (c <= stripEnd) {
        start = grown + s + static_cast<int64_t>(std::ceil((c - s) * scale));
        startSet = true;
      }
    }
    if (!endSet) {
      if (e < s) {
        end = e + grown;
        endSet = true;
      } else if (e == stripEnd) {
        end = scale == 1 ? e + grown : grown + s + (e - s) + Add(e - s, scale);
        endSet = true;
      } else if (s <= e && e < stripEnd) {
        end =
            grown + s +
            static_cast<int64_t>(std::floor(static_cast<double>(n + Add(n, scale)) * (e - s) / n));
        endSet = true;
      }
    }
    grown += Add(n, scale);
    if (endSet) break;
  }
  // A content start that lies after every strip is never set, and yields (-1, -1).
  if (!startSet) return {-1, -1};
  if (!endSet) end = e + grown;
  return {start, end};
}

void Ninepatch::CalculateContentRegion(int32_t width, int32_t height, KRVx_R2Rect* rect) const {
  Growth growth = CalculateGrowth(width, height);
  auto [x0, x1] = DoContentCalculation(horizontal_strips_, horizontal_content_, growth.scale_x);
  auto [y0, y1] = DoContentCalculation(vertical_strips_, vertical_content_, growth.scale_y);
  // Passes the mapped x and y intervals to rect->AddRect as one rectangle.
  rect->AddRect(
      KRVx_R2Rect(KRVx_R2Rect::R1Interval(static_cast<double>(x0), static_cast<double>(x1)),
                  KRVx_R2Rect::R1Interval(static_cast<double>(y0), static_cast<double>(y1))));
}

void Ninepatch::CalculateContentRegion(int32_t width, int32_t height, int32_t* left, int32_t* top,
                                       int32_t* right, int32_t* bottom) const {
  Growth growth = CalculateGrowth(width, height);
  auto [x0, x1] = DoContentCalculation(horizontal_strips_, horizontal_content_, growth.scale_x);
  auto [y0, y1] = DoContentCalculation(vertical_strips_, vertical_content_, growth.scale_y);
  // The 64-bit coordinates are clamped to the int32 range before being stored.
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  *left = clamp(x0);
  *right = clamp(x1);
  *top = clamp(y0);
  *bottom = clamp(y1);
}

// Appends, without clearing bytes, a chunk that InitializeFromChunk can read back. It writes a
// big-endian marker, division counts, seven header words with the paddings at offsets 12 to 24, a
// start/end pair per strip, and then one color word per cell. The counts are single bytes, so more
// than 255 divisions are refused.
bool Ninepatch::GetNinepatchChunk(std::vector<uint8_t>* bytes) const {
  size_t xDivs = horizontal_strips_.size() * 2, yDivs = vertical_strips_.size() * 2;
  if (xDivs > 255 || yDivs > 255) return false;
  size_t colors = (xDivs + 1) * (yDivs + 1);
  bytes->insert(bytes->end(), {0, static_cast<uint8_t>(xDivs), static_cast<uint8_t>(yDivs),
                               static_cast<uint8_t>(colors & 0xFF)});
  const int32_t left = horizontal_content_.first, top = vertical_content_.first;
  for (int32_t word : {0, 0, left, width_ - (left + horizontal_content_.second), top,
                       height_ - (top + vertical_content_.second), 0}) {
    AppendWord(bytes, static_cast<uint32_t>(word));
  }
  for (const auto* strips : {&horizontal_strips_, &vertical_strips_}) {
    for (auto [s, n] : *strips) {
      AppendWord(bytes, static_cast<uint32_t>(s));
      AppendWord(bytes, static_cast<uint32_t>(s + n));
    }
  }
  for (size_t i = 0; i < colors; ++i) AppendWord(bytes, 1);
  return true;
}

size_t Ninepatch::memory_usage_in_bytes() const {
  // Counts vector capacity rather than size, so reserved but unused slots are included.
  return sizeof(*this) +
         (horizontal_strips_.capacity() + vertical_strips_.capacity()) * sizeof(Strip) +
         pixels_.capacity() * sizeof(uint32_t);
}

// growth_step_ is set before initialization because Add reads it during rendering. A null result
// means the image or its markers were rejected.
std::unique_ptr<Ninepatch> NewNinepatchFromImage(const uint32_t* pixels, int32_t width,
                                                 int32_t height, int32_t growthStep) {
  std::unique_ptr<Ninepatch> patch(new Ninepatch());
  patch->growth_step_ = growthStep;
  if (!patch->InitializeFromImage(pixels, width, height) || !patch->InitializeInternal()) {
    return nullptr;
  }
  return patch;
}

std::unique_ptr<Ninepatch> NewNinepatchFromImage(const std::vector<uint32_t>& pixels, int32_t width,
                                                 int32_t height, int32_t growthStep) {
  // The vector's size must equal width times height exactly.
  if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * height) {
    return nullptr;
  }
  return NewNinepatchFromImage(pixels.data(), width, height, growthStep);
}

std::unique_ptr<Ninepatch> Ninepatch::NewNinepatchFromChunk(const uint32_t* pixels, int32_t width,
                                                            int32_t height, const uint8_t* chunk,
                                                            size_t chunkLength,
                                                            int32_t growthStep) {
  std::unique_ptr<Ninepatch> patch(new Ninepatch());
  patch->growth_step_ = growthStep;
  if (!patch->InitializeFromChunk(pixels, width, height, chunk, chunkLength) ||
      !patch->InitializeInternal()) {
    return nullptr;
  }
  return patch;
}

// The strips and content ranges are taken as given and checked only by InitializeInternal. The
// pixels have no border.
std::unique_ptr<Ninepatch> Ninepatch::NewNinepatchExplicit(
    const uint32_t* pixels, int32_t width, int32_t height, std::vector<Strip> horizontalStrips,
    std::vector<Strip> verticalStrips, Range horizontalContent, Range verticalContent,
    int32_t growthStep) {
  if (!pixels || width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<Ninepatch> patch(new Ninepatch());
  patch->growth_step_ = growthStep;
  patch->pixels_.assign(pixels, pixels + static_cast<size_t>(width) * height);
  patch->width_ = width;
  patch->height_ = height;
  patch->horizontal_strips_ = std::move(horizontalStrips);
  patch->vertical_strips_ = std::move(verticalStrips);
  patch->horizontal_content_ = horizontalContent;
  patch->vertical_content_ = verticalContent;
  if (!patch->InitializeInternal()) return nullptr;
  return patch;
}

}  // namespace KRVx_util_graphics_ninepatch
