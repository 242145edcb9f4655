#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace krvcore::model {

// The 4 x 5 affine colour transform a style may carry: rows R, G, B, A, each four factors for
// (R, G, B, A) and an offset in units of 255. Null values mean the empty matrix (no transform).
class ColorMatrix {
 public:
  enum ColorFormat : int { kRGB = 0, kRGBA = 1, kARGB = 2 };

  ColorMatrix() = default;
  ColorMatrix(const float* begin, const float* end);
  explicit ColorMatrix(const std::vector<float>& values);
  ColorMatrix(float r0, float r1, float r2, float r3, float r4, float g0, float g1, float g2,
              float g3, float g4, float b0, float b1, float b2, float b3, float b4, float a0,
              float a1, float a2, float a3, float a4);
  ColorMatrix(const ColorMatrix& other);
  ColorMatrix& operator=(const ColorMatrix& other);
  ColorMatrix(ColorMatrix&& other) noexcept = default;
  ColorMatrix& operator=(ColorMatrix&& other) noexcept = default;

  // Shared by tile and image code on their own queues, so it is made once, thread-safely.
  static const ColorMatrix& EmptyMatrix();

  bool empty() const { return values_ == nullptr; }
  const float* values() const { return values_.get(); }

  uint32_t Transform(const uint32_t& argb) const;
  // Pixels of stride 3 (aIndex < 0) or 4, channels at the given offsets; in place allowed.
  void Transform(uint8_t* dst, const uint8_t* src, size_t byteCount, int8_t rIndex, int8_t gIndex,
                 int8_t bIndex, int8_t aIndex) const;
  void Transform(uint8_t* pixels, size_t byteCount, int format) const;
  void Transform(uint8_t* dst, const uint8_t* src, size_t byteCount, int format) const;

  std::string StringValue() const;

 private:
  static constexpr size_t kCount = 20;
  std::unique_ptr<float[]> values_;
};

}  // namespace krvcore::model
