// The drawable side of GLContext: colour renderbuffers whose storage comes from a GLLayer, and
// presenting them to the layer by reading the finished frame back.

#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "platform/foundation/log_sink.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_driver_lock.h"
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

// Reads the colour renderbuffer into `rgba` (width x height x 4 bytes) through a framebuffer of
// our own, so that the read works whatever the caller has bound and the caller's framebuffer
// binding (which the engine caches) is untouched afterwards. Rows come back bottom-up from GL and
// are turned top-down in place: a frame is large (12 MiB for a 2048 x 1536 view), so it is read
// straight into its final storage rather than into a second buffer copied over. False when the
// framebuffer could not be read.
bool ReadRenderbuffer(GLuint renderbuffer, int width, int height, std::span<uint8_t> rgba) {
  GLint previousFramebuffer = GetInteger(GL_FRAMEBUFFER_BINDING);
  GLint previousPackAlignment = GetInteger(GL_PACK_ALIGNMENT);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // RGBA bytes from a complete framebuffer is the one read every ES 2.0 context accepts.
    {
      GLDriverLock lock;
      glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, previousPackAlignment);
    std::vector<uint8_t> row(rowBytes);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      uint8_t* upper = rgba.data() + static_cast<size_t>(top) * rowBytes;
      uint8_t* lower = rgba.data() + static_cast<size_t>(bottom) * rowBytes;
      std::memcpy(row.data(), upper, rowBytes);
      std::memcpy(upper, lower, rowBytes);
      std::memcpy(lower, row.data(), rowBytes);
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  glDeleteFramebuffers(1, &framebuffer);
  return complete;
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
  if (!layer->presentFilled(width, height, [&](std::span<uint8_t> rgba) {
        return ReadRenderbuffer(renderbuffer, width, height, rgba);
      })) {
    LogSink::Log("GLContext: presentRenderbuffer could not read the frame back");
    return false;
  }
  return true;
}

}  // namespace platform
