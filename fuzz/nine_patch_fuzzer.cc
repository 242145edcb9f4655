// Nine-patches from arbitrary bordered images and chunks. Input: a mode byte (bit 0: chunk, else
// bordered image), width and height (1 to 32), the growth step, the content size to render for
// (signed, in steps of 4 pixels), then the image pixels one byte each (0: the marker, 1:
// transparent, others opaque colours) or the chunk. A nine-patch that is made must render to the
// size it announces, and its own chunk must make the same nine-patch again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/nine_patch.h"
#include "base/r2_rect.h"
#include "fuzz/fuzz_check.h"

using KRVx_util_graphics_ninepatch::NewNinepatchFromImage;
using KRVx_util_graphics_ninepatch::Ninepatch;

namespace {

constexpr size_t kHeaderLength = 6;

uint32_t Pixel(uint8_t byte) {
  if (byte == 0) return Ninepatch::kMarkerColor;
  if (byte == 1) return 0;
  return 0xFF000100u + byte;
}

void Exercise(const Ninepatch& patch, int32_t growthStep, int32_t width, int32_t height) {
  int32_t stretchedWidth = 0, stretchedHeight = 0;
  patch.CalculateStretchedDimensions(width, height, &stretchedWidth, &stretchedHeight);
  std::vector<uint32_t> rendered;
  int32_t renderedWidth = 0, renderedHeight = 0;
  if (patch.Render(width, height, &rendered, &renderedWidth, &renderedHeight)) {
    KRV_FUZZ_CHECK(renderedWidth == stretchedWidth && renderedHeight == stretchedHeight);
    KRV_FUZZ_CHECK(rendered.size() == static_cast<size_t>(renderedWidth) * renderedHeight);
  }
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  patch.CalculateContentRegion(width, height, &left, &top, &right, &bottom);
  KRVx_R2Rect region;
  patch.CalculateContentRegion(width, height, &region);

  std::vector<uint8_t> chunk;
  if (!patch.GetNinepatchChunk(&chunk)) return;
  auto again = Ninepatch::NewNinepatchFromChunk(
      patch.pixels().data(), patch.width(), patch.height(), chunk.data(), chunk.size(), growthStep);
  KRV_FUZZ_CHECK(again != nullptr);
  KRV_FUZZ_CHECK(again->horizontal_strips() == patch.horizontal_strips());
  KRV_FUZZ_CHECK(again->vertical_strips() == patch.vertical_strips());
  KRV_FUZZ_CHECK(again->horizontal_content() == patch.horizontal_content());
  KRV_FUZZ_CHECK(again->vertical_content() == patch.vertical_content());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderLength) return 0;
  const bool fromChunk = (data[0] & 1) != 0;
  const int32_t width = 1 + data[1] % 32;
  const int32_t height = 1 + data[2] % 32;
  const int32_t growthStep = static_cast<int8_t>(data[3]);
  const int32_t contentWidth = static_cast<int8_t>(data[4]) * 4;
  const int32_t contentHeight = static_cast<int8_t>(data[5]) * 4;
  const uint8_t* rest = data + kHeaderLength;
  const size_t restLength = size - kHeaderLength;

  std::unique_ptr<Ninepatch> patch;
  if (fromChunk) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000100u + static_cast<uint32_t>(i);
    patch = Ninepatch::NewNinepatchFromChunk(pixels.data(), width, height, rest, restLength,
                                             growthStep);
  } else {
    const size_t count = static_cast<size_t>(width) * height;
    if (restLength < count) return 0;
    std::vector<uint32_t> pixels(count);
    for (size_t i = 0; i < count; ++i) pixels[i] = Pixel(rest[i]);
    patch = NewNinepatchFromImage(pixels, width, height, growthStep);
  }
  if (patch) {
    KRV_FUZZ_CHECK(patch->valid());
    Exercise(*patch, growthStep, contentWidth, contentHeight);
  }
  return 0;
}
