#pragma once

// Counts the draw calls and indices the program makes, and, in counting mode, turns every draw
// into a count of the fragments it shades: fragment shaders are compiled to write 1/255 in red
// and every draw blends additively, so a frame's red channel holds how many fragments each pixel
// received. The program defines the GL entry points below itself; the libraries' calls reach
// these first and they forward to the driver. Include in one translation unit of a benchmark.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "bench/gl_next.h"
#include "platform/gl/gles.h"

namespace bench {

struct DrawCensus {
  uint64_t drawCalls = 0;
  uint64_t indices = 0;
  // Set before any shader is compiled: frames then count fragments instead of drawing.
  bool counting = false;
  std::unordered_set<GLuint> fragmentShaders;
};

inline DrawCensus& Census() {
  static DrawCensus census;
  return census;
}

// Every draw adds one to each pixel it covers, whatever it would have drawn.
inline void PrepareCountingDraw() {
  if (!Census().counting) return;
  static auto enable = NextGL<void (*)(GLenum)>("glEnable");
  static auto blendFunc = NextGL<void (*)(GLenum, GLenum)>("glBlendFunc");
  static auto equation = NextGL<void (*)(GLenum)>("glBlendEquation");
  static auto colorMask = NextGL<void (*)(GLboolean, GLboolean, GLboolean, GLboolean)>("glColorMask");
  enable(GL_BLEND);
  blendFunc(GL_ONE, GL_ONE);
  equation(GL_FUNC_ADD);
  colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace bench

extern "C" {

GL_APICALL void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type,
                                           const void* indices) {
  static auto next = bench::NextGL<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
  ++bench::Census().drawCalls;
  bench::Census().indices += static_cast<uint64_t>(count);
  bench::PrepareCountingDraw();
  next(mode, count, type, indices);
}

GL_APICALL void GL_APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  static auto next = bench::NextGL<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
  ++bench::Census().drawCalls;
  bench::Census().indices += static_cast<uint64_t>(count);
  bench::PrepareCountingDraw();
  next(mode, first, count);
}

GL_APICALL GLuint GL_APIENTRY glCreateShader(GLenum type) {
  static auto next = bench::NextGL<GLuint (*)(GLenum)>("glCreateShader");
  const GLuint shader = next(type);
  if (type == GL_FRAGMENT_SHADER) bench::Census().fragmentShaders.insert(shader);
  return shader;
}

GL_APICALL void GL_APIENTRY glShaderSource(GLuint shader, GLsizei count,
                                           const GLchar* const* strings, const GLint* lengths) {
  static auto next =
      bench::NextGL<void (*)(GLuint, GLsizei, const GLchar* const*, const GLint*)>("glShaderSource");
  if (!bench::Census().counting || !bench::Census().fragmentShaders.contains(shader)) {
    next(shader, count, strings, lengths);
    return;
  }
  std::string source;
  for (GLsizei i = 0; i < count; ++i) {
    if (lengths != nullptr && lengths[i] >= 0) {
      source.append(strings[i], static_cast<size_t>(lengths[i]));
    } else {
      source.append(strings[i]);
    }
  }
  // The last statement of main: whatever the shader computed, the fragment counts one.
  const size_t end = source.rfind('}');
  if (end != std::string::npos) {
    source.insert(end, "\n  gl_FragColor = vec4(1.0 / 255.0, 0.0, 0.0, 0.0);\n");
  }
  const GLchar* counted = source.c_str();
  next(shader, 1, &counted, nullptr);
}

// A counting frame starts from zero.
GL_APICALL void GL_APIENTRY glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  static auto next = bench::NextGL<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glClearColor");
  if (bench::Census().counting) {
    next(0, 0, 0, 0);
  } else {
    next(r, g, b, a);
  }
}

}  // extern "C"
