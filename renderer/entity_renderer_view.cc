/*
 * Runs a GL view that draws either into its layer's drawable or, with a sink, offscreen into a
 * texture the sink provides. initWithDisplayLink fixes the scale and render target, and offscreen
 * also the context and texture; the renderer itself exists only between setUpRenderer and
 * tearDownRenderer, which follow window moves and the application's active and background
 * notifications. While a renderer exists the view is a display link client, and each tick calls
 * draw, which applies pending size changes, asks the renderer for a frame and reports to the frame
 * timer and the sink. A process-wide count of live renderers tells the context pool whether to
 * keep spare contexts.
 */
#include "renderer/entity_renderer_view.h"

#include <cmath>
#include <limits>
#include <utility>

#include "base/internal_report.h"
#include "platform/foundation/application.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gles.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "renderer/eagl_layer.h"
#include "renderer/fbo_render_target.h"
#include "renderer/gl_context_pool.h"
#include "renderer/gl_render_target.h"
#include "renderer/gl_scoped_context.h"
#include "renderer/gl_state.h"
#include "renderer/ios_gl_context.h"

using krvcore::base::kAdoptRef;
using krvcore::base::reffed_ptr;
using krvcore::renderer::FBORenderTarget;
using krvcore::renderer::GLContextPool;
using krvcore::renderer::GLScopedContext;
using krvcore::renderer::GLState;
using krvcore::renderer::RenderBin;
using krvcore::renderer::RenderTarget;
using krvcore::renderer::TextureState;
using krvcore::renderer::ios::GLRenderTarget;

