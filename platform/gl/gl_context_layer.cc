// The drawable side of GLContext: colour renderbuffers whose storage comes from a GLLayer, and
// presenting them to the layer by reading the finished frame back.

#include <cstring>
#include <utility>
#include <vector>

#include "platform/foundation/log_sink.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_extensions.h"
#include "platform/gl/gl_layer.h"

namespace platform {
namespace {

GLint GetInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

GLint RenderbufferParameter(GLenum name) {
  GLint value = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, name, &value);
  return value;
}

// Reads the colour renderbuffer through a framebuffer of our own, so that the read works
// whatever the caller has bound and the caller's framebuffer binding (which the engine caches)
// is untouched afterwards. Rows come back bottom-up from GL and leave here top-down.
std::vector<uint8_t> ReadRenderbuffer(GLuint renderbuffer, int width, int height) {
  GLint previousFramebuffer = GetInteger(GL_FRAMEBUFFER_BINDING);
  GLint previousPackAlignment = GetInteger(GL_PACK_ALIGNMENT);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  std::vector<uint8_t> pixels;
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    pixels.resize(rowBytes * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // RGBA bytes from a complete framebuffer is the one read every ES 2.0 context accepts.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousPackAlignment);
    // The rows are turned over in place, through one row of scratch: a second frame-sized
    // buffer would cost an allocation, its zeroing and its page faults on every presented frame.
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < height / 2; ++y) {
      uint8_t* top = pixels.data() + static_cast<size_t>(y) * rowBytes;
      uint8_t* bottom = pixels.data() + static_cast<size_t>(height - 1 - y) * rowBytes;
      std::memcpy(row.data(), top, rowBytes);
      std::memcpy(top, bottom, rowBytes);
      std::memcpy(bottom, row.data(), rowBytes);
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  glDeleteFramebuffers(1, &framebuffer);
  return pixels;
}

}  // namespace

bool GLContext::checkDrawableCall(GLenum target, const char* operation,
                                  GLuint* renderbuffer) const {
  std::string failure;
  if (currentUnretained() != this) {
    failure = "the context is not current on this thread";
  } else if (target != GL_RENDERBUFFER) {
    failure = "the target is not GL_RENDERBUFFER";
  } else if ((*renderbuffer = static_cast<GLuint>(GetInteger(GL_RENDERBUFFER_BINDING))) == 0) {
    failure = "no renderbuffer is bound";
  } else {
    return true;
  }
  LogSink::Log(std::string("GLContext: ") + operation + " refused: " + failure);
  return false;
}

std::shared_ptr<GLLayer> GLContext::layerForRenderbuffer(GLuint renderbuffer) {
  std::lock_guard<std::mutex> lock(drawablesMutex_);
  auto found = drawables_.find(renderbuffer);
  if (found == drawables_.end()) return nullptr;
  std::shared_ptr<GLLayer> layer = found->second.lock();
  if (layer == nullptr) drawables_.erase(found);
  return layer;
}

bool GLContext::renderbufferStorage(GLenum target, const std::shared_ptr<GLLayer>& drawable) {
  GLuint renderbuffer = 0;
  if (!checkDrawableCall(target, "renderbufferStorage", &renderbuffer)) return false;
  GLenum format = GLExtensions::Shared().hasRGBA8Renderbuffer() ? GL_RGBA8_OES : GL_RGBA4;
  {
    std::lock_guard<std::mutex> lock(drawablesMutex_);
    drawables_.erase(renderbuffer);
    // A layer feeds one renderbuffer: giving it a new one detaches it from the old.
    for (auto it = drawables_.begin(); it != drawables_.end();) {
      std::shared_ptr<GLLayer> layer = it->second.lock();
      it = (layer == nullptr || layer == drawable) ? drawables_.erase(it) : std::next(it);
    }
  }
  if (drawable == nullptr) {
    glRenderbufferStorage(GL_RENDERBUFFER, format, 0, 0);
    return true;
  }
  GLLayer::PixelSize size = drawable->drawableSize();
  GLint maxSize = GetInteger(GL_MAX_RENDERBUFFER_SIZE);
  if (size.width <= 0 || size.height <= 0 || size.width > maxSize || size.height > maxSize) {
    LogSink::Log("GLContext: renderbufferStorage refused: the layer's pixel size " +
                 std::to_string(size.width) + "x" + std::to_string(size.height) +
                 " is empty or above " + std::to_string(maxSize));
    return false;
  }
  glRenderbufferStorage(GL_RENDERBUFFER, format, size.width, size.height);
  // An allocation GL could not make leaves the renderbuffer without the asked-for storage. The
  // size read back is the proof; glGetError is left alone, as it would also swallow errors of
  // the caller's own calls that the caller means to check.
  if (RenderbufferParameter(GL_RENDERBUFFER_WIDTH) != size.width ||
      RenderbufferParameter(GL_RENDERBUFFER_HEIGHT) != size.height) {
    LogSink::Log("GLContext: renderbufferStorage failed for " + std::to_string(size.width) + "x" +
                 std::to_string(size.height));
    return false;
  }
  std::lock_guard<std::mutex> lock(drawablesMutex_);
  drawables_[renderbuffer] = drawable;
  return true;
}

bool GLContext::presentRenderbuffer(GLenum target) {
  GLuint renderbuffer = 0;
  if (!checkDrawableCall(target, "presentRenderbuffer", &renderbuffer)) return false;
  std::shared_ptr<GLLayer> layer = layerForRenderbuffer(renderbuffer);
  if (layer == nullptr) {
    LogSink::Log("GLContext: presentRenderbuffer refused: the renderbuffer has no layer");
    return false;
  }
  int width = RenderbufferParameter(GL_RENDERBUFFER_WIDTH);
  int height = RenderbufferParameter(GL_RENDERBUFFER_HEIGHT);
  std::vector<uint8_t> pixels = ReadRenderbuffer(renderbuffer, width, height);
  if (pixels.empty()) {
    LogSink::Log("GLContext: presentRenderbuffer could not read the frame back");
    return false;
  }
  layer->presentFrame(std::make_shared<const GLFrame>(width, height, std::move(pixels),
                                                      layer->contentsScale(), layer->isOpaque()));
  return true;
}

}  // namespace platform
