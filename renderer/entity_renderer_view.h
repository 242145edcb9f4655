#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/reffed_ptr.h"
#include "platform/foundation/notification_center.h"
#include "platform/gl/gl_layer.h"
#include "platform/ui/view.h"
#include "renderer/abstract_renderer.h"
#include "renderer/display_link.h"
#include "renderer/entity_renderer.h"
#include "renderer/pyrelle_renderer.h"
#include "renderer/render_target.h"
#include "renderer/texture_state.h"

class KRVEntityRendererView;
class KRVIOSGLContext;

// Where an offscreen renderer view draws: the sink gives the scale and the texture and hears of
// every drawn frame.
class KRVEntityRendererViewOffscreenSink {
 public:
  virtual ~KRVEntityRendererViewOffscreenSink() = default;
  // Pixels per point of the offscreen target.
  virtual double entityRendererViewOffscreenScale(KRVEntityRendererView& view) = 0;
  // The texture to draw into; called once, at creation, with the view's context current.
  virtual krvcore::base::reffed_ptr<krvcore::renderer::TextureState>
  entityRendererViewCreateTexture(KRVEntityRendererView& view, int width, int height) = 0;
  // After each drawn frame, once the GL has finished it.
  virtual void entityRendererViewDidRenderToTexture(
      KRVEntityRendererView& view,
      const krvcore::base::reffed_ptr<krvcore::renderer::TextureState>& texture) = 0;
};

// The base of every GL view of the system (the map and the panorama). It owns the view's GL
// context (made once, in the share group of the context pool) and its render target, keeps a
// renderer only while it is in a window and the application is not in the background, and
// while it has one it is a client of the display link: each tick draws one frame, by default
// only when the scene changed, so an idle map costs one check per tick.
//
// Made with create<T>(); main thread only. The view draws into its layer's drawable, or, with a
// sink, offscreen into the sink's texture.
// Times the frames of a view: started on each tick that may draw, cancelled when the tick ends
// without drawing (nothing changed, or the target has no size), stopped and reported after a
// drawn frame. The map view hands in its analytics' frame timer.
class KRVFrameTimer {
 public:
  virtual ~KRVFrameTimer() = default;
  virtual void start() = 0;
  virtual void cancel() = 0;
  virtual void stopAndLogTime() = 0;
};

