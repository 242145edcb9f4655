/*
 * Exercises the nine-patch image: building one from a bordered image, from explicit strips and
 * from a serialised chunk, then checking stretched sizes, rendered pixels, content regions and
 * which inputs are refused. Every case builds its own Ninepatch through a factory and only reads
 * it afterwards, so cases share no state. Source pixels come from two helpers whose values are all
 * distinct, so each rendered pixel can be traced back to the source pixel it copies.
 */
#include "base/nine_patch.h"

#include <doctest/doctest.h>

#include <vector>

using KRVx_util_graphics_ninepatch::CalculateStretchablePixels;
using KRVx_util_graphics_ninepatch::NewNinepatchFromImage;
using KRVx_util_graphics_ninepatch::Ninepatch;

namespace {

constexpr uint32_t kMark = Ninepatch::kMarkerColor;

// Distinct opaque pixels (never the marker colour): 0xFF000100 + index.
std::vector<uint32_t> Pixels(int width, int height) {
  // Index i gets 0xFF000100 + i, so a 3 x 3 image runs from 0xFF000100 to 0xFF000108; at these
  // sizes no value reaches the marker, whose low three bytes are zero.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000100u + static_cast<uint32_t>(i);
  return pixels;
}

// A 5 x 5 bordered image marking the middle column and row as stretchable.
std::vector<uint32_t> Bordered5x5() {
  // Border pixels start at 0, which is not the marker, so only the two pixels set below mark
  // anything. The 3 x 3 interior gets the values Pixels(3, 3) would give, 0 to 8 above 0xFF000100.
  std::vector<uint32_t> image(25, 0);
  for (int y = 1; y < 4; ++y) {
    for (int x = 1; x < 4; ++x) image[y * 5 + x] = 0xFF000100u + (y - 1) * 3 + (x - 1);
  }
  // Border x 2 is interior column 1 and border y 2 is interior row 1. With no right or bottom
  // markers, the content range is expected to span the whole interior, (0, 3).
  image[2] = kMark;      // top row, middle
  image[2 * 5] = kMark;  // left column, middle
  return image;
}

}  // namespace

TEST_CASE("Nine-patch from a bordered image") {
  auto patch = NewNinepatchFromImage(Bordered5x5(), 5, 5, 0);
  REQUIRE(patch);
  CHECK(patch->width() == 3);
  CHECK(patch->height() == 3);
  CHECK(patch->horizontal_strips() == std::vector<Ninepatch::Strip>{{1, 1}});
  CHECK(patch->vertical_strips() == std::vector<Ninepatch::Strip>{{1, 1}});
  CHECK(patch->horizontal_content() == Ninepatch::Range{0, 3});
  CHECK(patch->vertical_content() == Ninepatch::Range{0, 3});

  SUBCASE("a content size that already fits keeps size and pixels") {
    std::vector<uint32_t> out;
    int32_t w = 0, h = 0;
    // A 3 x 2 content already fits the 3 x 3 image, so no strip grows and the output equals the
    // source.
    REQUIRE(patch->Render(3, 2, &out, &w, &h));
    CHECK(w == 3);
    CHECK(h == 3);
    CHECK(out == patch->pixels());
  }
  SUBCASE("growing repeats the middle row and column") {
    std::vector<uint32_t> out;
    int32_t w = 0, h = 0;
    // Width 5 needs 2 more pixels, all given to the single stretchable column, which then appears
    // 3 times. Height 4 needs 1 more, so the middle row appears twice.
    REQUIRE(patch->Render(5, 4, &out, &w, &h));
    CHECK(w == 5);
    CHECK(h == 4);
    const uint32_t p = 0xFF000100u;
    const std::vector<uint32_t> expected = {p + 0, p + 1, p + 1, p + 1, p + 2,  //
                                            p + 3, p + 4, p + 4, p + 4, p + 5,  //
                                            p + 3, p + 4, p + 4, p + 4, p + 5,  //
                                            p + 6, p + 7, p + 7, p + 7, p + 8};
    CHECK(out == expected);
    int32_t left, top, right, bottom;
    // The content range covers the whole image, so the region reaches the full stretched size, 5 x
    // 4.
    patch->CalculateContentRegion(5, 4, &left, &top, &right, &bottom);
    CHECK(left == 0);
    CHECK(top == 0);
    CHECK(right == 5);
    CHECK(bottom == 4);
  }
}

