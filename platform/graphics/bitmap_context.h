#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// How drawn colour combines with the pixels already there (Porter-Duff and separable modes).
enum class BlendMode { Normal, Copy, Clear, Multiply, SourceIn, DestinationIn, DestinationOut };

// What a bitmap's alpha means, after the bitmap-info values of the original contexts.
enum class BitmapAlpha {
  // Premultiplied alpha (Cairo ARGB32).
  Premultiplied,
  // Alpha ignored: every pixel is opaque (Cairo RGB24).
  NoneSkip,
};

// A 2-D drawing context over a pixel bitmap, on Cairo. Coordinates are in pixels with the origin
// at the top-left corner and y running down (Cairo's convention), so code ported from a y-up
// drawing model flips its own coordinates. Images are drawn upright into a rectangle.
//
// Colour contexts hold ARGB32 pixels (premultiplied, native-endian words); grey contexts hold an
// explicit 8-bit luminance buffer with no alpha, kept in step with the drawing after every
// drawing call (Cairo has no grey format: its A8 surfaces hold alpha only).
class BitmapContext {
 public:
  ~BitmapContext();
  BitmapContext(const BitmapContext&) = delete;
  BitmapContext& operator=(const BitmapContext&) = delete;

  // A colour context of width x height pixels with memory it allocates (cleared to transparent
  // black); null for sizes that are not positive or too large.
  static std::unique_ptr<BitmapContext> createRGB(int width, int height,
                                                  BitmapAlpha alpha = BitmapAlpha::Premultiplied);
  // A grey context of width x height pixels (cleared to black).
  static std::unique_ptr<BitmapContext> createGray(int width, int height);
  // A context over caller-owned memory that must outlive it: 8 bits per component, either 4
  // bytes per pixel (colour, ARGB32 words) or 1 (grey). Null when the layout is one Cairo
  // cannot draw into (rows too short, misaligned colour rows).
  static std::unique_ptr<BitmapContext> createWithMemory(uint8_t* memory, int width, int height,
                                                         size_t bytesPerRow, PixelFormat format,
                                                         BitmapAlpha alpha);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  size_t bytesPerRow() const { return bytesPerRow_; }
  // The bitmap's bytes (ARGB32 words or luminance bytes), bytesPerRow per row.
  std::span<const uint8_t> bytes() const;

  void setBlendMode(BlendMode mode) { blendMode_ = mode; }
  void setFillColor(const Color& color) { fillColor_ = color; }
  // Whether drawn edges and images are smoothed (on by default).
  void setAntialias(bool antialias) { antialias_ = antialias; }

  void fillRect(const Rect& rect);
  void clearRect(const Rect& rect);
  void fillRoundedRect(const Rect& rect, double radius);
  // Path building and filling with the non-zero winding rule.
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void closePath();
  void fillPath();
  // Draws the image stretched into the rectangle with the current blend mode.
  void drawImage(const Image& image, const Rect& rect);

  // A snapshot of the current pixels (ARGB32 or Gray8), with the given scale.
  std::shared_ptr<Image> makeImage(double scale = 1.0,
                                   ImageOrientation orientation = ImageOrientation::Up) const;

 private:
  BitmapContext() = default;
  static std::unique_ptr<BitmapContext> make(cairo_surface_t* surface, int width, int height,
                                             PixelFormat format, uint8_t* grayMemory,
                                             size_t grayBytesPerRow, bool opaque);
  void prepare();
  void finishDrawing();
  void loadGrayIntoSurface();

  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::ARGB32Premultiplied;
  size_t bytesPerRow_ = 0;
  bool opaque_ = false;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cairo_ = nullptr;
  // Grey contexts: the luminance bytes, in grayOwned_ or in caller memory.
  std::vector<uint8_t> grayOwned_;
  uint8_t* gray_ = nullptr;
  BlendMode blendMode_ = BlendMode::Normal;
  Color fillColor_{0, 0, 0, 1};
  bool antialias_ = true;
};

}  // namespace platform
