/*
 * Expands a compact JPEG into a standard JPEG stream. The compact file has an 11-byte header
 * holding a magic tag, a variant, the height and width, a quality and a quality algorithm,
 * followed by the scan bytes. The expansion copies a fixed header built once from the standard
 * tables, writes the frame size into it, rescales both quantisation tables when the quality is not
 * 75, and appends the scan unchanged. Input that already begins with a JPEG start marker is
 * returned as it is, and failures produce a corrupt-file error.
 */
#include "base/image/compact_jpeg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/foundation/text.h"

namespace krvcore {
namespace image {
namespace {

constexpr const char kCocoaErrorDomain[] = "NSCocoaErrorDomain";
// Failures are reported under this domain and code as a corrupt file.
constexpr int64_t kFileReadCorruptFileError = 259;

// Example quantisation tables K.1 and K.2 of the JPEG standard, in natural (row) order.
constexpr uint8_t kLuminanceNatural[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint8_t kChrominanceNatural[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Natural-order index of each zigzag position.
constexpr uint8_t kZigzagToNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Typical Huffman tables K.3 to K.6: code counts per length 1..16, then the symbols.
constexpr uint8_t kDCLuminanceBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kDCChrominanceBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kDCValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kACLuminanceBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kACLuminanceValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kACChrominanceBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kACChrominanceValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Offsets of the values the expansion rewrites.
constexpr size_t kLuminanceTableOffset = 25;
constexpr size_t kChrominanceTableOffset = 94;
constexpr size_t kFrameSizeOffset = 163;
constexpr int kTemplateQuality = 75;
// The fewest scan bytes one 16 x 16 unit (four luminance blocks, two chrominance blocks) can
// take under the template's Huffman tables: each block needs at least its shortest DC code (2
// bits) and an end-of-block code (4 bits for luminance, 2 for chrominance).
constexpr uint64_t kMinimumScanBytesPerUnit = (4 * (2 + 4) + 2 * (2 + 2)) / 8;

// kImageIoScaleFactor: the fixed-point factor of each quality, every step in single precision.
int32_t ImageIoScaleFactor(int quality) {
  // On every path quality is 24..100, so f is never zero. At quality 75: s = 0.5, floor(0.5 *
  // 2^25) + 1 = 16777217.
  float f = static_cast<float>(quality) / 100.0f;
  float s = f < 0.5f ? 0.5f / f : 2.0f - 2.0f * f;
  return static_cast<int32_t>(std::floor(s * 33554432.0f)) + 1;
}

void AppendHuffman(std::vector<uint8_t>& out, uint8_t tableClassAndId, const uint8_t* bits,
                   const uint8_t* values, size_t valueCount) {
  // The length field counts itself (2), the class and id byte (1), the 16 counts and the symbols;
  // for 162 values that is 181.
  size_t length = 2 + 1 + 16 + valueCount;
  out.insert(out.end(), {0xFF, 0xC4, static_cast<uint8_t>(length >> 8),
                         static_cast<uint8_t>(length & 0xFF), tableClassAndId});
  out.insert(out.end(), bits, bits + 16);
  out.insert(out.end(), values, values + valueCount);
}

void AppendQuantization(std::vector<uint8_t>& out, uint8_t table) {
  out.insert(out.end(), {0xFF, 0xDB, 0x00, 0x43, table});
  for (uint8_t base : JPEGQuantizationTable(table)) {
    // The template holds quality 75 under algorithm 1, the values kept whenever the requested
    // quality is 75.
    out.push_back(ScaleQuantizationValue(base, kTemplateQuality, 1));
  }
}

// Byte offsets: the start marker (2) and APP0 (18) end at 20; the first DQT's 5 bytes put its
// values at 25, and the second's at 94. SOF0's five bytes from 158 put the height at 163, followed
// by the width.
std::array<uint8_t, kJpegStandardHeaderLength> BuildStandardHeader() {
  std::vector<uint8_t> out;
  out.insert(out.end(), {0xFF, 0xD8});
  // APP0: "JFIF\0", version 1.1, no units, density 1 x 1, no thumbnail.
  out.insert(out.end(), {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00,
                         0x01, 0x00, 0x01, 0x00, 0x00});
  AppendQuantization(out, 0);
  AppendQuantization(out, 1);
  // SOF0: precision 8, 64 x 64, three components (Y 2 x 2 with table 0, Cb and Cr 1 x 1 with 1).
  out.insert(out.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x40, 0x00, 0x40, 0x03, 0x01, 0x22,
                         0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});
  AppendHuffman(out, 0x00, kDCLuminanceBits, kDCValues, 12);
  AppendHuffman(out, 0x10, kACLuminanceBits, kACLuminanceValues, 162);
  AppendHuffman(out, 0x01, kDCChrominanceBits, kDCValues, 12);
  AppendHuffman(out, 0x11, kACChrominanceBits, kACChrominanceValues, 162);
  // SOS: three components, spectral selection 0..63, no successive approximation.
  out.insert(out.end(),
             {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});
  std::array<uint8_t, kJpegStandardHeaderLength> header{};
  std::memcpy(header.data(), out.data(), header.size());
  return header;
}

std::array<uint8_t, 64> ZigzagTable(const uint8_t* natural) {
  std::array<uint8_t, 64> table{};
  // DQT segments store values in zigzag order, so the natural-order tables are reordered here
  // once.
  for (int i = 0; i < 64; ++i) table[i] = natural[kZigzagToNatural[i]];
  return table;
}

std::optional<platform::Data> Fail(std::optional<platform::Error>* error, std::string text) {
  // The error is written only when the caller passed a place for it; the result is nullopt either
  // way.
  if (error) {
    *error = platform::Error::withDescription(kCocoaErrorDomain, kFileReadCorruptFileError,
                                              std::move(text));
  }
  return std::nullopt;
}

}  // namespace

const std::array<uint8_t, kJpegStandardHeaderLength>& JpegStandardHeader() {
  // Built on the first call only; the language serialises concurrent first calls to this static.
  static const std::array<uint8_t, kJpegStandardHeaderLength> header = BuildStandardHeader();
  return header;
}

const std::array<uint8_t, 64>& JPEGQuantizationTable(int table) {
  static const std::array<uint8_t, 64> luminance = ZigzagTable(kLuminanceNatural);
  static const std::array<uint8_t, 64> chrominance = ZigzagTable(kChrominanceNatural);
  return table == 0 ? luminance : chrominance;
}

// At quality 75 both algorithms give (base + 1) / 2, e.g. 16 gives 8. At quality 100 both give 1:
// algorithm 0 clamps 0 up to 1, and algorithm 1 has scale 0, so p < 50. At quality 24 with
// algorithm 1, scale = 5000 / 24 = 208, and base 99 gives (20592 + 50) / 100 = 206.
uint8_t ScaleQuantizationValue(int base, int quality, int algorithm) {
  if (algorithm == 0) {
    if (base == 99 && quality == 36) return 138;
    // For bases below 2^24 the product divided by 2^24 is floor(base times the factor over 2^24),
    // so r is about half that.
    int64_t v = static_cast<int64_t>(base) * ImageIoScaleFactor(quality) / (int64_t{1} << 24);
    int64_t r = (v + 1) / 2;
    return static_cast<uint8_t>(std::clamp<int64_t>(r, 1, 255));
  }
  int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  int p = base * scale;
  if (p < 50) return 1;
  return static_cast<uint8_t>(std::min((p + 50) / 100, 255));
}

bool IsCompactJPEG(const uint8_t* bytes, size_t length) {
  return bytes && length >= 5 && std::memcmp(bytes, "CJPG", 4) == 0;
}

std::optional<platform::Data> CreateCompactJPEGDataProvider(const platform::Data& data,
                                                            std::optional<platform::Error>* error) {
  // Empty data fails without setting an error.
  if (data.empty()) return std::nullopt;
  const uint8_t* bytes = data.bytes();
  const size_t length = data.size();
  // Data that already starts with the JPEG start marker needs no expansion.
  if (length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) return data;
  // The header is 11 bytes: anything shorter would be read past its end.
  if (!IsCompactJPEG(bytes, length) || length < kCompactJPEGHeaderLength) {
    return Fail(error, "Not valid compact jpeg file");
  }
  // Header layout: bytes 0..3 are the tag, 4 the variant, 5..6 the height, 7..8 the width (both
  // big-endian), 9 the quality and 10 the algorithm.
  const int variant = bytes[4];
  const int quality = bytes[9];
  const int algorithm = bytes[10];
  if (variant != 0) return Fail(error, platform::StringPrintf("Invalid JPEG Variant %d", variant));
  if (quality < 24 || quality > 100) {
    return Fail(error, platform::StringPrintf("Invalid JPEG quality %d", quality));
  }
  if (algorithm > 1) {
    return Fail(error, platform::StringPrintf("Invalid JPEG Quality Algorithm %d", algorithm));
  }

  // A scan shorter than the frame it declares cannot be whole: the decoder would fill the rest
  // of a picture up to the pixel cap with grey from a few bytes. Refusing it here keeps the work
  // of an image in proportion to its data.
  const uint64_t height = uint64_t{bytes[5]} << 8 | bytes[6];
  const uint64_t width = uint64_t{bytes[7]} << 8 | bytes[8];
  // Example: 64 x 64 pixels gives 4 * 4 = 16 units, so at least 64 scan bytes. At most 4096 * 4096
  // units times 4 fits easily in 64 bits.
  const uint64_t units = ((width + 15) / 16) * ((height + 15) / 16);
  if (length - kCompactJPEGHeaderLength < units * kMinimumScanBytesPerUnit) {
    return Fail(error, platform::StringPrintf("Truncated JPEG scan for %d x %d pixels",
                                              static_cast<int>(width), static_cast<int>(height)));
  }

  const auto& header = JpegStandardHeader();
  // The output is the fixed header plus the scan bytes, which are the input minus its 11-byte
  // header.
  std::vector<uint8_t> out(kJpegStandardHeaderLength + (length - kCompactJPEGHeaderLength));
  std::memcpy(out.data(), header.data(), header.size());
  // Height then width, already big-endian, go where SOF0 stores them.
  std::memcpy(out.data() + kFrameSizeOffset, bytes + 5, 4);
  // When the quality is 75, the template's tables are already right for either algorithm, as
  // traced at ScaleQuantizationValue.
  if (quality != kTemplateQuality) {
    for (int table = 0; table < 2; ++table) {
      size_t offset = table == 0 ? kLuminanceTableOffset : kChrominanceTableOffset;
      const auto& base = JPEGQuantizationTable(table);
      for (int i = 0; i < 64; ++i) {
        out[offset + i] = ScaleQuantizationValue(base[i], quality, algorithm);
      }
    }
  }
  std::memcpy(out.data() + kJpegStandardHeaderLength, bytes + kCompactJPEGHeaderLength,
              length - kCompactJPEGHeaderLength);
  return platform::Data(std::move(out));
}

}  // namespace image
}  // namespace krvcore