TEST_CASE("Nine-patch growth and growth step") {
  auto pixels = Pixels(3, 3);
  // With step 0 the width grows exactly from 3 to 5. With step 4 the 2 missing pixels are expected
  // to become 4, giving 7.
  for (auto [step, expectedWidth] : {std::pair{0, 5}, std::pair{4, 7}}) {
    // Through a named reference: clang before 16 cannot capture a structured binding.
    const int& growthStep = step;
    CAPTURE(growthStep);
    auto patch = Ninepatch::NewNinepatchExplicit(pixels.data(), 3, 3, {{1, 1}}, {{1, 1}}, {0, 3},
                                                 {0, 3}, step);
    REQUIRE(patch);
    int32_t w, h;
    // Height 3 equals the content height, so it stays 3 under either step.
    patch->CalculateStretchedDimensions(5, 3, &w, &h);
    CHECK(w == expectedWidth);
    CHECK(h == 3);
  }
}

TEST_CASE("Nine-patch validation") {
  auto pixels = Pixels(10, 10);
  // Only the horizontal strips and the content ranges vary; the vertical strip (4, 2) and growth
  // step 0 stay fixed.
  auto make = [&](std::vector<Ninepatch::Strip> h, Ninepatch::Range hc = {0, 10},
                  Ninepatch::Range vc = {0, 10}) {
    return Ninepatch::NewNinepatchExplicit(pixels.data(), 10, 10, std::move(h), {{4, 2}}, hc, vc,
                                           0);
  };
  // (0, 2) covers pixels 0 to 1 and (1, 2) covers 1 to 2, so these overlap and are refused. The
  // three disjoint ascending strips on the next line are accepted.
  CHECK_FALSE(make({{0, 2}, {1, 2}}));
  CHECK(make({{2, 1}, {5, 1}, {8, 1}}));
  // A strip wholly in the left padding stretches nothing.
  CHECK_FALSE(make({{0, 2}}, {3, 7}));
  // In the range from 3 with length 7, (0, 2) ends at 1 and adds nothing, while (4, 3) lies wholly
  // inside and adds its 3 pixels.
  CHECK(CalculateStretchablePixels({{0, 2}, {4, 3}}, 3, 7) == 3);
  // Strips and content ranges beyond the image are refused, never clamped into reads.
  CHECK_FALSE(make({{8, 5}}));
  CHECK_FALSE(make({{-1, 2}}));
  CHECK_FALSE(make({{2, -1}}));
  // Content (5, 6) would end at 11, beyond width 10.
  CHECK_FALSE(make({{2, 1}}, {5, 6}));
  CHECK_FALSE(make({{2, 1}}, {0, 10}, {-2, 4}));
  // The largest int32_t start plus length 1 would overflow if summed in 32 bits; it is refused.
  CHECK_FALSE(make({{2147483647, 1}}));
  // A 2 x 2 bordered image has no pixels inside its border, and the next call claims 5 x 5 for
  // only 16 pixels; both are refused.
  CHECK_FALSE(NewNinepatchFromImage(Pixels(2, 2), 2, 2, 0));
  CHECK_FALSE(NewNinepatchFromImage(Pixels(4, 4), 5, 5, 0));
}

