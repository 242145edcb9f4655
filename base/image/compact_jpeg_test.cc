/*
 * Tests the compact JPEG expansion. Each compact input is built from a libjpeg stream by keeping
 * only the bytes after its scan header and putting an 11-byte header in front. The tests check the
 * standard header against libjpeg's own output, a pixel-exact round trip, the bytes expansion
 * rewrites, the quantisation scaling and the errors for malformed or truncated input.
 */
#include "base/image/compact_jpeg.h"

#include <doctest/doctest.h>

#include <cstring>
#include <vector>

#include "base/image/image_util.h"
#include "platform/graphics/image_codec.h"

namespace {

using krvcore::image::CreateCompactJPEGDataProvider;
using krvcore::image::JpegStandardHeader;

// Every 32-bit word has 0xFF in its top byte, and its three lower bytes come from x*7, y*5 and
// (x^y)*3, each taken modulo 256, so neighbouring pixels differ and the encoder has real detail to
// keep.
std::shared_ptr<platform::Image> Pattern(int width, int height) {
  // The cast to size_t comes before the multiplication so the byte count cannot overflow int.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t word = 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 |
                      uint32_t(((x ^ y) * 3) & 0xFF);
      std::memcpy(&pixels[(static_cast<size_t>(y) * width + x) * 4], &word, 4);
    }
  }
  return platform::Image::withPixels(width, height, platform::PixelFormat::ARGB32Premultiplied,
                                     std::move(pixels), 1.0, true);
}

// Offset just past the scan header of a JFIF stream.
size_t ScanDataOffset(const platform::Data& jpeg) {
  // Offset 2 skips the two-byte start-of-image marker, which has no length field.
  size_t offset = 2;
  while (offset + 4 <= jpeg.size()) {
    REQUIRE(jpeg[offset] == 0xFF);
    uint8_t marker = jpeg[offset + 1];
    // The big-endian segment length counts its own two bytes but not the marker, hence the extra 2
    // on the next line.
    size_t length = size_t(jpeg[offset + 2]) << 8 | jpeg[offset + 3];
    offset += 2 + length;
    // For the scan header (0xDA) the offset now points at the first entropy-coded byte, which is
    // where the compact form begins.
    if (marker == 0xDA) return offset;
  }
  FAIL("no scan header");
  return 0;
}

// The compact form of a libjpeg stream made with libjpeg's quality scaling.
platform::Data Compact(const platform::Data& jpeg, int width, int height, int quality) {
  platform::MutableData compact;
  compact.append("CJPG");
  compact.append(uint8_t{0});
  for (int value : {height, width}) {
    compact.append(static_cast<uint8_t>(value >> 8));
    compact.append(static_cast<uint8_t>(value & 0xFF));
  }
  compact.append(static_cast<uint8_t>(quality));
  compact.append(uint8_t{1});
  compact.append(jpeg.slice(ScanDataOffset(jpeg)));
  return compact.take();
}

}  // namespace

// A 64 x 64 picture matches the frame in the template, so the whole 623-byte prefix must match
// byte for byte, size bytes included.
TEST_CASE("The standard header equals what libjpeg writes at quality 75") {
  auto jpeg = platform::EncodeJPEG(*Pattern(64, 64), 75);
  REQUIRE(jpeg);
  REQUIRE(ScanDataOffset(*jpeg) == krvcore::image::kJpegStandardHeaderLength);
  const auto& header = JpegStandardHeader();
  CHECK(std::memcmp(jpeg->bytes(), header.data(), header.size()) == 0);
}

TEST_CASE("Compact JPEG expands to a stream that decodes to the original pixels") {
  // Quality 24 is the lowest these cases use, since 23 is refused below, and 100 is the highest
  // accepted.
  for (int quality : {24, 36, 50, 75, 90, 100}) {
    CAPTURE(quality);
    // These odd sides differ from the template's 64 x 64, so expansion has to rewrite the frame
    // size.
    const int width = 67, height = 45;
    auto jpeg = platform::EncodeJPEG(*Pattern(width, height), quality);
    REQUIRE(jpeg);
    std::optional<platform::Error> error;
    auto expanded = CreateCompactJPEGDataProvider(Compact(*jpeg, width, height, quality), &error);
    REQUIRE(expanded);
    CHECK_FALSE(error);
    auto original = platform::DecodeImage(*jpeg);
    // This goes through the magic check and the expansion, so equal pixels show that the rebuilt
    // tables and size match the encoder's.
    auto restored = KRVCreateCGImageWithData(Compact(*jpeg, width, height, quality));
    REQUIRE(original);
    REQUIRE(restored);
    REQUIRE(restored->pixelWidth() == width);
    REQUIRE(restored->pixelHeight() == height);
    CHECK(std::memcmp(original->bytes().data(), restored->bytes().data(),
                      original->bytes().size()) == 0);
  }
}

