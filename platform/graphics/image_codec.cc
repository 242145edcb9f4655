/*
 * Decodes PNG and JPEG bytes into Image values and encodes images back into either format.
 * DecodeImage picks the decoder from the leading bytes. Each decoder checks the header's pixel
 * count against maxPixels, reports failure as null plus an optional Error, and packs colour into
 * premultiplied ARGB words. On request it keeps grey JPEGs and palette PNGs without transparency
 * in their own formats. The encoders read pixels back through Image::rgbaAt as straight RGBA, or
 * copy grey and coverage bytes as they are. libjpeg errors longjmp back to a setjmp in the
 * function that started the work.
 */
#include "platform/graphics/image_codec.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/foundation/text.h"

namespace platform {
namespace {

// The error out-parameter is optional; passing null means the caller wants no details.
void SetError(std::optional<Error>* error, int64_t code, std::string description) {
  if (error) *error = Error::withDescription(kImageCodecErrorDomain, code, std::move(description));
}

uint32_t PackPremultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // The division rounds to nearest: red 200 at alpha 128 gives (200 * 128 + 127) / 255 = 100. Full
  // alpha leaves colour unchanged, and zero alpha makes it 0.
  auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
  return uint32_t{a} << 24 | premultiply(r) << 16 | premultiply(g) << 8 | premultiply(b);
}

bool PixelCountFits(size_t width, size_t height, size_t maxPixels) {
  // Dividing instead of multiplying keeps large header dimensions from overflowing. With maxPixels
  // 100 and height 30, widths up to 3 pass and 4 fails. A zero width or height is refused too.
  return width > 0 && height > 0 && width <= maxPixels / height;
}

// A palette image without transparency read as indices and its RGB palette.
std::shared_ptr<Image> FinishIndexedPNG(png_image& png, std::optional<Error>* error) {
  // Asking for the colour-map format makes libpng write one index byte per pixel and R, G, B
  // triples into the palette buffer. Both buffers are sized from the header before the read.
  png.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<uint8_t> indices(PNG_IMAGE_SIZE(png));
  std::vector<uint8_t> palette(PNG_IMAGE_COLORMAP_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, indices.data(), 0, palette.data())) {
    SetError(error, kImageCodecErrorCorrupt, StringPrintf("Bad PNG: %s", png.message));
    png_image_free(&png);
    return nullptr;
  }
  // The reader states how many palette entries it filled; a pixel past them is corrupt data.
  const size_t entries = png.colormap_entries;
  if (entries == 0 || entries > 256 ||
      std::any_of(indices.begin(), indices.end(), [&](uint8_t i) { return i >= entries; })) {
    SetError(error, kImageCodecErrorCorrupt, "Bad PNG: palette index out of range");
    return nullptr;
  }
  // The palette is cut down to the filled entries, so withIndexedPixels counts the right number of
  // colours and its own index check agrees with this one.
  palette.resize(entries * 3);
  return Image::withIndexedPixels(static_cast<int>(png.width), static_cast<int>(png.height),
                                  std::move(indices), std::move(palette));
}

std::shared_ptr<Image> DecodePNG(const Data& data, std::optional<Error>* error, size_t maxPixels,
                                 bool keepIndexed) {
  png_image png;
  // The simplified libpng API needs a zeroed struct with its version set before reading.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.bytes(), data.size())) {
    SetError(error, kImageCodecErrorCorrupt, StringPrintf("Bad PNG: %s", png.message));
    return nullptr;
  }
  if (!PixelCountFits(png.width, png.height, maxPixels)) {
    png_image_free(&png);
    SetError(error, kImageCodecErrorTooLarge,
             StringPrintf("PNG of %u x %u pixels is too large", png.width, png.height));
    return nullptr;
  }
  // Only palette images without alpha stay indexed, because Indexed8 holds an opaque palette.
  // Every other PNG, including palette images with transparency, is expanded to RGBA.
  if (keepIndexed && (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0 &&
      (png.format & PNG_FORMAT_FLAG_ALPHA) == 0) {
    return FinishIndexedPNG(png, error);
  }
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  // A row stride of 0 lets libpng use the tight row size that PNG_IMAGE_SIZE assumed.
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
    SetError(error, kImageCodecErrorCorrupt, StringPrintf("Bad PNG: %s", png.message));
    png_image_free(&png);
    return nullptr;
  }
  size_t count = static_cast<size_t>(png.width) * png.height;
  std::vector<uint8_t> pixels(count * 4);
  bool opaque = true;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &rgba[i * 4];
    // The image is marked opaque only when every alpha byte is 255.
    opaque = opaque && p[3] == 0xFF;
    uint32_t word = PackPremultiplied(p[0], p[1], p[2], p[3]);
    // memcpy stores the word in the machine's byte order, which is the layout ARGB32Premultiplied
    // describes.
    std::memcpy(&pixels[i * 4], &word, 4);
  }
  return Image::withPixels(static_cast<int>(png.width), static_cast<int>(png.height),
                           PixelFormat::ARGB32Premultiplied, std::move(pixels), 1.0, opaque);
}

