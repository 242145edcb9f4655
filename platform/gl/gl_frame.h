#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/graphics/image.h"

namespace platform {

// Domain of failures to write a frame out (encoding; file errors keep their own domain).
inline constexpr const char kGLFrameErrorDomain[] = "platform.GLFrame";

// One presented frame of a GL layer: RGBA8 pixels, rows top to bottom without padding, as GL
// drew them. Like any GL layer's contents the colour is taken as premultiplied by alpha. A frame
// is immutable and may be handed to any thread (a window, a PNG writer, a test).
class GLFrame {
 public:
  // Raises NSInvalidArgumentException for a negative size or a byte count other than
  // width x height x 4.
  GLFrame(int width, int height, const std::vector<uint8_t>& rgba, double scale = 1.0,
          bool opaque = true);
  using Filler = std::function<void(std::span<uint8_t> rgba)>;
  // A frame whose width x height x 4 bytes `fill` writes in place (they are not cleared
  // before), so that a frame read back from GL is neither zeroed nor copied on its way here.
  // Raises NSInvalidArgumentException for a negative size.
  static std::shared_ptr<const GLFrame> filledInPlace(int width, int height, const Filler& fill,
                                                      double scale = 1.0, bool opaque = true);

  int width() const { return width_; }
  int height() const { return height_; }
  // Pixels per point of the layer that presented it.
  double scale() const { return scale_; }
  // Whether the layer was opaque: its alpha channel is then not part of the picture.
  bool isOpaque() const { return opaque_; }
  size_t bytesPerRow() const { return static_cast<size_t>(width_) * 4; }
  std::span<const uint8_t> bytes() const { return {bytes_.get(), size_}; }

  // The stored pixel packed as 0xRRGGBBAA; raises NSRangeException outside the frame.
  uint32_t rgbaAt(int x, int y) const;

  // The frame as a premultiplied image at the frame's scale. Colour above alpha (which GL lets
  // a shader write) is clamped to alpha so the image stays valid; an opaque frame gets alpha
  // 255 everywhere, as the compositor would show it.
  std::shared_ptr<Image> toImage() const;

  // Writes the frame as a PNG file, replacing path atomically (readable by all, as a
  // screenshot is). The error says what failed.
  std::optional<Error> writePNG(const std::string& path) const;

 private:
  friend class GLLayer;

  GLFrame(int width, int height, const Filler& fill, double scale, bool opaque);

  int width_;
  int height_;
  double scale_;
  bool opaque_;
  size_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
};

}  // namespace platform
