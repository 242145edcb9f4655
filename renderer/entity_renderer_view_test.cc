/*
 * Tests the renderer view against a headless window, a display link on the main run loop and
 * manual time, driving ticks by hand. A QuadView draws one quad into a pixel-box camera, and its
 * hooks log set-up and tear-down and count bin requests; a TextureSink stands for the offscreen
 * owner. The cases cover when a renderer exists (window and application state), what a tick does
 * in each draw path, offscreen drawing and snapshots, and the calls made on the frame timer.
 */
#include "renderer/entity_renderer_view.h"

#include <doctest/doctest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/animation/display_link.h"
#include "platform/foundation/application.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/gl/gl_layer.h"
#include "platform/gl/gles.h"
#include "platform/ui/window.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/camera_3d.h"
#include "renderer/entity.h"
#include "renderer/gl_context_pool.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/gl_state.h"
#include "renderer/interleaved_vertex_data.h"
#include "renderer/ordered_render_bin.h"
#include "renderer/render_pass.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::renderer::Camera3D;
using krvcore::renderer::Entity;
using krvcore::renderer::GLState;
using krvcore::renderer::kPassOpaque;
using krvcore::renderer::RenderBin;
using krvcore::renderer::RenderTarget;
using krvcore::renderer::TextureState;
using platform::ApplicationState;

constexpr uint32_t kQuadRGBA = 0x1EDC5AFFu;  // 30, 220, 90
constexpr uint32_t kClearRGBA = 0x0000FFFFu;

// Counts the renderer's frame callbacks.
class FrameCounter : public KRVRendererDelegate {
 public:
  // Counts every frame the renderer is asked for, drawn or not; onWillBegin lets a case act in the
  // middle of a frame.
  void rendererWillBeginFrame(KRVAbstractRenderer&) override {
    ++began;
    if (onWillBegin) onWillBegin();
  }
  void rendererDidEndFrame(KRVAbstractRenderer&) override { ++ended; }
  int began = 0;
  int ended = 0;
  std::function<void()> onWillBegin;
};

// A renderer view whose scene is one coloured quad in a pixel-box camera: world (0, 0) is the
// target's centre and world units are pixels, so the quad from (0, 0) to (8, 8) covers the
// pixels 8 right and 8 up from the centre.
class QuadView : public KRVEntityRendererView {
 public:
  // Runs from setUpRenderer before the view joins the display link, so the first tick already
  // draws the quad.
  void didCreatePyrelleRenderer(KRVPyrelleRenderer& renderer) override {
    log.push_back("created");
    renderer.setDelegate(frames);
    auto target = viewRenderTarget();
    // Clears to opaque blue, the colour the offscreen snapshot finds outside the quad.
    target->SetClearColor({0, 0, 1, 1});
    target->set_culling_mode(RenderTarget::kCullNone);
    target->set_depth_test_enabled(false);
    auto camera = MakeReffed<Camera3D>(target, std::vector<krvcore::renderer::PassID>{kPassOpaque},
                                       -1.f, 1.f, 0.f);
    // Buffers are made with their owner, so the scene is built on a context of the pool, as
    // producers off the drawing context build theirs.
    krvcore::renderer::GLScopedContextFromPool borrowed;
    struct Vertex {
      float x, y;
      uint8_t rgba[4];
    };
    // All four corners have the colour of kQuadRGBA, and the strip covers world (0, 0) to (8, 8).
    const std::vector<Vertex> vertices = {{0, 0, {30, 220, 90, 255}},
                                          {8, 0, {30, 220, 90, 255}},
                                          {0, 8, {30, 220, 90, 255}},
                                          {8, 8, {30, 220, 90, 255}}};
    auto quad = MakeReffed<Entity>();
    quad->SetVertexData(MakeReffed<krvcore::renderer::InterleavedVertexData>(
                            vertices, 48, GL_TRIANGLE_STRIP, "quad"),
                        kPassOpaque);
    quad->SetState(MakeReffed<krvcore::renderer::DefaultShaderState>(), kPassOpaque);
    renderer.renderer()->AddCamera(camera);
    renderer.renderer()->AddEntity(quad);
  }
  void willDestroyPyrelleRenderer(KRVPyrelleRenderer& renderer) override {
    // Records whether the hook saw a live entity renderer, which tearDownRenderer promises.
    log.push_back(renderer.renderer() != nullptr ? "will destroy live" : "will destroy dead");
  }
  void didDestroyRenderer() override { log.push_back("destroyed"); }
  std::vector<RenderBin*> pyrelleRenderBins() override {
    ++binRequests;
    // Each call builds a fresh bin, so each set-up of a renderer shows up in binRequests.
    return {new krvcore::renderer::OrderedRenderBin(kPassOpaque)};
  }

