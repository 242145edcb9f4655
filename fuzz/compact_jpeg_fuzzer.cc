// Compact JPEG from the server: the header is checked, the standard JFIF headers are put back and
// the stream is decoded the way the SDK decodes icons and tile images. A picture that decodes
// has the size its compact header declares.

#include <cstddef>
#include <cstdint>

#include "base/image/compact_jpeg.h"
#include "base/image/image_util.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!krvcore::image::IsCompactJPEG(data, size)) return 0;
  const platform::Data input(data, size);
  std::optional<platform::Error> error;
  auto image = KRVCreateCGImageWithData(input, &error);
  if (!image) return 0;
  const int32_t height = (int32_t{data[5]} << 8) | data[6];
  const int32_t width = (int32_t{data[7]} << 8) | data[8];
  KRV_FUZZ_CHECK(image->pixelWidth() == width && image->pixelHeight() == height);
  KRV_FUZZ_CHECK(image->bytes().size() == image->bytesPerRow() * static_cast<size_t>(height));
  return 0;
}
