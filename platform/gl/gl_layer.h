#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "platform/gl/gl_frame.h"
#include "platform/graphics/geometry.h"

namespace platform {

// The drawable of a GL view: it decides the pixel size of the view's colour renderbuffer
// (GLContext::renderbufferStorage) and receives each finished frame
// (GLContext::presentRenderbuffer). Headless by design: a presented frame is kept as the layer's
// last frame and handed to the host's handler, which may put it in a window, a PNG file or a test's
// assertions.
//
// Properties are set on the main thread; frames arrive on whichever thread presents. Both sides
// are guarded, and the handler is called without the layer's lock held.
class GLLayer {
 public:
  struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
  };
  using PresentHandler = std::function<void(const std::shared_ptr<const GLFrame>& frame)>;

  GLLayer() = default;
  GLLayer(const GLLayer&) = delete;
  GLLayer& operator=(const GLLayer&) = delete;

  // Bounds in points. Raises NSInvalidArgumentException for a non-finite rectangle.
  Rect bounds() const;
  void setBounds(const Rect& bounds);
  // Pixels per point, 1 by default. Raises NSInvalidArgumentException unless finite and > 0.
  double contentsScale() const;
  void setContentsScale(double scale);
  // Whether the frame covers everything below it (its alpha is ignored); true by default, as
  // the map draws every pixel.
  bool isOpaque() const;
  void setOpaque(bool opaque);

  // Bounds size times contents scale, each truncated toward zero. A negative size, or one too
  // large for a GL renderbuffer dimension, gives 0 in that dimension (no drawable).
  PixelSize drawableSize() const;

  // Receives every presented frame after it became the last presented frame; null removes it.
  void setPresentHandler(PresentHandler handler);
  // The newest presented frame, or null before the first.
  std::shared_ptr<const GLFrame> lastPresentedFrame() const;

  // Makes frame the last presented frame and calls the handler. A host compositing frames of
  // its own comes here.
  void presentFrame(std::shared_ptr<const GLFrame> frame);
  // Presents the frame of the given size that `fill` writes (GLContext::presentRenderbuffer
  // comes here); `fill` answers false, with nothing written, when it has no frame, and nothing
  // is presented then. While the layer holds the only reference to its last frame and the size
  // is the same, that frame's storage is filled again, under the layer's lock so that no reader
  // sees it half-written: a frame is large, and a new one each time costs its allocation and
  // first touch of every page. A frame anyone else still holds is never written again.
  bool presentFilled(int width, int height, const std::function<bool(std::span<uint8_t>)>& fill);

 private:
  mutable std::mutex mutex_;
  Rect bounds_;
  double contentsScale_ = 1.0;
  bool opaque_ = true;
  PresentHandler handler_;
  std::shared_ptr<const GLFrame> lastFrame_;
};

}  // namespace platform