TEST_CASE("Nine-patch chunk round trip and malformed chunks") {
  auto pixels = Pixels(12, 8);
  // Content ranges are (start, length) like strips: x content from 1 with length 9, y content from
  // 2 with length 5.
  auto patch = Ninepatch::NewNinepatchExplicit(pixels.data(), 12, 8, {{2, 3}, {7, 2}}, {{3, 1}},
                                               {1, 9}, {2, 5}, 4);
  REQUIRE(patch);
  std::vector<uint8_t> chunk;
  REQUIRE(patch->GetNinepatchChunk(&chunk));
  // A 32-byte header, then 4 x-div and 2 y-div words (two per strip), then one colour word per
  // region. Two x strips give 5 columns and one y strip gives 3 rows, 15 regions in all, for 116
  // bytes.
  CHECK(chunk.size() == 32 + (4 + 2) * 4 + (5 * 3) * 4);
  // Bytes 1 to 3 carry the x-div, y-div and colour counts.
  CHECK(chunk[1] == 4);
  CHECK(chunk[2] == 2);
  CHECK(chunk[3] == 15);

  auto back = Ninepatch::NewNinepatchFromChunk(pixels.data(), 12, 8, chunk.data(), chunk.size(), 4);
  REQUIRE(back);
  CHECK(back->horizontal_strips() == patch->horizontal_strips());
  CHECK(back->vertical_strips() == patch->vertical_strips());
  CHECK(back->horizontal_content() == patch->horizontal_content());
  CHECK(back->vertical_content() == patch->vertical_content());

  SUBCASE("short header or truncated divs") {
    // 31 bytes is one short of the header; 52 bytes holds the header but only 5 of the 6 div
    // words.
    CHECK_FALSE(Ninepatch::NewNinepatchFromChunk(pixels.data(), 12, 8, chunk.data(), 31, 4));
    CHECK_FALSE(Ninepatch::NewNinepatchFromChunk(pixels.data(), 12, 8, chunk.data(), 32 + 20, 4));
  }
  SUBCASE("paddings that leave a negative content size") {
    // The word at offset 12 is the left padding; as a big-endian word its lowest byte sits at
    // offset 15.
    chunk[12 + 3] = 20;  // left padding 20 in a 12-wide image
    CHECK_FALSE(
        Ninepatch::NewNinepatchFromChunk(pixels.data(), 12, 8, chunk.data(), chunk.size(), 4));
  }
  SUBCASE("divs beyond the image") {
    // Offset 36 is the second x-div word, the end of the first strip. A low byte of 40 puts that
    // end past width 12.
    chunk[32 + 4 + 3] = 40;  // end of the first x div
    CHECK_FALSE(
        Ninepatch::NewNinepatchFromChunk(pixels.data(), 12, 8, chunk.data(), chunk.size(), 4));
  }
  SUBCASE("a deserialised chunk uses little-endian words") {
    std::vector<uint8_t> little(chunk);
    // Byte 0 set to 1, with every 4-byte word after it byte-swapped, is still expected to read
    // back as the same strips.
    little[0] = 1;
    for (size_t offset = 4; offset + 4 <= little.size(); offset += 4) {
      std::swap(little[offset], little[offset + 3]);
      std::swap(little[offset + 1], little[offset + 2]);
    }
    auto fromLittle =
        Ninepatch::NewNinepatchFromChunk(pixels.data(), 12, 8, little.data(), little.size(), 4);
    REQUIRE(fromLittle);
    CHECK(fromLittle->horizontal_strips() == patch->horizontal_strips());
  }
}

TEST_CASE("Nine-patch content region maps through the stretching") {
  auto pixels = Pixels(10, 10);
  // Content [2, 8) with one strip (4, 2) inside it; doubling the content width.
  auto patch =
      Ninepatch::NewNinepatchExplicit(pixels.data(), 10, 10, {{4, 2}}, {{4, 2}}, {2, 6}, {2, 6}, 0);
  REQUIRE(patch);
  int32_t w, h;
  // The content is 6 wide, so width 12 needs 6 more pixels, which all go to the 2-pixel strip and
  // grow the image from 10 to 16. Height 6 already fits, so it stays 10.
  patch->CalculateStretchedDimensions(12, 6, &w, &h);
  CHECK(w == 16);
  CHECK(h == 10);
  int32_t left, top, right, bottom;
  patch->CalculateContentRegion(12, 6, &left, &top, &right, &bottom);
  // The left edge stays at the content start, 2, and the right edge lies the requested 12 pixels
  // further, at 14.
  CHECK(left == 2);
  CHECK(right == 14);
  CHECK(right - left == 12);
  CHECK(top == 2);
  CHECK(bottom == 8);
  // The rectangle form adds the same region to the caller's rectangle.
  KRVx_R2Rect region;
  // A union with an empty rectangle gives the region itself. The union with [0, 1] x [0, 1] below
  // stretches it to start at 0.
  patch->CalculateContentRegion(12, 6, &region);
  CHECK(region == KRVx_R2Rect(KRVx_R2Rect::R1Interval(2, 14), KRVx_R2Rect::R1Interval(2, 8)));
  KRVx_R2Rect grown(KRVx_R2Rect::R1Interval(0, 1), KRVx_R2Rect::R1Interval(0, 1));
  patch->CalculateContentRegion(12, 6, &grown);
  CHECK(grown == KRVx_R2Rect(KRVx_R2Rect::R1Interval(0, 14), KRVx_R2Rect::R1Interval(0, 8)));
  // Rendering keeps the borders and fills the grown strip with its source columns.
  std::vector<uint32_t> out;
  REQUIRE(patch->Render(12, 6, &out, &w, &h));
  // Index 15 is the last column of the first row, which copies source column 9 unchanged.
  CHECK(out[0] == pixels[0]);
  CHECK(out[15] == pixels[9]);
  // The strip starts at x 4 and now spans 8 pixels, up to x 11, each a copy of source column 4 or
  // 5.
  for (int x = 4; x < 12; ++x) {
    CAPTURE(x);
    CHECK((out[x] == pixels[4] || out[x] == pixels[5]));
  }
  CHECK(patch->memory_usage_in_bytes() >= sizeof(Ninepatch) + 100 * sizeof(uint32_t));
}
