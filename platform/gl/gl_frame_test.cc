/*
 * Checks GLFrame against its promises: a PNG write that decodes back to the same pixels with mode
 * 0644, the refused empty frame and failed write, clamping of colour above alpha in toImage,
 * refusal of byte counts that do not match the size, bounds checks in rgbaAt, and frames filled in
 * place by a filler.
 */
#include "platform/gl/gl_frame.h"

#include <doctest/doctest.h>
#include <sys/stat.h>

#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/file_util.h"
#include "platform/graphics/image_codec.h"

namespace platform {
namespace {

// A 3 x 2 frame (odd row width) with a distinct colour in every pixel, rows top-down.
std::vector<uint8_t> DistinctPixels(uint8_t alpha) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 6; ++i) {
    // With i from 0 to 5, c runs 0, 40, ... 200, and the blue byte i * 7 runs up to 35, so every
    // byte fits uint8_t without wrapping.
    uint8_t c = static_cast<uint8_t>(40 * i);
    rgba.insert(rgba.end(), {c, static_cast<uint8_t>(255 - c), static_cast<uint8_t>(i * 7), alpha});
  }
  return rgba;
}

TEST_CASE("gl frame writes a PNG that decodes to the same pixels") {
  testing::ScratchRoot scratch;
  std::string path = scratch / "frame.png";
  // Alpha 255 and the default opaque flag make premultiplied and straight colour the same, so the
  // decoded PNG can be compared with the frame byte for byte.
  GLFrame frame(3, 2, DistinctPixels(255), 2.0);
  REQUIRE_FALSE(frame.writePNG(path).has_value());

  std::optional<Data> bytes = FileUtil::readRegularFile(path);
  REQUIRE(bytes.has_value());
  std::shared_ptr<Image> decoded = DecodeImage(*bytes);
  REQUIRE(decoded != nullptr);
  REQUIRE(decoded->pixelWidth() == 3);
  REQUIRE(decoded->pixelHeight() == 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) CHECK(decoded->rgbaAt(x, y) == frame.rgbaAt(x, y));
  }
  struct stat info {};
  REQUIRE(stat(path.c_str(), &info) == 0);
  // writePNG asks AtomicFile for mode 0644.
  CHECK((info.st_mode & 0777) == 0644);

  SUBCASE("a failed write is reported") {
    // Only the presence of an error is checked: a file error keeps its own domain, not
    // kGLFrameErrorDomain.
    std::optional<Error> error = frame.writePNG(scratch / "missing-directory/frame.png");
    CHECK(error.has_value());
  }
  SUBCASE("an empty frame is refused") {
    // The empty vector matches 0 x 0 x 4 = 0 bytes, so construction succeeds and writePNG refuses
    // before any encoding.
    std::optional<Error> error = GLFrame(0, 0, {}).writePNG(path);
    REQUIRE(error.has_value());
    CHECK(error->domain == kGLFrameErrorDomain);
  }
}

TEST_CASE("gl frame image keeps premultiplied colour valid") {
  // Half-transparent pixels whose colour exceeds alpha, which GL lets a shader write.
  std::vector<uint8_t> rgba = {200, 100, 50, 128, 0, 0, 0, 0};
  SUBCASE("translucent frame") {
    std::shared_ptr<Image> image = GLFrame(2, 1, rgba, 1.0, false).toImage();
    // 200 clamps to 128: full red at half alpha; 100 and 50 stay premultiplied values.
    CHECK(image->rgbaAt(0, 0) == (0xFFu << 24 | 199u << 16 | 100u << 8 | 128u));
    CHECK(image->rgbaAt(1, 0) == 0);
    CHECK_FALSE(image->isOpaque());
  }
  SUBCASE("opaque frame ignores alpha") {
    std::shared_ptr<Image> image = GLFrame(2, 1, rgba, 1.0, true).toImage();
    // Opaque: alpha becomes 255, so min(channel, 255) leaves 200, 100, 50 as they are.
    CHECK(image->rgbaAt(0, 0) == 0xC86432FF);
    CHECK(image->rgbaAt(1, 0) == 0x000000FF);
  }
}

TEST_CASE("gl frame refuses pixels that do not match its size") {
  // 3 x 2 x 4 = 24 bytes are needed; 23 is one short.
  CHECK_THROWS_AS(GLFrame(3, 2, std::vector<uint8_t>(23)), Exception);
  CHECK_THROWS_AS(GLFrame(-1, -4, std::vector<uint8_t>(16)), Exception);
  GLFrame frame(1, 1, {1, 2, 3, 4});
  // rgbaAt packs the stored bytes in order, with no clamping or conversion.
  CHECK(frame.rgbaAt(0, 0) == 0x01020304);
  CHECK_THROWS_AS(frame.rgbaAt(1, 0), Exception);
  CHECK_THROWS_AS(frame.rgbaAt(0, -1), Exception);
  // A size far beyond memory is refused for its pixels before any storage is asked for.
  CHECK_THROWS_AS(GLFrame(1 << 30, 1 << 30, std::vector<uint8_t>(4)), Exception);
}

TEST_CASE("gl frame filled in place holds what its filler wrote") {
  std::shared_ptr<const GLFrame> frame = GLFrame::filledInPlace(
      3, 2,
      [](std::span<uint8_t> rgba) {
        // 3 x 2 x 4 = 24 bytes, uncleared, for the filler to write.
        REQUIRE(rgba.size() == 24);
        const std::vector<uint8_t> pixels = DistinctPixels(9);
        std::copy(pixels.begin(), pixels.end(), rgba.begin());
      },
      2.0, false);
  CHECK(frame->scale() == 2.0);
  CHECK_FALSE(frame->isOpaque());
  CHECK(std::vector<uint8_t>(frame->bytes().begin(), frame->bytes().end()) == DistinctPixels(9));
  // Pixel (2, 1) is index 1 * 3 + 2 = 5: c = 200, 255 - 200 = 55, 5 * 7 = 35, alpha 9.
  CHECK(frame->rgbaAt(2, 1) == (200u << 24 | 55u << 16 | 35u << 8 | 9u));
  // ByteCount throws in the constructor, before storage is made and before the filler runs.
  CHECK_THROWS_AS(GLFrame::filledInPlace(-1, 2, [](std::span<uint8_t>) {}), Exception);
}

}  // namespace
}  // namespace platform