struct JpegErrorManager {
  // The libjpeg struct comes first so that the err pointer libjpeg passes back can be cast to the
  // whole manager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default exit: it keeps the formatted message and jumps back to the setjmp of
// the decode or encode in progress, so it never returns.
void JpegErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  info->err->format_message(info, manager->message);
  std::longjmp(manager->jump, 1);
}

// Warnings stay quiet, except the one that says the data ended before the scan did: libjpeg
// then pads the picture with grey and would report a truncated download as a good image.
void JpegWarningOrTruncation(j_common_ptr info, int level) {
  if (level == -1 && info->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(info);
}

// Kept free of objects with destructors between setjmp and longjmp: the buffers are owned by
// the caller.
bool DecodeJPEGInto(const Data& data, size_t maxPixels, bool keepGray, std::vector<uint8_t>& out,
                    int& width, int& height, bool& gray, int64_t& code, char* message) {
  jpeg_decompress_struct info;
  JpegErrorManager manager;
  info.err = jpeg_std_error(&manager.base);
  manager.base.error_exit = JpegErrorExit;
  manager.base.emit_message = JpegWarningOrTruncation;
  // This branch is taken only when JpegErrorExit jumps back. The library state is destroyed, and
  // the message, cut to 160 characters so the prefix fits, is passed up as corrupt data.
  if (setjmp(manager.jump)) {
    jpeg_destroy_decompress(&info);
    code = kImageCodecErrorCorrupt;
    std::snprintf(message, JMSG_LENGTH_MAX, "Bad JPEG: %.160s", manager.message);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.bytes(), static_cast<unsigned long>(data.size()));
  // Requiring an image makes a stream that has none raise an error, which lands in the branch
  // above.
  jpeg_read_header(&info, TRUE);
  // The size is checked from the header alone, before any scanline is decoded.
  if (!PixelCountFits(info.image_width, info.image_height, maxPixels)) {
    jpeg_destroy_decompress(&info);
    code = kImageCodecErrorTooLarge;
    std::snprintf(message, JMSG_LENGTH_MAX, "JPEG of %u x %u pixels is too large", info.image_width,
                  info.image_height);
    return false;
  }
  // Grey output needs both the caller's consent and a grey source; otherwise libjpeg converts to
  // RGB at three samples per pixel.
  gray = keepGray && info.jpeg_color_space == JCS_GRAYSCALE;
  info.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  // Output dimensions are filled in by jpeg_start_decompress, so they are read only after it.
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  size_t rowBytes = static_cast<size_t>(width) * info.output_components;
  // The buffer grows with the rows actually decoded, so a header promising a large picture
  // over a few bytes of scan costs no more than those bytes decode to.
  out.clear();
  // A stream that ends early leaves this loop through JpegWarningOrTruncation's jump, so a partly
  // filled buffer is never returned as success.
  while (info.output_scanline < info.output_height) {
    size_t offset = rowBytes * info.output_scanline;
    out.resize(offset + rowBytes);
    JSAMPROW row = out.data() + offset;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

std::shared_ptr<Image> DecodeJPEG(const Data& data, std::optional<Error>* error, size_t maxPixels,
                                  bool keepGray) {
  std::vector<uint8_t> samples;
  int width = 0, height = 0;
  bool gray = false;
  int64_t code = 0;
  char message[JMSG_LENGTH_MAX + 16] = {};
  // Everything that can longjmp stays inside DecodeJPEGInto; the vector here is read only after
  // that function has returned.
  if (!DecodeJPEGInto(data, maxPixels, keepGray, samples, width, height, gray, code, message)) {
    SetError(error, code, message);
    return nullptr;
  }
  // Grey samples are already one byte per pixel, so they become a Gray8 image as they are.
  if (gray) return Image::withPixels(width, height, PixelFormat::Gray8, std::move(samples));
  size_t count = static_cast<size_t>(width) * height;
  std::vector<uint8_t> pixels(count * 4);
  for (size_t i = 0; i < count; ++i) {
    // JPEG carries no alpha, so each pixel is packed at 255 and the image is marked opaque.
    uint32_t word = PackPremultiplied(samples[i * 3], samples[i * 3 + 1], samples[i * 3 + 2], 0xFF);
    std::memcpy(&pixels[i * 4], &word, 4);
  }
  return Image::withPixels(width, height, PixelFormat::ARGB32Premultiplied, std::move(pixels), 1.0,
                           true);
}

}  // namespace

std::shared_ptr<Image> DecodeImage(const Data& data, std::optional<Error>* error, size_t maxPixels,
                                   bool keepGray, bool keepIndexed) {
  static const uint8_t kPNGSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The decoder is chosen by signature: the eight-byte PNG signature, or the two bytes that open a
  // JPEG stream. Anything else is an unknown format.
  if (data.size() >= 8 && std::memcmp(data.bytes(), kPNGSignature, 8) == 0) {
    return DecodePNG(data, error, maxPixels, keepIndexed);
  }
  if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8) {
    return DecodeJPEG(data, error, maxPixels, keepGray);
  }
  SetError(error, kImageCodecErrorUnknownFormat, "Unknown image format");
  return nullptr;
}

std::optional<Data> EncodePNG(const Image& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.pixelWidth());
  png.height = static_cast<png_uint_32>(image.pixelHeight());
  std::vector<uint8_t> samples;
  // Coverage goes out as grey: the PNG shows it.
  if (image.format() == PixelFormat::Gray8 || image.format() == PixelFormat::Alpha8) {
    png.format = PNG_FORMAT_GRAY;
    samples.assign(image.bytes().begin(), image.bytes().end());
  } else {
    png.format = PNG_FORMAT_RGBA;
    samples.reserve(static_cast<size_t>(image.pixelWidth()) * image.pixelHeight() * 4);
    // Every other format goes through rgbaAt, so premultiplied and indexed pixels are written as
    // straight RGBA bytes, red first.
    for (int y = 0; y < image.pixelHeight(); ++y) {
      for (int x = 0; x < image.pixelWidth(); ++x) {
        uint32_t rgba = image.rgbaAt(x, y);
        for (int shift = 24; shift >= 0; shift -= 8) samples.push_back((rgba >> shift) & 0xFF);
      }
    }
  }
  png_alloc_size_t size = 0;
  // The first call, with no buffer, only measures the encoded size. The second writes into a
  // buffer of that size, and the resize keeps just the bytes written.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, samples.data(), 0, nullptr)) {
    return std::nullopt;
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, samples.data(), 0, nullptr)) {
    return std::nullopt;
  }
  out.resize(size);
  return Data(std::move(out));
}

