#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"

namespace krvcore {
namespace image {

// Compact JPEG: a baseline JFIF stream stripped of everything up to its scan header and marked
// with "CJPG", a variant byte, 16-bit big-endian height and width, the quality and the
// quantisation algorithm (11 header bytes). Expansion puts the standard headers back.
inline constexpr size_t kCompactJPEGHeaderLength = 11;
inline constexpr size_t kJpegStandardHeaderLength = 623;

// The standard JFIF headers (quantisation tables at quality 75, the typical Huffman tables of
// the JPEG standard, a 64 x 64 frame of 2 x 2 subsampled YCbCr and the scan header).
const std::array<uint8_t, kJpegStandardHeaderLength>& JpegStandardHeader();

// The 64 base values of quantisation table 0 (luminance) or 1 (chrominance), in zigzag order.
const std::array<uint8_t, 64>& JPEGQuantizationTable(int table);

// One quantisation value of base value b at quality 1..100 under algorithm 0 (fixed-point
// image-I/O scaling) or 1 (libjpeg scaling with baseline clamping).
uint8_t ScaleQuantizationValue(int base, int quality, int algorithm);

// Whether the bytes start with the compact magic (and are at least 5 long). Shorter-than-header
// data passes this test and is refused by the expansion.
bool IsCompactJPEG(const uint8_t* bytes, size_t length);

// The JFIF stream of compact data; plain JPEG data (0xFF 0xD8 ...) comes back unchanged. Empty
// data gives nothing and no error; malformed data gives nothing with an error of the
// "NSCocoaErrorDomain" (259) whose description tells the fault.
std::optional<platform::Data> CreateCompactJPEGDataProvider(
    const platform::Data& data, std::optional<platform::Error>* error = nullptr);

}  // namespace image
}  // namespace krvcore