namespace {

bool ApplicationInBackground() { return platform::Application::shared()->isInBackground(); }

// Views with a renderer set up, in the process (main thread). While there are none the context
// pool keeps no more than one spare context.
int& LiveRenderers() {
  // Touched only from setUpRenderer, tearDownRenderer and the destructor, so each RendererSetUp
  // must be matched by exactly one RendererGone.
  static int count = 0;
  return count;
}

void RendererSetUp() {
  // Only the 0 to 1 step switches the pool; a second view setting up changes nothing.
  if (++LiveRenderers() == 1) GLContextPool::GetGLContextPool()->SetKeepsFreeContexts(true);
}

void RendererGone() {
  // Only the last renderer going (1 to 0) switches the pool back, so spare contexts are let go
  // then.
  if (--LiveRenderers() == 0) GLContextPool::GetGLContextPool()->SetKeepsFreeContexts(false);
}

// Points times scale, truncated toward zero to a 32-bit pixel count (0 when it does not fit).
int32_t PixelCount(double points, double scale) {
  // For example, 16 points at scale 2 give 32, 10.7 pixels give 10 and -0.5 gives 0; a NaN or
  // infinite product is not finite and returns 0.
  const double pixels = std::trunc(points * scale);
  if (!std::isfinite(pixels) || pixels < std::numeric_limits<int32_t>::min() ||
      pixels > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(pixels);
}

}  // namespace

bool KRVEntityRendererView::initWithDisplayLink(
    std::shared_ptr<KRVDisplayLink> displayLink,
    std::shared_ptr<KRVEntityRendererViewOffscreenSink> sink) {
  displayLink_ = std::move(displayLink);
  offscreen_ = sink != nullptr;
  // The scale must be known before the pixel size below; offscreen the sink decides it, on screen
  // the main screen does.
  uiScale_ = offscreen_ ? sink->entityRendererViewOffscreenScale(*this)
                        : platform::Screen::mainScreen()->scale();
  const platform::Rect rect = bounds();
  const int32_t width = PixelCount(rect.size.width, uiScale_);
  const int32_t height = PixelCount(rect.size.height, uiScale_);
  // An offscreen view needs its context now, because the texture is made in it; an on-screen view
  // gets its context only in setUpRenderer.
  if (offscreen_) {
    if (!createContext()) return false;
    // The call waits until the block has run, so capturing the locals by reference is valid, and
    // the texture is made on the display link's thread with the view's context current.
    displayLink_->thread()->performWaitingUntilDone(true, [&] {
      GLScopedContext scope(context_);
      texture_ = sink->entityRendererViewCreateTexture(*this, width, height);
    });
    renderTarget_ = reffed_ptr<RenderTarget>(
        new FBORenderTarget(texture_, static_cast<float>(uiScale_)), kAdoptRef);
    // Kept weakly, so the view does not keep its sink alive; draw checks it each frame.
    offscreenSink_ = sink;
  } else {
    renderTarget_ = reffed_ptr<RenderTarget>(
        new GLRenderTarget(drawable(), GLRenderTarget::kDepth24, GLRenderTarget::kStencil8, width,
                           height, static_cast<float>(uiScale_)),
        kAdoptRef);
  }
  viewCenterOffset_ = {};
  setContentScaleFactor(uiScale_);
  layer()->setContentsGravity("center");
  return true;
}

KRVEntityRendererView::~KRVEntityRendererView() {
  removeAppActiveObservers();
  // A registered view is owned by the display link, so a renderer still here was never
  // registered; the subclass is gone, so its hooks are not called.
  if (!renderer_) return;
  // Tears down without willDestroyAbstractRenderer or didDestroyRenderer, but still balances the
  // live renderer count.
  renderer_->tearDown();
  RendererGone();
}

std::shared_ptr<platform::Layer> KRVEntityRendererView::makeLayer() const {
  return KRVEAGLLayer::create();
}

std::shared_ptr<platform::GLLayer> KRVEntityRendererView::drawable() const {
  if (offscreen_) return nullptr;
  // The static cast relies on the layer having come from makeLayer.
  auto* layer = static_cast<KRVEAGLLayer*>(this->layer().get());
  return layer->drawable();
}

void KRVEntityRendererView::displayLinkFired(KRVDisplayLink&) { draw(); }

bool KRVEntityRendererView::wantsFrames() const {
  // Any one of these keeps the link ticking: no idle check, no renderer, or fewer than
  // kQuietTicksBeforeSleep quiet ticks in a row.
  if (!idleCheck_ || !renderer_ || quietTicks_ < kQuietTicksBeforeSleep) return true;
  auto* renderer = entityRenderer();
  if (renderer == nullptr || renderer->HasPendingOperations()) return true;
  return !idleCheck_();
}

void KRVEntityRendererView::setPreferredFrameRate(uint64_t rate) {
  if (preferredFrameRate_ == rate) return;
  preferredFrameRate_ = rate;
  // While not registered nothing is told; the stored rate is what preferredFrameRate returns.
  if (usingDisplayLink_) displayLink_->preferredFrameRateDidChange(this);
}

krvcore::renderer::EntityRenderer* KRVEntityRendererView::entityRenderer() const {
  // The static cast holds because createRenderer makes only KRVPyrelleRenderer objects.
  auto* pyrelle = static_cast<KRVPyrelleRenderer*>(renderer_.get());
  return pyrelle != nullptr ? pyrelle->renderer() : nullptr;
}

void KRVEntityRendererView::draw() {
  if (preventDraw_ || !renderer_ || ApplicationInBackground()) return;
  // The renderer (and through a delegate even this view) may go during the frame.
  std::shared_ptr<KRVAbstractRenderer> renderer = renderer_;
  std::shared_ptr<KRVFrameTimer> timer = frameTimer_;
  // Started only after the early checks, so a held, backgrounded or renderer-less view reports
  // nothing to the timer.
  if (timer) timer->start();
  GLScopedContext scope(context_);
  // The flag is set on the display link's thread and used here with the context current, so the
  // target is resized just before the frame that needs it.
  if (renderTargetSizeNeedsUpdate_) {
    renderTargetSizeNeedsUpdate_ = false;
    updateRenderTargetSize();
  }
  const float scale = renderTarget_->scale();
  // For a positive scale this is zero only when a side has 0 pixels; the tick then ends with a
  // cancelled timer and the renderer is never called.
  if (renderTarget_->width() / scale == 0 || renderTarget_->height() / scale == 0) {
    if (timer) timer->cancel();
    return;
  }
  if (regulateFPS_) {
    // A tick that draws nothing counts as quiet; the count stops at kQuietTicksBeforeSleep, which
    // is all wantsFrames needs.
    if (!renderer->drawIfNeeded()) {
      if (quietTicks_ < kQuietTicksBeforeSleep) ++quietTicks_;
      if (timer) timer->cancel();
      return;
    }
  } else {
    renderer->draw();
  }
  // Any drawn frame wakes the view again, so wantsFrames reports true for the next ticks.
  quietTicks_ = 0;
  if (offscreen_) {
    // The sink may hand the texture on at once: it has to be complete.
    {
      platform::GLDriverLock lock;
      glFinish();
    }
    if (auto sink = offscreenSink_.lock()) sink->entityRendererViewDidRenderToTexture(*this, texture_);
  }
  if (timer) timer->stopAndLogTime();
}

bool KRVEntityRendererView::createContext() {
  // Made once and kept across renderer tear-downs.
  if (context_) return true;
  if (ApplicationInBackground()) return false;
  // The context is in the pool's system share group, so GL objects made on pool contexts can be
  // used by this one.
  context_ = KRVIOSGLContext::initWithAPISharegroup(
      kKRVRenderingAPIOpenGLES2, GLContextPool::GetGLContextPool()->GetSystemSharegroup());
  return context_ != nullptr;
}

std::shared_ptr<KRVAbstractRenderer> KRVEntityRendererView::createRenderer() {
  // Any other type gives null, and setUpRenderer then stops without registering.
  if (rendererType() != 0) return nullptr;
  // A weak source, so the renderer does not keep the view alive.
  std::weak_ptr<KRVPyrelleRenderBinSource> source =
      std::static_pointer_cast<KRVEntityRendererView>(shared_from_this());
  return std::make_shared<KRVPyrelleRenderer>(displayLink_->thread(), context_, renderTarget_,
                                              source);
}

void KRVEntityRendererView::setUpRenderer() {
  // Does nothing when a renderer already exists or no context can be made, for example in the
  // background.
  if (renderer_ || !createContext()) return;
  renderer_ = createRenderer();
  if (!renderer_) return;
  renderer_->setUp();
  RendererSetUp();
  // The subclass hook runs before the view joins the display link, so the scene it builds is in
  // place for the first tick.
  didCreateAbstractRenderer(*renderer_);
  displayLink_->addClient(std::static_pointer_cast<KRVEntityRendererView>(shared_from_this()));
  usingDisplayLink_ = true;
}

void KRVEntityRendererView::tearDownRenderer() {
  if (!renderer_) return;
  // Leaving the display link may drop the last owner of this view.
  auto self = shared_from_this();
  // The hook sees the renderer still live, before the view leaves the link.
  willDestroyAbstractRenderer(*renderer_);
  displayLink_->removeClient(this);
  usingDisplayLink_ = false;
  // renderer_ is already null while the renderer tears down, so a draw reached from there returns
  // at once.
  std::shared_ptr<KRVAbstractRenderer> renderer = std::move(renderer_);
  renderer->tearDown();
  renderer.reset();
  // The count drops only after the renderer is gone, so the pool still keeps spare contexts during
  // its tear-down.
  RendererGone();
  didDestroyRenderer();
}

void KRVEntityRendererView::didCreateAbstractRenderer(KRVAbstractRenderer& renderer) {
  if (rendererType() == 0) didCreatePyrelleRenderer(static_cast<KRVPyrelleRenderer&>(renderer));
}

void KRVEntityRendererView::willDestroyAbstractRenderer(KRVAbstractRenderer& renderer) {
  if (rendererType() == 0) willDestroyPyrelleRenderer(static_cast<KRVPyrelleRenderer&>(renderer));
}

std::vector<RenderBin*> KRVEntityRendererView::createRenderBinsForRenderer(KRVPyrelleRenderer&) {
  return pyrelleRenderBins();
}

void KRVEntityRendererView::willMoveToWindow(platform::Window* newWindow) {
  if (newWindow != nullptr) {
    // Setting up before the move means the renderer is ready once the view is in the window.
    willAppear();
  } else {
    willDisappear();
  }
}

void KRVEntityRendererView::didMoveToWindow() {
  if (window()) {
    didAppear();
  } else {
    didDisappear();
  }
}

void KRVEntityRendererView::willAppear() {
  // Clears a hold left by willDisappear or setPreventDraw.
  preventDraw_ = false;
  // Observers are added even in the background, so becoming active later sets the renderer up.
  addAppActiveObservers();
  if (!ApplicationInBackground()) setUpRenderer();
}

// Only holds drawing; the renderer goes in didDisappear, once the view is out of the window.
void KRVEntityRendererView::willDisappear() { preventDraw_ = true; }

void KRVEntityRendererView::didDisappear() {
  // Observers are removed after tear-down, so later changes to the application's state no longer
  // bring the renderer back.
  tearDownRenderer();
  removeAppActiveObservers();
}

void KRVEntityRendererView::addAppActiveObservers() {
  // A view moved straight from one window to another appears twice; it keeps one pair.
  removeAppActiveObservers();
  auto center = platform::NotificationCenter::defaultCenter();
  // A weak capture, so the observers do not keep the view alive; a view already gone is skipped.
  std::weak_ptr<KRVEntityRendererView> weak =
      std::static_pointer_cast<KRVEntityRendererView>(shared_from_this());
  setUpNotification_ = center->addObserver(
      std::string(platform::kApplicationDidBecomeActiveNotification), nullptr,
      platform::DispatchQueue::main(), [weak](const platform::Notification&) {
        if (auto view = weak.lock()) view->setUpRenderer();
      });
  tearDownNotification_ = center->addObserver(
      std::string(platform::kApplicationDidEnterBackgroundNotification), nullptr,
      platform::DispatchQueue::main(), [weak](const platform::Notification&) {
        if (auto view = weak.lock()) view->tearDownRenderer();
      });
}

void KRVEntityRendererView::removeAppActiveObservers() {
  auto center = platform::NotificationCenter::defaultCenter();
  // Does nothing for an observer that was never added.
  if (setUpNotification_) center->removeObserver(*setUpNotification_);
  if (tearDownNotification_) center->removeObserver(*tearDownNotification_);
  setUpNotification_.reset();
  tearDownNotification_.reset();
}

platform::Point KRVEntityRendererView::viewCenterOffset() const {
  // Locked because updateRenderTargetSize reads the offset from the drawing side.
  std::lock_guard lock(viewCenterOffsetLock_);
  return viewCenterOffset_;
}

void KRVEntityRendererView::setViewCenterOffset(const platform::Point& offset) {
  {
    std::lock_guard lock(viewCenterOffsetLock_);
    viewCenterOffset_ = offset;
  }
  // The new offset reaches the target on the next drawn tick.
  markRenderTargetSizeNeedsUpdate();
}

void KRVEntityRendererView::markRenderTargetSizeNeedsUpdate() {
  std::weak_ptr<KRVEntityRendererView> weak =
      std::static_pointer_cast<KRVEntityRendererView>(shared_from_this());
  // The flag is written only by this block and read only by draw; the block does not keep the view
  // alive.
  displayLink_->thread()->performBlock([weak] {
    if (auto view = weak.lock()) view->renderTargetSizeNeedsUpdate_ = true;
  });
}

void KRVEntityRendererView::setFrame(const platform::Rect& frame) {
  if (!offscreen_) {
    View::setFrame(frame);
    return;
  }
  // Only the origin is taken; the offscreen size stays the one its texture was made for.
  platform::Rect moved = this->frame();
  moved.origin = frame.origin;
  View::setFrame(moved);
}

void KRVEntityRendererView::setBounds(const platform::Rect& bounds) {
  if (!offscreen_) View::setBounds(bounds);
}

void KRVEntityRendererView::layoutSubviews() {
  markRenderTargetSizeNeedsUpdate();
  View::layoutSubviews();
}

void KRVEntityRendererView::updateRenderTargetSize() {
  // Without a layer the size is 0 by 0, so draw skips its ticks.
  const platform::Rect frame = layer() ? layer()->frame() : platform::Rect();
  const int32_t width = PixelCount(frame.size.width, uiScale_);
  const int32_t height = PixelCount(frame.size.height, uiScale_);
  krvcore::math::Vector2f offset;
  {
    std::lock_guard lock(viewCenterOffsetLock_);
    // For example an offset of (2, -3) points at scale 2 becomes (4, -6) pixels.
    offset = {static_cast<float>(viewCenterOffset_.x * uiScale_),
              static_cast<float>(viewCenterOffset_.y * uiScale_)};
  }
  renderTarget_->SetSize(width, height);
  renderTarget_->set_center_offset(offset);
}

bool KRVEntityRendererView::snapshotToBuffer(void* memory) {
  if (!offscreen_) {
    // Returns before making the context current or touching the buffer.
    KRV_REPORT_ERROR_INTERNAL("Attempted to take a snapshot of an onscreen entity renderer view.");
    return false;
  }
  GLScopedContext scope(context_);
  // Valid only because an offscreen view always has an FBORenderTarget.
  return static_cast<FBORenderTarget*>(renderTarget_.get())->SnapshotToMemory(memory);
}

void KRVEntityRendererView::receivedMemoryWarning() {
  // Unlike a held view, a warned view goes on drawing: its own GL objects stay, only the names
  // set aside for reuse are freed, and a visible map must not freeze until it is re-shown.
  if (!ApplicationInBackground()) GLState::RecoverResources();
}