class KRVEntityRendererView : public platform::View,
                              public KRVDisplayLinkClient,
                              public KRVPyrelleRenderBinSource {
 public:
  static constexpr uint64_t kPerformanceFrameRate = 30;
  static constexpr uint64_t kPowerSaveFrameRate = 15;

  // The view of class T (this class or a subclass) on the display link; null when offscreen
  // and no GL context can be made (the application is in the background).
  template <typename T = KRVEntityRendererView, typename... Args>
  static std::shared_ptr<T> create(const platform::Rect& frame,
                                   std::shared_ptr<KRVDisplayLink> displayLink,
                                   std::shared_ptr<KRVEntityRendererViewOffscreenSink> sink,
                                   Args&&... args) {
    auto view = View::make<T>(frame, std::forward<Args>(args)...);
    if (!view->initWithDisplayLink(std::move(displayLink), std::move(sink))) return nullptr;
    return view;
  }

  KRVEntityRendererView() = default;
  ~KRVEntityRendererView() override;

  static uint64_t performanceFrameRate() { return kPerformanceFrameRate; }
  static uint64_t powerSaveFrameRate() { return kPowerSaveFrameRate; }
  // Only one renderer type exists: the Pyrelle renderer.
  static int rendererType() { return 0; }

  std::shared_ptr<platform::Layer> makeLayer() const override;

  // KRVDisplayLinkClient: one frame per tick for this view.
  void displayLinkFired(KRVDisplayLink& displayLink) override;
  uint64_t preferredFrameRate() const override { return preferredFrameRate_; }
  // False once the renderer drew nothing for a few ticks, has no operation waiting and the
  // owner's idle check (when set) answers that nothing else is pending; never without a check.
  bool wantsFrames() const override;
  // Tells the display link at once when the view is one of its clients.
  void setPreferredFrameRate(uint64_t rate);
  // The owner's answer to "is there nothing left to do" (no animation, tile or label job); set,
  // it lets the display link sleep over this view while the answer is yes.
  void setIdleCheck(std::function<bool()> check) { idleCheck_ = std::move(check); }
  // Ticks in a row that drew nothing before the view may let the link sleep.
  static constexpr uint32_t kQuietTicksBeforeSleep = 10;

  // One frame: skipped while held, without a renderer, in the background or at zero size.
  void draw();

  void setUpRenderer();
  void tearDownRenderer();
  bool createContext();
  std::shared_ptr<KRVAbstractRenderer> createRenderer();

  void willMoveToWindow(platform::Window* newWindow) override;
  void didMoveToWindow() override;
  void willAppear();
  void didAppear() {}
  void willDisappear();
  void didDisappear();
  void addAppActiveObservers();
  void removeAppActiveObservers();

  bool regulateFPS() const { return regulateFPS_; }
  void setRegulateFPS(bool regulate) { regulateFPS_ = regulate; }
  const std::shared_ptr<KRVFrameTimer>& frameTimer() const { return frameTimer_; }
  void setFrameTimer(std::shared_ptr<KRVFrameTimer> timer) { frameTimer_ = std::move(timer); }
  bool preventDraw() const { return preventDraw_; }
  void setPreventDraw(bool prevent) { preventDraw_ = prevent; }
  double uiScale() const { return uiScale_; }
  bool offscreen() const { return offscreen_; }
  std::shared_ptr<KRVEntityRendererViewOffscreenSink> offscreenSink() const {
    return offscreenSink_.lock();
  }
  bool isRendering() const { return usingDisplayLink_; }
  const std::shared_ptr<KRVAbstractRenderer>& renderer() const { return renderer_; }
  const std::shared_ptr<KRVIOSGLContext>& context() const { return context_; }
  const std::shared_ptr<KRVDisplayLink>& displayLink() const { return displayLink_; }
  // The entity renderer of the current renderer, or null.
  krvcore::renderer::EntityRenderer* entityRenderer() const;
  krvcore::base::reffed_ptr<krvcore::renderer::RenderTarget> viewRenderTarget() const {
    return renderTarget_;
  }
  // The on-screen drawable (null offscreen).
  std::shared_ptr<platform::GLLayer> drawable() const;

  // The offset of the visible centre from the view's centre, in points (the map's padding).
  platform::Point viewCenterOffset() const;
  void setViewCenterOffset(const platform::Point& offset);

  // An offscreen view keeps its size: a new frame moves it only, new bounds do nothing.
  void setFrame(const platform::Rect& frame);
  void setBounds(const platform::Rect& bounds);
  void layoutSubviews() override;
  // Re-reads the layer's size and the centre offset into the render target.
  void updateRenderTargetSize();
  // Reads the last offscreen frame into memory (width x height x 4 bytes, B G R A, rows
  // bottom-up). An on-screen view only reports the misuse; false then and while nothing is set
  // up.
  bool snapshotToBuffer(void* memory);

  // Frees the GL names the process keeps for reuse (not in the background). Drawing goes on:
  // the view's own objects stay. Its owner calls it on the application's memory warning.
  void receivedMemoryWarning();

  // KRVPyrelleRenderBinSource.
  std::vector<krvcore::renderer::RenderBin*> createRenderBinsForRenderer(
      KRVPyrelleRenderer& renderer) override;

 protected:
  // The second half of creation, once the view has its frame; false when an offscreen view
  // cannot get a context.
  bool initWithDisplayLink(std::shared_ptr<KRVDisplayLink> displayLink,
                           std::shared_ptr<KRVEntityRendererViewOffscreenSink> sink);

  // Subclass hooks, empty here: after set-up (with a live renderer), before tear-down, after it.
  virtual void didCreatePyrelleRenderer(KRVPyrelleRenderer& /*renderer*/) {}
  virtual void willDestroyPyrelleRenderer(KRVPyrelleRenderer& /*renderer*/) {}
  virtual void didDestroyRenderer() {}
  // The bins of a new renderer in drawing order; none (the default bins) here.
  virtual std::vector<krvcore::renderer::RenderBin*> pyrelleRenderBins() { return {}; }
  void didCreateAbstractRenderer(KRVAbstractRenderer& renderer);
  void willDestroyAbstractRenderer(KRVAbstractRenderer& renderer);

 private:
  // Runs on the rendering thread (at once when already there).
  void markRenderTargetSizeNeedsUpdate();

  std::shared_ptr<KRVAbstractRenderer> renderer_;
  std::shared_ptr<KRVDisplayLink> displayLink_;
  std::optional<platform::NotificationObserverToken> setUpNotification_;
  std::optional<platform::NotificationObserverToken> tearDownNotification_;
  bool usingDisplayLink_ = false;
  bool renderTargetSizeNeedsUpdate_ = false;
  mutable std::mutex viewCenterOffsetLock_;
  platform::Point viewCenterOffset_;
  krvcore::base::reffed_ptr<krvcore::renderer::RenderTarget> renderTarget_;
  krvcore::base::reffed_ptr<krvcore::renderer::TextureState> texture_;
  bool regulateFPS_ = true;
  std::function<bool()> idleCheck_;
  uint32_t quietTicks_ = 0;
  bool preventDraw_ = false;
  std::shared_ptr<KRVFrameTimer> frameTimer_;
  bool offscreen_ = false;
  uint64_t preferredFrameRate_ = kPerformanceFrameRate;
  double uiScale_ = 1;
  std::shared_ptr<KRVIOSGLContext> context_;
  std::weak_ptr<KRVEntityRendererViewOffscreenSink> offscreenSink_;
};
