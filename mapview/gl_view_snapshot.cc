#include "mapview/gl_view_snapshot.h"

#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gles.h"
#include "renderer/entity_renderer_view.h"
#include "renderer/gl_render_target.h"
#include "renderer/gl_scoped_context.h"
#include "renderer/gl_state.h"

std::shared_ptr<platform::Image> KRVImageFromGLRows(const std::vector<uint8_t>& rgba, int width,
                                                    int height, double scale) {
  if (width <= 0 || height <= 0) return nullptr;
  const size_t row = static_cast<size_t>(width) * 4;
  if (rgba.size() < row * static_cast<size_t>(height)) return nullptr;
  // GL counts rows from the bottom, images from the top; the frame carries no alpha of its own.
  std::vector<uint8_t> bgra(row * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = rgba.data() + row * static_cast<size_t>(height - 1 - y);
    uint8_t* to = bgra.data() + row * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x) {
      to[4 * x] = from[4 * x + 2];
      to[4 * x + 1] = from[4 * x + 1];
      to[4 * x + 2] = from[4 * x];
      to[4 * x + 3] = 0xff;
    }
  }
  return platform::Image::withPixels(width, height, platform::PixelFormat::ARGB32Premultiplied,
                                     std::move(bgra), scale, true);
}

std::shared_ptr<platform::Image> KRVImageFromSelfSnapshot(KRVEntityRendererView& view) {
  auto renderer = view.renderer();
  if (!renderer || view.offscreen() || !view.window()) return nullptr;
  auto* target =
      dynamic_cast<krvcore::renderer::ios::GLRenderTarget*>(view.viewRenderTarget().get());
  if (target == nullptr) return nullptr;
  krvcore::renderer::GLScopedContext scope(view.context());
  if (!scope.is_current()) return nullptr;
  // The frame stays in the renderbuffer: the screen does not see it.
  target->set_present(false);
  renderer->draw();
  target->set_present(true);
  const int width = target->width();
  const int height = target->height();
  if (width <= 0 || height <= 0 || target->framebuffer() == 0) return nullptr;
  if (auto* gl = krvcore::renderer::GLState::Current()) gl->BindFramebuffer(target->framebuffer());
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  {
    // A read-back must not overlap drawing or an upload on another context of the driver.
    platform::GLDriverLock lock;
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  return KRVImageFromGLRows(rgba, width, height, view.contentScaleFactor());
}
