/*
 * Drives GLLayer both directly and through GLContext's renderbufferStorage and presentRenderbuffer
 * on a context made current for each test. The cases cover: the pixel size from bounds times
 * scale, a present that reads GL's bottom-up rows into a top-down frame and hands it to the
 * handler, reuse of the last frame only while nobody else holds it, and the ways storage and
 * present refuse to work.
 */
#include "platform/gl/gl_layer.h"

#include <doctest/doctest.h>

#include <vector>

#include "platform/foundation/exception.h"
#include "platform/foundation/log_sink.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_test_support.h"

namespace platform {
namespace {

using testing::ScopedCurrentContext;

GLint GetInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// The view's framebuffer as the render targets build it: a colour renderbuffer with storage
// from the layer, attached to a framebuffer, both bound.
struct LayerFramebuffer {
  // Both objects are bound before renderbufferStorage, which acts on the bound renderbuffer; with
  // none bound it is refused (see "no renderbuffer bound").
  explicit LayerFramebuffer(GLContext& context, const std::shared_ptr<GLLayer>& layer) {
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    stored = context.renderbufferStorage(GL_RENDERBUFFER, layer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  }
  // The framebuffer is unbound first so the context is not left bound to a deleted name.
  ~LayerFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
  }
  GLuint framebuffer = 0;
  GLuint renderbuffer = 0;
  bool stored = false;
};

std::shared_ptr<GLLayer> MakeLayer(double width, double height, double scale) {
  auto layer = std::make_shared<GLLayer>();
  layer->setBounds(Rect(0, 0, width, height));
  layer->setContentsScale(scale);
  return layer;
}

TEST_CASE("gl layer pixel size is bounds times scale") {
  auto layer = MakeLayer(10.5, 6, 2.5);
  // 10.5 x 2.5 = 26.25 truncates to 26; 6 x 2.5 = 15.
  CHECK(layer->drawableSize() == GLLayer::PixelSize{26, 15});
  // A width of -2 gives -5 pixels and 1e12 x 2.5 is beyond int, so both dimensions become 0; a
  // nonzero origin plays no part.
  layer->setBounds(Rect(3, 4, -2, 1e12));
  CHECK(layer->drawableSize() == GLLayer::PixelSize{0, 0});
  CHECK_THROWS_AS(layer->setContentsScale(0), Exception);
  CHECK_THROWS_AS(layer->setContentsScale(std::numeric_limits<double>::quiet_NaN()), Exception);
  CHECK_THROWS_AS(layer->setBounds(Rect(0, 0, std::numeric_limits<double>::infinity(), 1)),
                  Exception);
  // Each refused setter left the earlier scale of 2.5 in place.
  CHECK(layer->contentsScale() == 2.5);
}

TEST_CASE("gl layer renderbuffer has the pixel size and present delivers the frame top-down") {
  ScopedCurrentContext scope;
  GLContext& context = *scope.context();
  // 10 x 2.5 = 25 by 6 x 2.5 = 15 pixels.
  auto layer = MakeLayer(10, 6, 2.5);
  LayerFramebuffer target(context, layer);
  REQUIRE(target.stored);
  GLint width = 0;
  GLint height = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
  CHECK(width == 25);
  CHECK(height == 15);
  REQUIRE(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);

  // Blue everywhere, then red in GL's top five rows (GL counts rows from the bottom).
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  // GL rows 10 to 14 are the top five of 15, which the top-down frame holds as rows 0 to 4.
  glScissor(0, 10, 25, 5);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  std::vector<std::shared_ptr<const GLFrame>> handed;
  // The handler reads the layer back: the frame is already its last one, and no lock is held.
  std::weak_ptr<GLLayer> weakLayer = layer;
  layer->setPresentHandler([&handed, weakLayer](const std::shared_ptr<const GLFrame>& frame) {
    auto strong = weakLayer.lock();
    // Reading the layer from inside the handler would deadlock on the layer's mutex if the handler
    // were called under it.
    CHECK((strong && strong->lastPresentedFrame() == frame));
    handed.push_back(frame);
  });
  // An unusual pack alignment that the read must neither trip over nor disturb.
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  REQUIRE(context.presentRenderbuffer(GL_RENDERBUFFER));
  // The present must leave pack alignment, framebuffer binding and error state as it found them.
  CHECK(GetInteger(GL_PACK_ALIGNMENT) == 8);
  CHECK(static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING)) == target.framebuffer);
  CHECK(glGetError() == GL_NO_ERROR);

  std::shared_ptr<const GLFrame> frame = layer->lastPresentedFrame();
  REQUIRE(frame != nullptr);
  REQUIRE(handed.size() == 1);
  CHECK(handed[0] == frame);
  CHECK(frame->width() == 25);
  CHECK(frame->height() == 15);
  CHECK(frame->scale() == 2.5);
  for (int y = 0; y < 15; ++y) {
    uint32_t expected = y < 5 ? 0xFF0000FF : 0x0000FFFF;
    // The first, middle and last columns.
    for (int x : {0, 12, 24}) {
      INFO("pixel " << x << "," << y);
      CHECK(frame->rgbaAt(x, y) == expected);
    }
  }

