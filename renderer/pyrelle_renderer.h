#pragma once

#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "renderer/abstract_renderer.h"
#include "renderer/entity_renderer.h"
#include "renderer/krvx_time.h"
#include "renderer/render_bin.h"
#include "renderer/render_target.h"

namespace platform {
class RunLoop;
}
class KRVIOSGLContext;
class KRVPyrelleRenderer;

// Supplies the bins of each new entity renderer (the renderer view, for its map or panorama).
class KRVPyrelleRenderBinSource {
 public:
  virtual ~KRVPyrelleRenderBinSource() = default;
  // New bins in drawing order, handed over to the renderer; empty for the default bins.
  virtual std::vector<krvcore::renderer::RenderBin*> createRenderBinsForRenderer(
      KRVPyrelleRenderer& renderer) = 0;
};

// Owns a view's entity renderer between set-up and tear-down and draws its frames. Set-up and
// tear-down run on the rendering thread, waiting until done (inline when already there), with the
// view's context current.
class KRVPyrelleRenderer : public KRVAbstractRenderer {
 public:
  KRVPyrelleRenderer(std::shared_ptr<platform::RunLoop> renderingThread,
                     std::shared_ptr<KRVIOSGLContext> context,
                     krvcore::base::reffed_ptr<krvcore::renderer::RenderTarget> renderTarget,
                     std::weak_ptr<KRVPyrelleRenderBinSource> renderBinSource);
  ~KRVPyrelleRenderer() override;
  KRVPyrelleRenderer(const KRVPyrelleRenderer&) = delete;
  KRVPyrelleRenderer& operator=(const KRVPyrelleRenderer&) = delete;

  // Puts the render target in use (its GL objects are made) and creates the entity renderer
  // with the source's bins, or the default bins when the source answers none or is gone.
  void setUp() override;
  // Destroys the entity renderer, gives up the target's use, then recovers the GL names that
  // the process has set aside for reuse.
  void tearDown() override;
  void draw() override;
  bool drawIfNeeded() override;
  double framesPerSecond() const override;

  krvcore::renderer::EntityRenderer* renderer() const { return renderer_.get(); }
  const krvcore::base::reffed_ptr<krvcore::renderer::RenderTarget>& renderTarget() const {
    return renderTarget_;
  }
  krvcore::renderer::KRVx_Time* time() const { return time_.get(); }
  void raiseWillBeginFrame();
  void raiseDidEndFrame();

 private:
  // Runs body on the rendering thread, waiting for it, with the context current.
  void performOnRenderingThread(const std::function<void()>& body);

  const std::shared_ptr<platform::RunLoop> renderingThread_;
  const std::shared_ptr<KRVIOSGLContext> context_;
  const krvcore::base::reffed_ptr<krvcore::renderer::RenderTarget> renderTarget_;
  const std::weak_ptr<KRVPyrelleRenderBinSource> renderBinSource_;
  const std::unique_ptr<krvcore::renderer::KRVx_Time> time_;
  std::unique_ptr<krvcore::renderer::EntityRenderer> renderer_;
  // Whether set-up's use of the target succeeded, so tear-down gives back only a use it took.
  bool usingTarget_ = false;
};
