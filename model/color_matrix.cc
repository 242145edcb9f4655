/*
 * Holds 20 floats, in row order R, G, B, A, behind a pointer that is null for the empty matrix;
 * every transform leaves colours alone in that case. Each output channel is a row dotted with the
 * input (R, G, B, A) plus its offset times 255, then clamped and truncated to a byte by
 * ClampToByte. The pixel-buffer overloads map a format to channel offsets and run the same rows
 * over each whole pixel.
 */
#include "model/color_matrix.h"

#include <algorithm>
#include <cstring>

#include "base/string_printf.h"

namespace krvcore::model {

namespace {

uint8_t ClampToByte(float v) {
  // NaN falls to 0 with the clamp below written as comparisons.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  // For example, 254.9 gives 254.
  return static_cast<uint8_t>(v);
}

float Row(const float* m, int row, float r, float g, float b, float a) {
  const float* k = m + row * 5;
  return k[0] * r + k[1] * g + k[2] * b + k[3] * a + k[4] * 255.0f;
}

}  // namespace

ColorMatrix::ColorMatrix(const float* begin, const float* end) {
  // Only a range of exactly 20 floats is copied; any other length, or a null pointer, leaves the
  // matrix empty.
  if (begin && end && end - begin == static_cast<ptrdiff_t>(kCount)) {
    values_ = std::make_unique<float[]>(kCount);
    std::copy(begin, end, values_.get());
  }
}

ColorMatrix::ColorMatrix(const std::vector<float>& values)
    : ColorMatrix(values.size() == kCount ? values.data() : nullptr,
                  values.size() == kCount ? values.data() + kCount : nullptr) {}

ColorMatrix::ColorMatrix(float r0, float r1, float r2, float r3, float r4, float g0, float g1,
                         float g2, float g3, float g4, float b0, float b1, float b2, float b3,
                         float b4, float a0, float a1, float a2, float a3, float a4) {
  const float v[kCount] = {r0, r1, r2, r3, r4, g0, g1, g2, g3, g4,
                           b0, b1, b2, b3, b4, a0, a1, a2, a3, a4};
  values_ = std::make_unique<float[]>(kCount);
  std::copy(v, v + kCount, values_.get());
}

// values_ starts null here, so the assignment allocates whenever other has values.
ColorMatrix::ColorMatrix(const ColorMatrix& other) { *this = other; }

ColorMatrix& ColorMatrix::operator=(const ColorMatrix& other) {
  if (this == &other) return *this;
  if (!other.values_) {
    values_.reset();
  } else {
    // An existing buffer is reused, since every matrix holds exactly kCount floats.
    if (!values_) values_ = std::make_unique<float[]>(kCount);
    std::copy(other.values_.get(), other.values_.get() + kCount, values_.get());
  }
  return *this;
}

const ColorMatrix& ColorMatrix::EmptyMatrix() {
  static const ColorMatrix empty;
  return empty;
}

uint32_t ColorMatrix::Transform(const uint32_t& argb) const {
  if (!values_) return argb;
  const float a = static_cast<float>((argb >> 24) & 0xFF);
  const float r = static_cast<float>((argb >> 16) & 0xFF);
  const float g = static_cast<float>((argb >> 8) & 0xFF);
  const float b = static_cast<float>(argb & 0xFF);
  const float* m = values_.get();
  return (uint32_t{ClampToByte(Row(m, 3, r, g, b, a))} << 24) |
         (uint32_t{ClampToByte(Row(m, 0, r, g, b, a))} << 16) |
         (uint32_t{ClampToByte(Row(m, 1, r, g, b, a))} << 8) | ClampToByte(Row(m, 2, r, g, b, a));
}

void ColorMatrix::Transform(uint8_t* dst, const uint8_t* src, size_t byteCount, int8_t rIndex,
                            int8_t gIndex, int8_t bIndex, int8_t aIndex) const {
  if (!values_ || !dst || !src) return;
  const size_t stride = aIndex < 0 ? 3 : 4;
  const int8_t indices[] = {rIndex, gIndex, bIndex, aIndex};
  // Each offset must be below the stride, and a negative offset passes only when it equals aIndex.
  for (int8_t index : indices) {
    // An offset outside the pixel would read a neighbour or past the buffer.
    if (index >= static_cast<int>(stride) || (index < 0 && index != aIndex)) return;
  }
  const float* m = values_.get();
  // Only whole pixels are processed: for 7 bytes of three-byte pixels, bytes 0 to 5 change and
  // byte 6 is left alone.
  for (size_t p = 0; p + stride <= byteCount; p += stride) {
    // Every input is read before anything is written, so src and dst may coincide.
    const float r = src[p + rIndex], g = src[p + gIndex], b = src[p + bIndex];
    // Without alpha, A reads as 0, so the alpha column adds nothing and no A is written.
    const float a = aIndex < 0 ? 0.0f : src[p + aIndex];
    if (aIndex >= 0) dst[p + aIndex] = ClampToByte(Row(m, 3, r, g, b, a));
    dst[p + rIndex] = ClampToByte(Row(m, 0, r, g, b, a));
    dst[p + gIndex] = ClampToByte(Row(m, 1, r, g, b, a));
    dst[p + bIndex] = ClampToByte(Row(m, 2, r, g, b, a));
  }
}

void ColorMatrix::Transform(uint8_t* pixels, size_t byteCount, int format) const {
  Transform(pixels, pixels, byteCount, format);
}

void ColorMatrix::Transform(uint8_t* dst, const uint8_t* src, size_t byteCount, int format) const {
  switch (format) {
    case kRGB:
      return Transform(dst, src, byteCount, 0, 1, 2, -1);
    case kRGBA:
      return Transform(dst, src, byteCount, 0, 1, 2, 3);
    case kARGB:
      // ARGB puts alpha first, so R, G and B sit at offsets 1 to 3.
      return Transform(dst, src, byteCount, 1, 2, 3, 0);
    // Unknown formats leave dst untouched.
    default:
      return;
  }
}

std::string ColorMatrix::StringValue() const {
  if (!values_) return "empty";
  static const char* const kNames[] = {"R", "G", "B", "A"};
  std::string out;
  for (int row = 0; row < 4; ++row) {
    const float* k = values_.get() + row * 5;
    out += krvcore::utils::krvutils::KRVx_StringPrintf("%s-Vector = [%f,\t%f,\t%f,\t%f,\t%f]\n",
                                                       kNames[row], k[0], k[1], k[2], k[3], k[4]);
  }
  return out;
}

}  // namespace krvcore::model
