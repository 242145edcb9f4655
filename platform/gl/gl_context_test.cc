/*
 * Runs GLContext against the real EGL driver: clearing and reading a framebuffer, texture
 * visibility inside and outside a share group, per-thread current contexts, and
 * performWhileCurrent called from a subclass destructor. Each case makes its own contexts and
 * either scopes them with ScopedCurrentContext or clears the thread's context at the end, so no
 * case inherits a current context from another.
 */
#include "platform/gl/gl_context.h"

#include <doctest/doctest.h>

#include <array>
#include <thread>

#include "platform/foundation/log_sink.h"
#include "platform/gl/gl_test_support.h"

namespace platform {
namespace {

using testing::ReadPixel;
using testing::ScopedCurrentContext;
using testing::ScopedTextureFramebuffer;

// A 2 x 1 texture with a red and a green texel, made in the current context.
GLuint MakeTwoTexelTexture() {
  const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  // The flush submits the upload so that another context of the share group sees the texels when
  // it reads them.
  glFlush();
  return texture;
}

// Reads the texture's two texels back through a framebuffer of the current context.
std::array<uint8_t, 8> ReadTwoTexelTexture(GLuint texture) {
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  std::array<uint8_t, 8> texels{};
  // On an incomplete framebuffer the read is skipped and the texels stay zero, so a comparison
  // with kTwoTexels fails instead of passing by chance.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glReadPixels(0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  }
  // Rebinds the default framebuffer rather than restoring an earlier binding; callers here bind
  // nothing of their own.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  return texels;
}

// The same bytes that MakeTwoTexelTexture uploads, so a match proves that the other context read
// the uploaded data.
const std::array<uint8_t, 8> kTwoTexels = {255, 0, 0, 255, 0, 255, 0, 255};

TEST_CASE("gl context clears a framebuffer and reads the colour back") {
  ScopedCurrentContext scope;
  CHECK(GLContext::current() == scope.context());
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  REQUIRE(version != nullptr);
  // Mesa answers a request for 2.0 with its newest compatible ES version.
  CHECK(std::string(version).rfind("OpenGL ES ", 0) == 0);

  ScopedTextureFramebuffer target(4, 3);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Opposite corners of the 4 x 3 target, so the clear is checked over the whole attachment.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{3, 2}}) {
    std::array<uint8_t, 4> pixel = ReadPixel(x, y);
    // 0.25 x 255 = 63.75 rounds to 64, 0.5 gives 127.5 and so 128, and 0.75 gives 191.25 and so
    // 191; doctest's epsilon is relative, so red may be off by about 1.3.
    CHECK(pixel[0] == doctest::Approx(64).epsilon(0.02));
    CHECK(pixel[1] == doctest::Approx(128).epsilon(0.01));
    CHECK(pixel[2] == doctest::Approx(191).epsilon(0.01));
    CHECK(pixel[3] == 255);
  }
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("gl share group shares textures between its contexts only") {
  auto first = GLContext::create();
  REQUIRE(first != nullptr);
  auto second = GLContext::create(first->sharegroup());
  REQUIRE(second != nullptr);
  CHECK(second->sharegroup() == first->sharegroup());
  auto stranger = GLContext::create();
  REQUIRE(stranger != nullptr);
  CHECK(stranger->sharegroup() != first->sharegroup());

  // The scope ends before the subcases, so the texture is made while first is current and first is
  // no longer current afterwards.
  GLuint texture = 0;
  {
    ScopedCurrentContext scope(first);
    texture = MakeTwoTexelTexture();
  }
  // doctest runs the whole case once for each subcase, so every subcase starts with fresh contexts
  // and a fresh texture.
  SUBCASE("a context of the group sees the texture and its texels") {
    ScopedCurrentContext scope(second);
    CHECK(glIsTexture(texture) == GL_TRUE);
    CHECK(ReadTwoTexelTexture(texture) == kTwoTexels);
  }
  SUBCASE("a context of another group does not") {
    ScopedCurrentContext scope(stranger);
    CHECK(glIsTexture(texture) == GL_FALSE);
  }
  SUBCASE("the texture outlives the context that made it") {
    std::weak_ptr<GLContext> maker = first;
    // maker expires because no thread still holds first as its current context; the texture stays
    // readable because second keeps the group alive.
    first.reset();
    CHECK(maker.expired());
    ScopedCurrentContext scope(second);
    CHECK(ReadTwoTexelTexture(texture) == kTwoTexels);
  }
}

TEST_CASE("gl current context is per thread") {
  auto mainContext = GLContext::create();
  auto otherContext = GLContext::create(mainContext->sharegroup());
  REQUIRE(mainContext != nullptr);
  REQUIRE(otherContext != nullptr);
  REQUIRE(GLContext::setCurrent(mainContext));

  // These start at the opposite of the values expected, so each CHECK after the join proves that
  // the thread wrote them.
  std::shared_ptr<GLContext> seenBefore = mainContext;
  bool setOther = false;
  bool setMainThere = true;
  std::shared_ptr<GLContext> seenAfter;
  // Collects log lines so that the EGL_BAD_ACCESS refusal can be checked.
  ScopedLogCapture log;
  std::thread([&] {
    seenBefore = GLContext::current();
    setOther = GLContext::setCurrent(otherContext);
    // The main thread's context cannot be current here as well; this thread keeps its own.
    setMainThere = GLContext::setCurrent(mainContext);
    seenAfter = GLContext::current();
  }).join();
  CHECK(seenBefore == nullptr);
  CHECK(setOther);
  CHECK_FALSE(setMainThere);
  CHECK(log.contains("EGL_BAD_ACCESS"));
  CHECK(seenAfter == otherContext);
  CHECK(GLContext::current() == mainContext);

  SUBCASE("a thread that ends gives its current context up") {
    // otherContext was current on the finished thread; it is free for this one now.
    CHECK(GLContext::setCurrent(otherContext));
    CHECK(GLContext::current() == otherContext);
  }
  // mainContext is still current on this thread here, so the thread's reference keeps it alive
  // after the local pointer is reset.
  SUBCASE("setting null clears the current context and its reference") {
    std::weak_ptr<GLContext> weak = mainContext;
    mainContext.reset();
    CHECK_FALSE(weak.expired());  // the thread still holds its current context
    CHECK(GLContext::setCurrent(nullptr));
    CHECK(GLContext::current() == nullptr);
    CHECK(GLContext::currentUnretained() == nullptr);
    CHECK(weak.expired());
  }
  // Clears this thread after every subcase run, including runs where a subcase left otherContext
  // current.
  GLContext::setCurrent(nullptr);
}

// An engine-style context that owns a GL object and releases it in its destructor with itself
// current, then hands the thread back to whatever was current.
class TextureOwningContext : public GLContext {
 public:
  explicit TextureOwningContext(std::shared_ptr<GLShareGroup> group)
      : GLContext(std::move(group)) {}
  ~TextureOwningContext() override {
    // Runs when owner.reset() drops the last reference, so no shared_ptr to this object exists and
    // only currentUnretained can identify it.
    performWhileCurrent([this] {
      sawItselfCurrent = currentUnretained() == this;
      glDeleteTextures(1, &texture);
    });
  }
  GLuint texture = 0;
  // Static, so the value outlives the destroyed object and the test can read it.
  static inline bool sawItselfCurrent = false;
};

TEST_CASE("gl context runs work while current and restores the previous context") {
  ScopedCurrentContext scope;
  auto owner = std::make_shared<TextureOwningContext>(scope.context()->sharegroup());
  REQUIRE(owner->isValid());

  bool ran = false;
  CHECK(owner->performWhileCurrent([&] {
    ran = true;
    CHECK(GLContext::current() == owner);
    owner->texture = MakeTwoTexelTexture();
  }));
  CHECK(ran);
  // performWhileCurrent put the scope's context back after the body ran.
  CHECK(GLContext::current() == scope.context());
  GLuint texture = owner->texture;
  CHECK(glIsTexture(texture) == GL_TRUE);

  TextureOwningContext::sawItselfCurrent = false;
  owner.reset();
  CHECK(TextureOwningContext::sawItselfCurrent);
  CHECK(GLContext::current() == scope.context());
  // The destructor's delete took effect for the whole share group, so the scope's context no
  // longer sees the texture.
  CHECK(glIsTexture(texture) == GL_FALSE);
}

}  // namespace
}  // namespace platform
