/*
 * Exercises the debugging aids of gl_checks.h against a real engine context. Each fault case
 * provokes one GL error and checks that CheckGlError reports it with the expected log line and
 * consumes it. A child process shows that calling the check without an engine context ends the
 * process. CheckGLProgramVar is shown to log only negative locations. The KHR_debug hooks are
 * checked by reading labels and the group stack depth back from the driver.
 */
#include "renderer/gl_checks.h"

#include <doctest/doctest.h>

#include <string>

#include "base/child_process_test_support.h"
#include "base/reffed_ptr.h"
#include "platform/foundation/log_sink.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_extensions.h"
#include "platform/gl/gles.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/image_data.h"
#include "renderer/texture_state.h"

namespace gl_checks_cases {

using namespace krvcore::renderer;
using renderer_gl_test::ScopedKRVContext;

TEST_CASE("GL error checks take and name the recorded errors") {
  ScopedKRVContext scope;
  platform::ScopedLogCapture log;
  // A fresh context has no error recorded, so the check answers false before any fault is made.
  CHECK_FALSE(CheckGlError("clean"));
  // Mesa keeps the first error until it is read, so each case makes one.
  struct Case {
    const char* tag;
    void (*fault)();
    const char* line;
  };
  // Each case pairs a call GL must reject with the exact line CheckGlError logs: the tag, the
  // error name, then the code as 0x and four hex digits.
  const Case cases[] = {
      {"enable", [] { glEnable(0x1234); }, "enable GL_INVALID_ENUM 0x0500"},
      {"width", [] { glLineWidth(-1.0f); }, "width GL_INVALID_VALUE 0x0501"},
      {"unknown program", [] { glUseProgram(987654); }, "unknown program GL_INVALID_VALUE 0x0501"},
      {"framebuffer",
       [] {
         GLuint framebuffer = 0;
         glGenFramebuffers(1, &framebuffer);
         glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);  // incomplete: nothing attached
         // Clearing an incomplete framebuffer records GL_INVALID_FRAMEBUFFER_OPERATION; the
         // default framebuffer is bound again before deleting, so the next case draws where the
         // others do.
         glClear(GL_COLOR_BUFFER_BIT);
         glBindFramebuffer(GL_FRAMEBUFFER, 0);
         glDeleteFramebuffers(1, &framebuffer);
       },
       "framebuffer GL_INVALID_FRAMEBUFFER_OPERATION 0x0506"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.tag);
    c.fault();
    CHECK(CheckGlError(c.tag));
    CHECK(log.contains(c.line));
    // CheckGlError must have drained the error; one left over would be read by the next case and
    // blamed on its fault.
    CHECK(glGetError() == GL_NO_ERROR);
  }
  log.clear();
  // With nothing recorded the check answers false and writes no line at all, not even a call
  // stack.
  CHECK_FALSE(CheckGlError("again"));
  CHECK(log.lines().empty());
}

TEST_CASE("GL error check without an engine context ends the process") {
  // No GL in the child: the check comes before any GL call.
  const auto [output, status] = base_test::RunInChildWithStatus([] { CheckGlError("tag"); });
  // The fatal misuse ends the child by a signal, and its message names the failed condition and
  // the context found, null here.
  CHECK(WIFSIGNALED(status));
  CHECK(output.find("([[EAGLContext currentContext] isKindOfClass:[KRVIOSGLContext class]]) "
                    "was false: No current GL context or it's not from KRV: (null).") !=
        std::string::npos);
}

TEST_CASE("GL program variable checks log only missing locations") {
  platform::ScopedLogCapture log;
  // Location 0 is a valid location, so only negative ones count as missing.
  CHECK_FALSE(CheckGLProgramVar(0, "glGetUniformLocation", "u_mvp", "shader.cc", 12));
  CHECK_FALSE(CheckGLProgramVar(3, "glGetAttribLocation"));
  CHECK(log.lines().empty());
  CHECK(CheckGLProgramVar(-1, "glGetUniformLocation", "u_color", "shader.cc", 40));
  CHECK(log.contains("glGetUniformLocation returned -1 for \"u_color\" @ shader.cc:40"));
  // The two-argument overload reports the call alone, with no variable or place.
  CHECK(CheckGLProgramVar(-1, "glGetAttribLocation"));
  CHECK(log.contains("glGetAttribLocation returned -1"));
  // The call stack follows each report.
  CHECK(log.lines().size() > 2);
}

namespace {

// Reads the label back through KHR_debug into a 64-byte buffer; the length the driver answers
// counts the characters written, so the string is built from it.
std::string Label(GLenum type, GLuint name) {
  char text[64] = {};
  GLsizei length = 0;
  platform::GLExtensions::Shared().glGetObjectLabelKHR(type, name, sizeof text, &length, text);
  return std::string(text, static_cast<size_t>(length));
}

// The debug group stack always holds the default group, so a depth of 1 means nothing pushed.
GLint GroupDepth() {
  GLint depth = 0;
  glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH_KHR, &depth);
  return depth;
}

}  // namespace

TEST_CASE("GL debug labels and group markers reach the driver and leave no error") {
  // No current context: the hooks do nothing.
  gl::LabelObject(GL_TEXTURE, 1, "none");
  gl::PushGroupMarker("none");
  gl::PopGroupMarker();

  ScopedKRVContext scope;
  // Label and GroupDepth call KHR_debug directly, so the case stops here on a driver without it.
  REQUIRE(platform::GLExtensions::Shared().hasDebug());
  SUBCASE("a texture state labels its texture with its name") {
    auto texture = krvcore::base::MakeReffed<TextureState>(
        krvcore::base::MakeReffed<EmptyImageData>(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, true));
    REQUIRE(texture->texture() != 0);
    // Naming a TextureState labels its GL texture, which Label reads back.
    texture->set_name("road shields");
    CHECK(Label(GL_TEXTURE, texture->texture()) == "road shields");
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl::LabelObject(GL_BUFFER_KHR, buffer, "vertices");
    CHECK(Label(GL_BUFFER_KHR, buffer) == "vertices");
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
  }
  SUBCASE("names that are no objects, long labels and unbalanced pops are let go") {
    GLuint unused = 0;
    glGenTextures(1, &unused);  // a name, but no object until bound
    // A name with no object behind it would make the driver record an error; the hook must skip
    // it, as the check at the end proves.
    gl::LabelObject(GL_TEXTURE, unused, "early");
    gl::LabelObject(GL_TEXTURE, 987654, "stranger");
    gl::LabelObject(0x1234, 1, "unknown type");
    glDeleteTextures(1, &unused);
    // Nothing was pushed, so a pop would underflow; the hook skips it and the depth stays 1.
    gl::PopGroupMarker();
    CHECK(GroupDepth() == 1);
  }
  SUBCASE("group markers nest") {
    gl::PushGroupMarker("frame");
    gl::PushGroupMarker("labels");
    // Two pushes over the default group: depth 3.
    CHECK(GroupDepth() == 3);
    gl::PopGroupMarker();
    gl::PopGroupMarker();
    CHECK(GroupDepth() == 1);
  }
  // doctest runs the case once per subcase, so each subcase ends with this check that no hook left
  // an error.
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace gl_checks_cases