  std::shared_ptr<FrameCounter> frames = std::make_shared<FrameCounter>();
  std::vector<std::string> log;
  int binRequests = 0;

};

// Draws offscreen into a texture of its own making and counts the frames it hears of.
class TextureSink : public KRVEntityRendererViewOffscreenSink {
 public:
  double entityRendererViewOffscreenScale(KRVEntityRendererView&) override { return 1; }
  reffed_ptr<TextureState> entityRendererViewCreateTexture(KRVEntityRendererView&, int width,
                                                           int height) override {
    uint32_t name = 0;
    // Called with the view's context current, so the texture belongs to its share group.
    GLState::GenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The raw binds above go around GLState, so its tracked state is reset.
    if (GLState* gl = GLState::Current()) gl->Reset();
    // Records the size the view asked for, 16 by 16 for the fixture's view at scale 1.
    requested = {width, height};
    return reffed_ptr<TextureState>(new TextureState(name, width, height, true),
                                    krvcore::base::kAdoptRef);
  }
  void entityRendererViewDidRenderToTexture(KRVEntityRendererView&,
                                            const reffed_ptr<TextureState>& texture) override {
    // Stores the pointer, so a case can check that every frame used the same texture.
    rendered.push_back(texture.get());
  }
  std::pair<int, int> requested;
  std::vector<const TextureState*> rendered;
};

// A headless window under manual time, a display link of the test's own, the application
// active; the application is made active again afterwards.
struct ViewFixture {
  platform::ManualTimeScope time;
  // The link draws on the main run loop, so ticks run in the test's own thread.
  std::shared_ptr<KRVDisplayLink> link =
      KRVDisplayLink::initWithRenderingThread(platform::RunLoop::main());
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, 64, 64});

  ViewFixture() { window->makeKeyAndVisible(); }
  ~ViewFixture() {
    // Restores the active state, since some cases end with the application in the background.
    platform::Application::shared()->setApplicationState(ApplicationState::Active);
  }

  std::shared_ptr<QuadView> MakeView(std::shared_ptr<KRVEntityRendererViewOffscreenSink> sink =
                                         nullptr) {
    // Returns null when an offscreen view gets no context.
    return KRVEntityRendererView::create<QuadView>({0, 0, 16, 16}, link, std::move(sink));
  }
  void Tick() {
    // The link has a platform display link only while it has a client, so ticking a view without a
    // renderer fails here.
    REQUIRE(link->displayLink() != nullptr);
    link->displayLink()->tick();
  }
};

std::shared_ptr<const platform::GLFrame> Presented(const QuadView& view) {
  // The drawable keeps its last presented frame, so comparing pointers tells whether a tick
  // presented a new one.
  return view.drawable()->lastPresentedFrame();
}