  // Bounds 4 x 2 at scale 2.5 give 10 x 5 pixels, but only once renderbufferStorage runs again; a
  // different size also forces a new frame.
  SUBCASE("a resized layer takes effect at the next storage") {
    layer->setBounds(Rect(0, 0, 4, 2));
    REQUIRE(context.renderbufferStorage(GL_RENDERBUFFER, layer));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    REQUIRE(context.presentRenderbuffer(GL_RENDERBUFFER));
    CHECK(layer->lastPresentedFrame()->width() == 10);
    CHECK(layer->lastPresentedFrame()->height() == 5);
    CHECK(layer->lastPresentedFrame()->rgbaAt(9, 4) == 0x00FF00FF);
    CHECK(handed.size() == 2);
  }
  SUBCASE("a detached renderbuffer no longer presents") {
    ScopedLogCapture log;
    // Storage with a null layer succeeds but unties the renderbuffer from any layer.
    REQUIRE(context.renderbufferStorage(GL_RENDERBUFFER, nullptr));
    CHECK_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER));
    CHECK(log.contains("the renderbuffer has no layer"));
    CHECK(handed.size() == 1);
  }
  SUBCASE("a renderbuffer whose layer is gone no longer presents") {
    ScopedLogCapture log;
    // The renderbuffer's tie to the layer does not keep the layer alive.
    layer.reset();
    CHECK_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER));
    CHECK(log.contains("the renderbuffer has no layer"));
  }
}

TEST_CASE("gl layer present reuses a last frame that nobody else holds") {
  ScopedCurrentContext scope;
  GLContext& context = *scope.context();
  // A 4 x 2 layer at scale 1.
  auto layer = MakeLayer(4, 2, 1);
  LayerFramebuffer target(context, layer);
  REQUIRE(target.stored);
  // A red of 0 reads back as 0x0000FFFF, a red of 1 as 0xFF00FFFF.
  auto presentCleared = [&](float red) {
    glClearColor(red, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    REQUIRE(context.presentRenderbuffer(GL_RENDERBUFFER));
  };
  presentCleared(0);
  // Only the raw pointer is kept: the temporary shared_ptr goes away at the end of the statement,
  // so the layer again holds the only reference.
  const GLFrame* first = layer->lastPresentedFrame().get();

  // Nobody kept the frame: the same one is filled again.
  presentCleared(1);
  CHECK(layer->lastPresentedFrame().get() == first);
  CHECK(layer->lastPresentedFrame()->rgbaAt(3, 1) == 0xFF00FFFFu);

  // A frame someone holds stays as it was; the new one is a frame of its own.
  std::shared_ptr<const GLFrame> kept = layer->lastPresentedFrame();
  presentCleared(0);
  CHECK(layer->lastPresentedFrame() != kept);
  CHECK(kept->rgbaAt(3, 1) == 0xFF00FFFFu);
  CHECK(layer->lastPresentedFrame()->rgbaAt(3, 1) == 0x0000FFFFu);

  // A new scale comes with the refilled frame; a new size needs a new frame.
  kept.reset();
  // The renderbuffer stays 4 x 2 until the next storage, so the next present has the same size and
  // refills the frame, taking the new scale.
  layer->setContentsScale(2);
  const GLFrame* current = layer->lastPresentedFrame().get();
  presentCleared(1);
  CHECK(layer->lastPresentedFrame().get() == current);
  CHECK(layer->lastPresentedFrame()->scale() == 2);
  // Storage now makes the renderbuffer 8 x 4, so the next present needs a new frame.
  REQUIRE(context.renderbufferStorage(GL_RENDERBUFFER, layer));
  presentCleared(0);
  CHECK(layer->lastPresentedFrame()->width() == 8);
  // (7, 3) is the last pixel of the 8 x 4 frame.
  CHECK(layer->lastPresentedFrame()->rgbaAt(7, 3) == 0x0000FFFFu);
}

TEST_CASE("gl layer storage and present refuse what cannot work") {
  ScopedLogCapture log;
  ScopedCurrentContext scope;
  GLContext& context = *scope.context();
  auto layer = MakeLayer(4, 4, 1);

  SUBCASE("no renderbuffer bound") {
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    CHECK_FALSE(context.renderbufferStorage(GL_RENDERBUFFER, layer));
    CHECK_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER));
    CHECK(log.contains("no renderbuffer is bound"));
  }
  SUBCASE("a layer without pixels or with too many") {
    // 0.2 x 1 truncates to a width of 0.
    LayerFramebuffer empty(context, MakeLayer(0.2, 4, 1));
    CHECK_FALSE(empty.stored);
    GLint maxSize = GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    LayerFramebuffer huge(context, MakeLayer(maxSize + 1.0, 1, 1));
    CHECK_FALSE(huge.stored);
    CHECK(log.contains("is empty or above"));
    // Neither renderbuffer was tied to a layer.
    CHECK_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER));
  }
  // Storage made by plain GL rather than through a layer leaves the renderbuffer with no layer to
  // present to.
  SUBCASE("a renderbuffer without a layer") {
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, 4, 4);
    CHECK_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER));
    glDeleteRenderbuffers(1, &renderbuffer);
  }
  SUBCASE("another target or a context that is not current") {
    LayerFramebuffer target(context, layer);
    REQUIRE(target.stored);
    CHECK_FALSE(context.presentRenderbuffer(GL_FRAMEBUFFER));
    // A second context in the same share group that is never made current on this thread.
    auto other = GLContext::create(context.sharegroup());
    REQUIRE(other != nullptr);
    CHECK_FALSE(other->renderbufferStorage(GL_RENDERBUFFER, layer));
    CHECK_FALSE(other->presentRenderbuffer(GL_RENDERBUFFER));
    CHECK(log.contains("not current on this thread"));
  }
  // None of the refused calls presented a frame.
  CHECK(layer->lastPresentedFrame() == nullptr);
}

}  // namespace
}  // namespace platform
