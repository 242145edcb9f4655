/*
 * Runs a view's entity renderer. Set-up and tear-down hop to the rendering thread under the view's
 * GL context, and each frame is bracketed by the delegate's will-begin and did-end calls. draw
 * always asks for a frame. drawIfNeeded passes false to the entity renderer and reports whether a
 * frame was actually drawn.
 */
#include "renderer/pyrelle_renderer.h"

#include <utility>

#include "platform/foundation/run_loop.h"
#include "renderer/gl_scoped_context.h"
#include "renderer/gl_state.h"
#include "renderer/ios_gl_context.h"

using krvcore::renderer::EntityRenderer;
using krvcore::renderer::GLScopedContext;
using krvcore::renderer::GLState;
using krvcore::renderer::KRVx_Time;
using krvcore::renderer::RenderBin;

KRVPyrelleRenderer::KRVPyrelleRenderer(
    std::shared_ptr<platform::RunLoop> renderingThread, std::shared_ptr<KRVIOSGLContext> context,
    krvcore::base::reffed_ptr<krvcore::renderer::RenderTarget> renderTarget,
    std::weak_ptr<KRVPyrelleRenderBinSource> renderBinSource)
    : renderingThread_(std::move(renderingThread)),
      context_(std::move(context)),
      renderTarget_(std::move(renderTarget)),
      renderBinSource_(std::move(renderBinSource)),
      time_(KRVx_Time::CreateTime()) {}

KRVPyrelleRenderer::~KRVPyrelleRenderer() { tearDown(); }

void KRVPyrelleRenderer::performOnRenderingThread(const std::function<void()>& body) {
  // Capturing body by reference holds because the call waits until the block has run.
  renderingThread_->performWaitingUntilDone(true, [this, &body] {
    GLScopedContext scope(context_);
    body();
  });
}

void KRVPyrelleRenderer::setUp() {
  if (renderer_) return;
  performOnRenderingThread([this] {
    usingTarget_ = renderTarget_ && renderTarget_->UsingRef();
    std::vector<RenderBin*> bins;
    if (auto source = renderBinSource_.lock()) bins = source->createRenderBinsForRenderer(*this);
    // bins.empty() is true both when the source is gone and when it answered no bins.
    renderer_ = std::make_unique<EntityRenderer>(time_.get(), bins.empty(), bins);
  });
}

void KRVPyrelleRenderer::tearDown() {
  if (!renderer_) return;
  performOnRenderingThread([this] {
    renderer_.reset();
    if (usingTarget_) renderTarget_->UsingUnref();
    usingTarget_ = false;
  });
  // Recovery runs after the rendering-thread block has returned, once the renderer and the
  // target's use are gone.
  GLState::RecoverResources();
}

void KRVPyrelleRenderer::raiseWillBeginFrame() {
  if (auto delegate = this->delegate()) delegate->rendererWillBeginFrame(*this);
}

void KRVPyrelleRenderer::raiseDidEndFrame() {
  if (auto delegate = this->delegate()) delegate->rendererDidEndFrame(*this);
}

void KRVPyrelleRenderer::draw() {
  if (!renderer_) return;
  raiseWillBeginFrame();
  // The delegate may have torn the renderer down (a map taken out of its window).
  if (renderer_) renderer_->Draw(true);
  raiseDidEndFrame();
}

bool KRVPyrelleRenderer::drawIfNeeded() {
  if (!renderer_) return false;
  raiseWillBeginFrame();
  // The renderer is checked again because a delegate can tear it down. The frame then counts as
  // not drawn, though the did-end call still goes out.
  const bool drawn = renderer_ && renderer_->Draw(false);
  raiseDidEndFrame();
  return drawn;
}

double KRVPyrelleRenderer::framesPerSecond() const {
  return renderer_ ? renderer_->frames_per_second() : 0;
}