TEST_CASE_FIXTURE(ViewFixture, "Renderer view renders only while in a window") {
  auto view = MakeView();
  CHECK(view->renderer() == nullptr);
  CHECK(view->preferredFrameRate() == 30);
  CHECK(view->regulateFPS());

  // Joining the window goes through willMoveToWindow and setUpRenderer.
  window->addSubview(view);
  REQUIRE(view->entityRenderer() != nullptr);
  CHECK(view->isRendering());
  CHECK(link->clientCount() == 1);
  CHECK(view->log == std::vector<std::string>{"created"});
  CHECK(view->binRequests == 1);
  CHECK(view->entityRenderer()->bins().size() == 1);  // its own bins, no default ones
  // Work off the drawing thread borrows pool contexts, which stay while a view draws.
  auto* pool = krvcore::renderer::GLContextPool::GetGLContextPool();
  // Three pool contexts are borrowed at once while a renderer is live.
  REQUIRE(renderer_gl_test::BorrowAtOnce(*pool, 3));
  CHECK(pool->GetNumAllocatedContexts() >= 3);

  // Leaving the window tears the renderer down, and the link, now without a client, drops its
  // platform display link.
  view->removeFromSuperview();
  CHECK(view->renderer() == nullptr);
  CHECK(view->entityRenderer() == nullptr);
  CHECK_FALSE(view->isRendering());
  CHECK(link->clientCount() == 0);
  CHECK(link->displayLink() == nullptr);
  CHECK(view->log == std::vector<std::string>{"created", "will destroy live", "destroyed"});
  // Names the torn-down scene gave back are deleted, not kept for reuse.
  CHECK(GLState::RecycledTextureCount() == 0);
  CHECK(GLState::RecycledBufferCount() == 0);
  // With no view drawing, one spare context at most is kept.
  CHECK(pool->GetNumAllocatedContexts() - pool->GetNumContextsInUse() <= 1);
  REQUIRE(renderer_gl_test::BorrowAtOnce(*pool, 3));
  CHECK(pool->GetNumAllocatedContexts() - pool->GetNumContextsInUse() <= 1);

  window->addSubview(view);
  // Re-adding the view builds a new renderer and so asks for its bins again.
  CHECK(view->binRequests == 2);
  CHECK(view->isRendering());
  view->removeFromSuperview();
}

TEST_CASE_FIXTURE(ViewFixture, "Renderer view waits for the application to become active") {
  auto app = platform::Application::shared();
  app->setApplicationState(ApplicationState::Background);
  auto view = MakeView();
  // In the background willAppear adds the observers but sets nothing up.
  window->addSubview(view);
  CHECK(view->renderer() == nullptr);
  CHECK(link->clientCount() == 0);

  // The became-active notification calls setUpRenderer.
  app->setApplicationState(ApplicationState::Active);
  CHECK(view->isRendering());
  CHECK(link->clientCount() == 1);

  // The background notification tears the renderer down again.
  app->setApplicationState(ApplicationState::Background);
  CHECK(view->renderer() == nullptr);
  CHECK(link->clientCount() == 0);

  // Once out of its window the view no longer listens.
  app->setApplicationState(ApplicationState::Active);
  view->removeFromSuperview();
  app->setApplicationState(ApplicationState::Background);
  app->setApplicationState(ApplicationState::Active);
  CHECK(view->renderer() == nullptr);
}

