#pragma once

#include <cstddef>
#include <cstdint>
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
  GLFrame(int width, int height, std::vector<uint8_t> rgba, double scale = 1.0, bool opaque = true);

  int width() const { return width_; }
  int height() const { return height_; }
  // Pixels per point of the layer that presented it.
  double scale() const { return scale_; }
  // Whether the layer was opaque: its alpha channel is then not part of the picture.
  bool isOpaque() const { return opaque_; }
  size_t bytesPerRow() const { return static_cast<size_t>(width_) * 4; }
  std::span<const uint8_t> bytes() const { return bytes_; }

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
  int width_;
  int height_;
  double scale_;
  bool opaque_;
  std::vector<uint8_t> bytes_;
};

}  // namespace platform
