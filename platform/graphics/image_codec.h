#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/graphics/image.h"

namespace platform {

// Domain of decoding and encoding failures; the description tells what went wrong.
inline constexpr const char kImageCodecErrorDomain[] = "platform.ImageCodec";
enum : int64_t {
  kImageCodecErrorUnknownFormat = 1,
  kImageCodecErrorCorrupt = 2,
  // The image's pixel count exceeds the decoder's cap.
  kImageCodecErrorTooLarge = 3,
};

// Server images carry 16-bit widths and heights, so a single header could ask for about four
// billion pixels; nothing the SDK shows needs more than this.
inline constexpr size_t kMaxDecodedPixels = size_t{64} << 20;

// Decodes PNG (any bit depth or colour type, to premultiplied ARGB32) or baseline and
// progressive JPEG (to opaque ARGB32, or Gray8 for grey JPEGs when keepGray). With keepIndexed, a
// palette PNG without transparency stays Indexed8 (indices at 8 bits, the palette as RGB). Refuses
// images with more than maxPixels pixels before allocating them.
std::shared_ptr<Image> DecodeImage(const Data& data, std::optional<Error>* error = nullptr,
                                   size_t maxPixels = kMaxDecodedPixels, bool keepGray = false,
                                   bool keepIndexed = false);

// PNG of the image (RGBA, or grey for Gray8 images).
std::optional<Data> EncodePNG(const Image& image);

// Baseline JFIF of the image at quality 1..100 with libjpeg's quality scaling, its standard
// Huffman tables and 2 x 2 chroma subsampling (alpha is dropped).
std::optional<Data> EncodeJPEG(const Image& image, int quality);

}  // namespace platform