namespace {

bool EncodeJPEGSamples(const uint8_t* samples, int width, int height, int components, int quality,
                       unsigned char** buffer, unsigned long* size) {
  jpeg_compress_struct info;
  JpegErrorManager manager;
  info.err = jpeg_std_error(&manager.base);
  manager.base.error_exit = JpegErrorExit;
  // Any libjpeg error jumps here, and whatever jpeg_mem_dest allocated is left for the caller to
  // free.
  if (setjmp(manager.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  // jpeg_mem_dest manages its own output buffer and reports the buffer's address and length
  // through buffer and size.
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  // Passing TRUE limits the quantisation tables to baseline-compatible values.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  size_t rowBytes = static_cast<size_t>(width) * components;
  while (info.next_scanline < info.image_height) {
    // libjpeg takes writable rows but only reads them while compressing.
    JSAMPROW row = const_cast<uint8_t*>(samples) + rowBytes * info.next_scanline;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::optional<Data> EncodeJPEG(const Image& image, int quality) {
  // Empty images are refused, and so are qualities outside libjpeg's scale of 1 to 100.
  if (image.pixelWidth() == 0 || image.pixelHeight() == 0 || quality < 1 || quality > 100) {
    return std::nullopt;
  }
  // Alpha8 coverage is written as a grey picture, as it is in EncodePNG.
  const bool grey = image.format() == PixelFormat::Gray8 || image.format() == PixelFormat::Alpha8;
  int components = grey ? 1 : 3;
  std::vector<uint8_t> samples;
  if (components == 1) {
    samples.assign(image.bytes().begin(), image.bytes().end());
  } else {
    samples.reserve(static_cast<size_t>(image.pixelWidth()) * image.pixelHeight() * 3);
    for (int y = 0; y < image.pixelHeight(); ++y) {
      for (int x = 0; x < image.pixelWidth(); ++x) {
        // Alpha is dropped here. rgbaAt has already unpremultiplied the colour, so a fully
        // transparent pixel comes out black.
        uint32_t rgba = image.rgbaAt(x, y);
        samples.push_back(rgba >> 24);
        samples.push_back((rgba >> 16) & 0xFF);
        samples.push_back((rgba >> 8) & 0xFF);
      }
    }
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool ok = EncodeJPEGSamples(samples.data(), image.pixelWidth(), image.pixelHeight(), components,
                              quality, &buffer, &size);
  std::optional<Data> result;
  // The Data is built before the buffer is released, and the buffer is freed whether or not
  // encoding succeeded.
  if (ok) result = Data(buffer, size);
  std::free(buffer);
  return result;
}

}  // namespace platform
