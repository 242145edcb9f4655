/*
 * Runs a desktop GLFW window with an OpenGL ES 2 context over EGL that shows the SDK's frames and
 * feeds mouse input back to the SDK's window. Open builds a shader program, a full-screen quad
 * buffer and a texture, then releases the context. It also installs GLFW callbacks that reach the
 * heap-held State through the window's user pointer. From there, mouse events pass to a
 * MouseTouchMapper, which drives an InjectorSink and in turn a TouchInjector on the SDK window.
 * present uploads each frame into the texture and draws the quad. The context is made current only
 * for the duration of a GL call sequence, and the destructor frees the GL objects before
 * destroying the window.
 */
#include "examples/map_demo/demo_window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <vector>

#include "platform/gl/gles.h"
#include "platform/graphics/image.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace map_demo {
namespace {

// The SDK's images are premultiplied ARGB in native order (B, G, R, A bytes): uploaded as RGBA,
// the shader swaps red and blue back.
constexpr const char* kVertexShader = R"(
attribute vec2 aPosition;
varying vec2 vUV;
void main() {
  vUV = vec2(aPosition.x * 0.5 + 0.5, 0.5 - aPosition.y * 0.5);
  gl_Position = vec4(aPosition, 0.0, 1.0);
})";
// Alpha is forced to 1, so the frame is shown opaque whatever its alpha bytes hold.
constexpr const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D uFrame;
varying vec2 vUV;
void main() { gl_FragColor = vec4(texture2D(uFrame, vUV).bgr, 1.0); })";

// Answers 0 when compilation fails, with the shader deleted and no log read.
GLuint Compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Fingers on the SDK's window through the platform's touch injector.
class InjectorSink : public FingerSink {
 public:
  // Single-finger events all use finger index 0.
  explicit InjectorSink(std::shared_ptr<platform::Window> window) : injector_(std::move(window)) {}
  void down(const platform::Point& p) override { injector_.down(0, p); }
  void move(const platform::Point& p) override { injector_.move(0, p); }
  void up() override { injector_.up(0); }
  void down2(const platform::Point& a, const platform::Point& b) override { injector_.down2(a, b); }
  void move2(const platform::Point& a, const platform::Point& b) override { injector_.move2(a, b); }
  void up2() override { injector_.up2(); }

 private:
  platform::TouchInjector injector_;
};

}  // namespace

// Kept on the heap so that the user pointer handed to GLFW stays valid when the unique_ptr moves
// into the DemoWindow.
struct DemoWindow::State {
  GLFWwindow* window = nullptr;
  GLuint program = 0;
  GLuint texture = 0;
  GLuint quad = 0;
  std::unique_ptr<InjectorSink> sink;
  std::unique_ptr<MouseTouchMapper> mapper;
  // The last cursor position, since the button and scroll callbacks receive no position of their
  // own.
  platform::Point pointer;
};

std::unique_ptr<DemoWindow> DemoWindow::Open(int width, int height,
                                             std::shared_ptr<platform::Window> sdkWindow) {
  if (!glfwInit()) return nullptr;
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
  glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  // The frame size is fixed by the SDK window's size, so the desktop window is not resizable.
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  auto state = std::make_unique<State>();
  state->window = glfwCreateWindow(width, height, "KRV map demo", nullptr, nullptr);
  if (state->window == nullptr) {
    glfwTerminate();
    return nullptr;
  }
  glfwMakeContextCurrent(state->window);
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
  GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
  state->program = glCreateProgram();
  glAttachShader(state->program, vs);
  glAttachShader(state->program, fs);
  // Bound before linking so that attribute 0 matches the glVertexAttribPointer(0, …) call in
  // present.
  glBindAttribLocation(state->program, 0, "aPosition");
  glLinkProgram(state->program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  // Strip order covers clip space. The vertex shader maps y = 1 to v = 0, so the image's first row
  // shows at the top.
  const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glGenBuffers(1, &state->quad);
  glBindBuffer(GL_ARRAY_BUFFER, state->quad);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glGenTextures(1, &state->texture);
  glBindTexture(GL_TEXTURE_2D, state->texture);
  // No mipmaps are used: in ES 2, a texture of arbitrary size is complete only with a non-mipmap
  // filter and clamp-to-edge wrapping.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glfwMakeContextCurrent(nullptr);

  state->sink = std::make_unique<InjectorSink>(std::move(sdkWindow));
  state->mapper = std::make_unique<MouseTouchMapper>(*state->sink);
  // GLFW takes plain function pointers, so the callbacks are captureless lambdas that recover
  // State from the user pointer.
  State* raw = state.get();
  glfwSetWindowUserPointer(state->window, raw);
  glfwSetCursorPosCallback(state->window, [](GLFWwindow* w, double x, double y) {
    auto* s = static_cast<State*>(glfwGetWindowUserPointer(w));
    s->pointer = {x, y};
    s->mapper->pointerMoved(s->pointer);
  });
  glfwSetMouseButtonCallback(state->window, [](GLFWwindow* w, int button, int action, int) {
    auto* s = static_cast<State*>(glfwGetWindowUserPointer(w));
    // Other buttons are ignored.
    if (button != GLFW_MOUSE_BUTTON_LEFT) return;
    if (action == GLFW_PRESS) s->mapper->buttonDown(s->pointer);
    if (action == GLFW_RELEASE) s->mapper->buttonUp(s->pointer);
  });
  // Horizontal scroll is dropped, and each vertical step is passed to the mapper as wheel steps.
  glfwSetScrollCallback(state->window, [](GLFWwindow* w, double, double dy) {
    auto* s = static_cast<State*>(glfwGetWindowUserPointer(w));
    s->mapper->wheel(s->pointer, dy);
  });
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<DemoWindow>(new DemoWindow(std::move(state)));
}

DemoWindow::DemoWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

// GL objects can only be deleted with their context current. glfwTerminate then ends GLFW for the
// process.
DemoWindow::~DemoWindow() {
  glfwMakeContextCurrent(state_->window);
  glDeleteTextures(1, &state_->texture);
  glDeleteBuffers(1, &state_->quad);
  glDeleteProgram(state_->program);
  glfwMakeContextCurrent(nullptr);
  glfwDestroyWindow(state_->window);
  glfwTerminate();
}

bool DemoWindow::shouldClose() const { return glfwWindowShouldClose(state_->window); }

void DemoWindow::present(const platform::Image& frame) {
  // Only 4-byte pixels match the RGBA upload below; any other frame is skipped without drawing.
  if (frame.bytesPerPixel() != 4) return;
  glfwMakeContextCurrent(state_->window);
  int width = 0, height = 0;
  // The framebuffer size is in pixels and can differ from the window's size in screen coordinates.
  glfwGetFramebufferSize(state_->window, &width, &height);
  glViewport(0, 0, width, height);
  glUseProgram(state_->program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, state_->texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Storage is reallocated at the frame's size on every call, and the quad stretches it to the
  // viewport.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame.pixelWidth(), frame.pixelHeight(), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, frame.bytes().data());
  // The sampler reads texture unit 0, which was made active above.
  glUniform1i(glGetUniformLocation(state_->program, "uFrame"), 0);
  glBindBuffer(GL_ARRAY_BUFFER, state_->quad);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glfwSwapBuffers(state_->window);
  // The SDK makes its own context current when it draws; leave none behind.
  glfwMakeContextCurrent(nullptr);
}

// Runs the cursor, button and scroll callbacks on the calling thread.
void DemoWindow::pollEvents() { glfwPollEvents(); }

}  // namespace map_demo