TEST_CASE("Compact JPEG expansion at quality 75 changes only the size bytes") {
  platform::MutableData compact;
  // Declares height 16 (0x0010) and width 32 (0x0020) at quality 75 with algorithm 0, whose tables
  // match the template.
  const uint8_t header[] = {'C', 'J', 'P', 'G', 0, 0x00, 0x10, 0x00, 0x20, 75, 0};
  compact.append(header, sizeof header);
  compact.append("payload!");
  auto expanded = CreateCompactJPEGDataProvider(compact.toData());
  REQUIRE(expanded);
  std::vector<uint8_t> expected(JpegStandardHeader().begin(), JpegStandardHeader().end());
  // Bytes 163 to 166 of the template hold the frame's height and width, in that order.
  expected[163] = 0x00;
  expected[164] = 0x10;
  expected[165] = 0x00;
  expected[166] = 0x20;
  // The eight payload bytes fill the smallest scan the truncation cases allow: four bytes for each
  // started 16 x 16 block, and 16 x 32 has two blocks.
  for (char c : std::string("payload!")) expected.push_back(static_cast<uint8_t>(c));
  CHECK(expanded->toVector() == expected);
}

TEST_CASE("Quantisation scaling rules") {
  using krvcore::image::JPEGQuantizationTable;
  using krvcore::image::ScaleQuantizationValue;
  for (int algorithm : {0, 1}) {
    for (int table : {0, 1}) {
      for (uint8_t base : JPEGQuantizationTable(table)) {
        CHECK(ScaleQuantizationValue(base, 50, algorithm) == base);
        CHECK(ScaleQuantizationValue(base, 100, algorithm) == 1);
        // The template's values at 75 come out of both rules.
        CHECK(ScaleQuantizationValue(base, 75, algorithm) == ScaleQuantizationValue(base, 75, 1));
      }
    }
  }
  // Under the libjpeg rule, quality 36 gives the scale 5000 / 36 = 138, and (99 * 138 + 50) / 100
  // = 137. The fixed-point rule gives one more.
  CHECK(ScaleQuantizationValue(99, 36, 0) == 138);
  CHECK(ScaleQuantizationValue(99, 36, 1) == 137);
  CHECK(JPEGQuantizationTable(0)[2] == 12);  // zigzag order: 16, 11, 12, 14, ...
}

TEST_CASE("Malformed compact JPEG data is refused") {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // The first two cases carry the magic but are shorter than the 11 header bytes. The third has a
  // wrong magic but is long enough.
  const std::vector<Case> cases = {
      {{'C', 'J', 'P', 'G', 0}, "Not valid compact jpeg file"},
      {{'C', 'J', 'P', 'G', 0, 0, 8, 0, 8, 75}, "Not valid compact jpeg file"},
      {{'X', 'J', 'P', 'G', 0, 0, 8, 0, 8, 75, 0, 1}, "Not valid compact jpeg file"},
      {{'C', 'J', 'P', 'G', 1, 0, 8, 0, 8, 75, 0, 1}, "Invalid JPEG Variant 1"},
      {{'C', 'J', 'P', 'G', 0, 0, 8, 0, 8, 23, 0, 1}, "Invalid JPEG quality 23"},
      {{'C', 'J', 'P', 'G', 0, 0, 8, 0, 8, 101, 0, 1}, "Invalid JPEG quality 101"},
      {{'C', 'J', 'P', 'G', 0, 0, 8, 0, 8, 75, 2, 1}, "Invalid JPEG Quality Algorithm 2"},
      // 8 x 8 pixels take at least 4 scan bytes, 16 x 17 at least 8.
      {{'C', 'J', 'P', 'G', 0, 0, 8, 0, 8, 75, 0, 1, 2, 3}, "Truncated JPEG scan for 8 x 8 pixels"},
      {{'C', 'J', 'P', 'G', 0, 0, 17, 0, 16, 75, 0, 1, 2, 3, 4, 5, 6, 7},
       "Truncated JPEG scan for 16 x 17 pixels"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.message);
    std::optional<platform::Error> error;
    CHECK_FALSE(CreateCompactJPEGDataProvider(platform::Data(c.bytes), &error));
    REQUIRE(error);
    CHECK(error->domain == "NSCocoaErrorDomain");
    CHECK(error->code == 259);
    CHECK(error->localizedDescription() == c.message);
  }
  // Plain JPEG passes through unchanged; empty data gives nothing and no error.
  const std::vector<uint8_t> plain = {0xFF, 0xD8, 0xFF};
  // Data that starts with 0xFF 0xD8 comes back as it is, even when it is only three bytes long.
  CHECK(*CreateCompactJPEGDataProvider(platform::Data(plain)) == platform::Data(plain));
  std::optional<platform::Error> error;
  CHECK_FALSE(CreateCompactJPEGDataProvider(platform::Data(), &error));
  CHECK_FALSE(error);
}

TEST_CASE("A few bytes declaring a huge picture decode nothing") {
  // 12 bytes declaring 8192 x 8192 pixels, the most the decoder accepts: before, the one scan
  // byte decoded into 64 megapixels of grey.
  const std::vector<uint8_t> bytes = {'C', 'J', 'P', 'G', 0, 0x20, 0x00, 0x20, 0x00, 75, 0, 0xFF};
  std::optional<platform::Error> error;
  CHECK(KRVCreateCGImageWithData(platform::Data(bytes), &error) == nullptr);
  REQUIRE(error);
  CHECK(error->localizedDescription() == "Truncated JPEG scan for 8192 x 8192 pixels");

  // The same frame with the least scan a picture of that size can have still expands.
  std::vector<uint8_t> enough(bytes.begin(), bytes.end() - 1);
  enough.resize(enough.size() + 512 * 512 * 4);
  // Expansion checks only the scan's length, so zero bytes are enough here.
  CHECK(CreateCompactJPEGDataProvider(platform::Data(enough)));
}
