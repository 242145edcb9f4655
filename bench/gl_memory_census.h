#pragma once

// Tallies the bytes the program gives the GL: buffer data by target, texture images by format,
// and renderbuffer storage, each by GL name so that deleting a name takes its bytes off. The
// program defines the GL entry points below itself; the libraries' calls reach these first and
// they forward to the driver. Names are counted across the share group the contexts share, as
// the system's contexts are. Include in one translation unit of a benchmark.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "bench/gl_next.h"
#include "platform/gl/gles.h"
#include "renderer/image_data.h"

namespace bench {

// Bound names, as the last bind on this thread (on its context) left them.
struct GLBindings {
  GLuint arrayBuffer = 0, elementBuffer = 0, texture = 0, renderbuffer = 0;
};

inline GLBindings& Bound() {
  thread_local GLBindings bindings;
  return bindings;
}

struct GLMemoryCensus {
  // Held around every change and read: contexts of other threads upload too.
  std::mutex mutex;
  // Bytes by name, with the kind each belongs to.
  std::map<GLuint, std::pair<std::string, uint64_t>> buffers, textures, renderbuffers;

  // Bytes by kind, over every live name.
  std::map<std::string, std::pair<uint64_t, uint64_t>> ByKind() {
    std::lock_guard lock(mutex);
    std::map<std::string, std::pair<uint64_t, uint64_t>> kinds;  // count, bytes
    for (const auto* names : {&buffers, &textures, &renderbuffers}) {
      for (const auto& [name, entry] : *names) {
        ++kinds[entry.first].first;
        kinds[entry.first].second += entry.second;
      }
    }
    return kinds;
  }
};

inline GLMemoryCensus& MemoryCensus() {
  static GLMemoryCensus census;
  return census;
}

inline const char* FormatName(GLenum format) {
  switch (format) {
    case GL_ALPHA:
      return "alpha";
    case GL_LUMINANCE:
      return "luminance";
    case GL_LUMINANCE_ALPHA:
      return "luminance-alpha";
    case GL_RGB:
      return "rgb";
    default:
      return "rgba";
  }
}

}  // namespace bench

extern "C" {

GL_APICALL void GL_APIENTRY glBindBuffer(GLenum target, GLuint buffer) {
  static auto next = bench::NextGL<void (*)(GLenum, GLuint)>("glBindBuffer");
  if (target == GL_ARRAY_BUFFER) bench::Bound().arrayBuffer = buffer;
  if (target == GL_ELEMENT_ARRAY_BUFFER) bench::Bound().elementBuffer = buffer;
  next(target, buffer);
}

GL_APICALL void GL_APIENTRY glBufferData(GLenum target, GLsizeiptr size, const void* data,
                                         GLenum usage) {
  static auto next =
      bench::NextGL<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
  auto& census = bench::MemoryCensus();
  const bool vertices = target == GL_ARRAY_BUFFER;
  const GLuint name = vertices ? bench::Bound().arrayBuffer : bench::Bound().elementBuffer;
  if (name != 0) {
    std::lock_guard lock(census.mutex);
    census.buffers[name] = {vertices ? "buffers: vertices" : "buffers: indices",
                            static_cast<uint64_t>(size)};
  }
  next(target, size, data, usage);
}

GL_APICALL void GL_APIENTRY glDeleteBuffers(GLsizei n, const GLuint* buffers) {
  static auto next = bench::NextGL<void (*)(GLsizei, const GLuint*)>("glDeleteBuffers");
  {
    std::lock_guard lock(bench::MemoryCensus().mutex);
    for (GLsizei i = 0; i < n; ++i) bench::MemoryCensus().buffers.erase(buffers[i]);
  }
  next(n, buffers);
}

GL_APICALL void GL_APIENTRY glBindTexture(GLenum target, GLuint texture) {
  static auto next = bench::NextGL<void (*)(GLenum, GLuint)>("glBindTexture");
  if (target == GL_TEXTURE_2D) bench::Bound().texture = texture;
  next(target, texture);
}

GL_APICALL void GL_APIENTRY glTexImage2D(GLenum target, GLint level, GLint internalformat,
                                         GLsizei width, GLsizei height, GLint border,
                                         GLenum format, GLenum type, const void* pixels) {
  static auto next = bench::NextGL<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint,
                                                 GLenum, GLenum, const void*)>("glTexImage2D");
  auto& census = bench::MemoryCensus();
  const GLuint texture = bench::Bound().texture;
  if (target == GL_TEXTURE_2D && texture != 0) {
    std::lock_guard lock(census.mutex);
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                           krvcore::renderer::TexelSizeWithFormatType(format, type);
    auto& entry = census.textures[texture];
    // Mipmap levels add to the texture's base level; a new base level starts it again.
    if (level == 0) {
      entry = {std::string("textures: ") + bench::FormatName(format) +
                   (static_cast<uint64_t>(width) * height >= 1024 * 1024 ? " (1 Mpixel or more)"
                                                                         : ""),
               bytes};
    } else {
      entry.second += bytes;
    }
  }
  next(target, level, internalformat, width, height, border, format, type, pixels);
}

GL_APICALL void GL_APIENTRY glDeleteTextures(GLsizei n, const GLuint* textures) {
  static auto next = bench::NextGL<void (*)(GLsizei, const GLuint*)>("glDeleteTextures");
  {
    std::lock_guard lock(bench::MemoryCensus().mutex);
    for (GLsizei i = 0; i < n; ++i) bench::MemoryCensus().textures.erase(textures[i]);
  }
  next(n, textures);
}

GL_APICALL void GL_APIENTRY glBindRenderbuffer(GLenum target, GLuint renderbuffer) {
  static auto next = bench::NextGL<void (*)(GLenum, GLuint)>("glBindRenderbuffer");
  bench::Bound().renderbuffer = renderbuffer;
  next(target, renderbuffer);
}

GL_APICALL void GL_APIENTRY glRenderbufferStorage(GLenum target, GLenum internalformat,
                                                  GLsizei width, GLsizei height) {
  static auto next =
      bench::NextGL<void (*)(GLenum, GLenum, GLsizei, GLsizei)>("glRenderbufferStorage");
  auto& census = bench::MemoryCensus();
  const GLuint renderbuffer = bench::Bound().renderbuffer;
  if (renderbuffer != 0) {
    std::lock_guard lock(census.mutex);
    const uint64_t perPixel = internalformat == GL_STENCIL_INDEX8 ? 1
                              : internalformat == GL_DEPTH_COMPONENT16 ||
                                      internalformat == GL_RGB565 || internalformat == GL_RGBA4 ||
                                      internalformat == GL_RGB5_A1
                                  ? 2
                                  : 4;
    const char* kind = internalformat == GL_STENCIL_INDEX8 || internalformat == GL_DEPTH24_STENCIL8_OES ||
                               internalformat == GL_DEPTH_COMPONENT16
                           ? "renderbuffers: depth and stencil"
                           : "renderbuffers: colour";
    census.renderbuffers[renderbuffer] = {
        kind, static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * perPixel};
  }
  next(target, internalformat, width, height);
}

GL_APICALL void GL_APIENTRY glDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
  static auto next =
      bench::NextGL<void (*)(GLsizei, const GLuint*)>("glDeleteRenderbuffers");
  {
    std::lock_guard lock(bench::MemoryCensus().mutex);
    for (GLsizei i = 0; i < n; ++i) bench::MemoryCensus().renderbuffers.erase(renderbuffers[i]);
  }
  next(n, renderbuffers);
}

}  // extern "C"
