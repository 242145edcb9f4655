/*
 * Checks rejection of wrong-length input, packed and buffer transforms against hand-worked bytes,
 * copy and move, and one shared empty matrix across threads.
 */
#include "model/color_matrix.h"

#include <doctest/doctest.h>

#include <thread>
#include <vector>

using krvcore::model::ColorMatrix;

TEST_CASE("color matrix empty and packed transforms") {
  // Nineteen values are one short of 20, so the matrix is empty and passes colours through.
  CHECK(ColorMatrix(std::vector<float>(19, 1.0f)).empty());
  CHECK(ColorMatrix(std::vector<float>(19, 1.0f)).Transform(0x11223344u) == 0x11223344u);
  CHECK(ColorMatrix::EmptyMatrix().empty());
  const ColorMatrix identity(1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0);
  for (uint32_t c : {0u, 0xFFFFFFFFu, 0x80123456u, 0x01FE7F00u}) CHECK(identity.Transform(c) == c);
  const ColorMatrix redOffset(0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0);
  // R's row is only an offset of 1, that is 255, so red becomes 0xFF and the rest stays.
  CHECK(redOffset.Transform(0x80001020u) == 0x80FF1020u);
  const ColorMatrix clearAlpha(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1);
  // Every row is zero and alpha's offset is -255, which clamps to 0.
  CHECK(clearAlpha.Transform(0xFF112233u) == 0u);
  ColorMatrix copy = identity;
  CHECK(copy.Transform(0x12345678u) == 0x12345678u);
  ColorMatrix moved = std::move(copy);
  // A moved-from unique_ptr is null, so the source reads as empty.
  CHECK(copy.empty());
  CHECK_FALSE(moved.empty());
  CHECK(identity.StringValue().rfind("R-Vector = [1.000000,\t0.000000,", 0) == 0);
}

TEST_CASE("color matrix pixel buffers") {
  // R reads only A; three-byte pixels have no alpha, so R becomes 0.
  const ColorMatrix rFromA(0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0);
  uint8_t rgb[] = {200, 20, 30, 100, 40, 50};
  rFromA.Transform(rgb, sizeof rgb, ColorMatrix::kRGB);
  CHECK(std::vector<uint8_t>(rgb, rgb + 6) == std::vector<uint8_t>{0, 20, 30, 0, 40, 50});
  uint8_t argb[] = {77, 1, 2, 3};
  rFromA.Transform(argb, sizeof argb, ColorMatrix::kARGB);
  // A is 77 at offset 0, so R at offset 1 becomes 77.
  CHECK(std::vector<uint8_t>(argb, argb + 4) == std::vector<uint8_t>{77, 77, 2, 3});
  uint8_t unchanged[] = {1, 2, 3, 4};
  // 3 is no known format, so nothing changes.
  rFromA.Transform(unchanged, sizeof unchanged, 3);
  CHECK(unchanged[0] == 1);
}

TEST_CASE("color matrix shared empty matrix from many threads") {
  std::vector<std::thread> threads;
  std::vector<const ColorMatrix*> seen(8);
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &ColorMatrix::EmptyMatrix(); });
  }
  for (auto& t : threads) t.join();
  for (const ColorMatrix* m : seen) CHECK(m == seen[0]);
}
