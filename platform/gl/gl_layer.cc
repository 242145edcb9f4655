#include "platform/gl/gl_layer.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/foundation/exception.h"

namespace platform {
namespace {

int PixelDimension(double points, double scale) {
  double pixels = std::trunc(points * scale);
  // Keeps the product inside int (and away from a cast of an out-of-range double, which is
  // undefined); no GL accepts a renderbuffer dimension anywhere near this.
  if (!(pixels > 0) || pixels > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(pixels);
}

}  // namespace

Rect GLLayer::bounds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bounds_;
}

void GLLayer::setBounds(const Rect& bounds) {
  if (!std::isfinite(bounds.origin.x) || !std::isfinite(bounds.origin.y) ||
      !std::isfinite(bounds.size.width) || !std::isfinite(bounds.size.height)) {
    throw Exception(kInvalidArgumentException, "GLLayer: bounds must be finite");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  bounds_ = bounds;
}

double GLLayer::contentsScale() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return contentsScale_;
}

void GLLayer::setContentsScale(double scale) {
  if (!std::isfinite(scale) || scale <= 0) {
    throw Exception(kInvalidArgumentException, "GLLayer: contents scale must be finite and > 0");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  contentsScale_ = scale;
}

bool GLLayer::isOpaque() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opaque_;
}

void GLLayer::setOpaque(bool opaque) {
  std::lock_guard<std::mutex> lock(mutex_);
  opaque_ = opaque;
}

GLLayer::PixelSize GLLayer::drawableSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {PixelDimension(bounds_.size.width, contentsScale_),
          PixelDimension(bounds_.size.height, contentsScale_)};
}

void GLLayer::setPresentHandler(PresentHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

std::shared_ptr<const GLFrame> GLLayer::lastPresentedFrame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastFrame_;
}

void GLLayer::presentFrame(std::shared_ptr<const GLFrame> frame) {
  PresentHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lastFrame_ = frame;
    handler = handler_;
  }
  // Outside the lock: the handler may well read the layer (its size, its last frame).
  if (handler) handler(frame);
}

bool GLLayer::presentFilled(int width, int height,
                            const std::function<bool(std::span<uint8_t>)>& fill) {
  std::shared_ptr<const GLFrame> frame;
  PresentHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copies of the frame are only made under this lock, so a count of one cannot grow here.
    if (lastFrame_ != nullptr && lastFrame_.use_count() == 1 && lastFrame_->width() == width &&
        lastFrame_->height() == height) {
      // Whatever the last other holder read happened before it let go.
      std::atomic_thread_fence(std::memory_order_acquire);
      auto& reused = const_cast<GLFrame&>(*lastFrame_);
      if (!fill({reused.bytes_.get(), reused.size_})) return false;
      reused.scale_ = contentsScale_;
      reused.opaque_ = opaque_;
      frame = lastFrame_;
      handler = handler_;
    }
  }
  if (frame == nullptr) {
    bool filled = false;
    frame = GLFrame::filledInPlace(
        width, height, [&](std::span<uint8_t> rgba) { filled = fill(rgba); }, contentsScale(),
        isOpaque());
    if (!filled) return false;
    presentFrame(std::move(frame));
    return true;
  }
  // Outside the lock, as presentFrame calls it.
  if (handler) handler(frame);
  return true;
}

}  // namespace platform