TEST_CASE_FIXTURE(ViewFixture, "Renderer view presents the quad where the camera puts it") {
  auto view = MakeView();
  window->addSubview(view);
  const int pixels = static_cast<int>(16 * view->uiScale());
  Tick();
  auto frame = Presented(*view);
  REQUIRE(frame != nullptr);
  REQUIRE(frame->width() == pixels);
  // rgbaAt counts rows from the top, so c - 4 is 4 pixels above the centre and c + 4 is 4 below.
  const int c = pixels / 2;
  CHECK(frame->rgbaAt(c + 4, c - 4) == kQuadRGBA);
  // Below the centre is outside the quad.
  CHECK(frame->rgbaAt(c + 4, c + 4) == kClearRGBA);
  CHECK(frame->rgbaAt(c - 4, c - 4) == kClearRGBA);
  // 12 pixels right lies beyond the quad's 8.
  CHECK(frame->rgbaAt(c + 12, c - 4) == kClearRGBA);
  CHECK(view->frames->began == 1);
  CHECK(view->frames->ended == 1);
  const uint32_t drawn = view->entityRenderer()->frame();

  SUBCASE("an unchanged scene draws nothing under regulated frame rates") {
    Tick();
    CHECK(view->frames->began == 2);  // asked, and answered that nothing changed
    CHECK(view->entityRenderer()->frame() == drawn);
    CHECK(Presented(*view) == frame);
    view->setRegulateFPS(false);
    // An unregulated tick draws whether or not the scene changed.
    Tick();
    CHECK(view->entityRenderer()->frame() == drawn + 1);
    CHECK(Presented(*view) != frame);
  }
  SUBCASE("a held view keeps its renderer and skips its ticks") {
    view->setPreventDraw(true);
    // Even with forced drawing, preventDraw returns before the renderer is asked.
    view->setRegulateFPS(false);
    Tick();
    CHECK(view->frames->began == 1);
    CHECK(Presented(*view) == frame);
    CHECK(view->isRendering());
  }
  SUBCASE("a memory warning leaves drawing on") {
    view->setRegulateFPS(false);
    // The process's recycled GL names are freed; the view's own objects and its drawing stay.
    view->receivedMemoryWarning();
    CHECK_FALSE(view->preventDraw());
    Tick();
    CHECK(view->entityRenderer()->frame() == drawn + 1);
    CHECK(Presented(*view) != frame);
  }
  SUBCASE("a view of zero size never calls its renderer") {
    view->setRegulateFPS(false);
    // A frame 0 wide gives a 0-pixel target after layout and the next draw, so draw stops at its
    // size check.
    view->setFrame({0, 0, 0, 16});
    view->layoutIfNeeded();
    Tick();
    Tick();
    CHECK(view->frames->began == 1);
    CHECK(view->viewRenderTarget()->width() == 0);
  }
  SUBCASE("a new size and centre offset reach the target") {
    // A size change alone is no scene change: the map's camera behaviours redraw for it.
    view->setRegulateFPS(false);
    // Both the offset setter and layoutSubviews only mark an update; the target changes on the
    // next tick.
    view->setViewCenterOffset({2, -3});
    view->setFrame({0, 0, 8, 16});
    view->layoutIfNeeded();
    Tick();
    auto target = view->viewRenderTarget();
    CHECK(target->width() == static_cast<int>(8 * view->uiScale()));
    // The offset is scaled from points to pixels, like the width.
    CHECK(target->center_offset().x == doctest::Approx(2 * view->uiScale()));
    CHECK(target->center_offset().y == doctest::Approx(-3 * view->uiScale()));
    CHECK(Presented(*view)->width() == target->width());
  }
  SUBCASE("a delegate may take the view out of its window during a frame") {
    view->setRegulateFPS(false);
    // Only the window and the display link own the view now.
    std::weak_ptr<QuadView> weak = view;
    auto frames = view->frames;
    frames->onWillBegin = [weak] {
      if (auto alive = weak.lock()) alive->removeFromSuperview();
    };
    // Only the window and the display link own the view now, so removal during the frame frees it.
    view.reset();
    Tick();
    CHECK(frames->began == 2);
    // The frame still ends because draw keeps its own reference to the renderer.
    CHECK(frames->ended == 2);
    CHECK(weak.expired());
    CHECK(link->clientCount() == 0);
    // Returns early because view is null and the final removeFromSuperview would dereference it.
    return;
  }
  SUBCASE("a new preferred rate re-times the display link at once") {
    CHECK(link->frameRate() == 30);
    // The view is a registered client, so the link is re-timed inside the setter.
    view->setPreferredFrameRate(KRVEntityRendererView::powerSaveFrameRate());
    CHECK(link->frameRate() == 15);
    CHECK(link->displayLink()->frameInterval() == 4);
  }
  view->removeFromSuperview();
}

TEST_CASE_FIXTURE(ViewFixture, "Renderer view offscreen draws into its sink's texture") {
  auto sink = std::make_shared<TextureSink>();
  auto view = MakeView(sink);
  REQUIRE(view != nullptr);
  CHECK(view->offscreen());
  // The sink's scale is used instead of the screen's.
  CHECK(view->uiScale() == 1);
  // The texture is sized from the 16 by 16 bounds at scale 1.
  CHECK(sink->requested == std::make_pair(16, 16));

  // An offscreen view only moves: the origin changes, the size stays 16.
  view->setFrame({5, 6, 40, 40});
  CHECK(view->frame().origin.x == 5);
  CHECK(view->frame().size.width == 16);
  view->setBounds({0, 0, 30, 30});
  CHECK(view->bounds().size.width == 16);

  window->addSubview(view);
  view->setRegulateFPS(false);
  Tick();
  Tick();
  REQUIRE(sink->rendered.size() == 2);
  // Both frames drew into the one texture made at creation.
  CHECK(sink->rendered[0] == sink->rendered[1]);

  // Snapshot rows run bottom-up as B, G, R, A; the quad is right of and above the centre.
  std::vector<uint8_t> bgra(16 * 16 * 4);
  REQUIRE(view->snapshotToBuffer(bgra.data()));
  auto at = [&bgra](int x, int y) {
    // Rows are 16 pixels of 4 bytes each.
    const size_t i = (static_cast<size_t>(y) * 16 + static_cast<size_t>(x)) * 4;
    // Reorders B, G, R, A into R, G, B, A for the checks.
    return std::array<uint8_t, 4>{bgra[i + 2], bgra[i + 1], bgra[i], bgra[i + 3]};
  };
  // Rows run bottom-up, so row 12 is 4 above the centre at 8 and column 12 is 4 right of it,
  // inside the quad.
  CHECK(at(12, 12) == std::array<uint8_t, 4>{30, 220, 90, 255});
  // Row 4 is below the centre, so it shows the blue clear colour.
  CHECK(at(12, 4) == std::array<uint8_t, 4>{0, 0, 255, 255});
  view->removeFromSuperview();

  // An on-screen view has no texture to read.
  auto onscreen = MakeView();
  std::vector<uint8_t> untouched(4, 7);
  // The on-screen view reports the misuse and leaves the buffer as filled.
  CHECK_FALSE(onscreen->snapshotToBuffer(untouched.data()));
  CHECK(untouched == std::vector<uint8_t>(4, 7));
}

TEST_CASE_FIXTURE(ViewFixture, "Renderer view offscreen cannot be made in the background") {
  platform::Application::shared()->setApplicationState(ApplicationState::Background);
  // createContext fails in the background, so initWithDisplayLink returns false and create gives
  // null.
  CHECK(MakeView(std::make_shared<TextureSink>()) == nullptr);
}

}  // namespace

namespace {

// Writes each call of the view's frame timer into one line.
class RecordingFrameTimer : public KRVFrameTimer {
 public:
  // Each call appends its word and a space, so the calls of one tick read as one string.
  void start() override { calls += "start "; }
  void cancel() override { calls += "cancel "; }
  void stopAndLogTime() override { calls += "stop "; }
  std::string calls;
};

}  // namespace

TEST_CASE_FIXTURE(ViewFixture, "The frame timer times drawn frames and cancels ticks that draw none") {
  auto view = MakeView();
  auto timer = std::make_shared<RecordingFrameTimer>();
  view->setFrameTimer(timer);
  window->addSubview(view);
  // The first tick draws the new scene, so the timer is started and stopped.
  Tick();
  CHECK(timer->calls == "start stop ");
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* calls;
  };
  // Each case is applied, the calls are cleared and one tick is recorded; the regulated rate and
  // the hold are restored afterwards, and the zero-size case comes last because its size is not
  // undone.
  const Case cases[] = {
      {"unchanged under a regulated rate", [] {}, "start cancel "},
      {"forced", [&] { view->setRegulateFPS(false); }, "start stop "},
      {"held", [&] { view->setPreventDraw(true); }, ""},
      {"zero size",
       [&] {
         view->setRegulateFPS(false);
         view->setFrame({0, 0, 0, 16});
         view->layoutIfNeeded();
       },
       "start cancel "},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    c.change();
    timer->calls.clear();
    Tick();
    CHECK(timer->calls == c.calls);
    // Restores the defaults so the next case starts from a regulated, unheld view.
    view->setRegulateFPS(true);
    view->setPreventDraw(false);
  }
}
