#pragma once

// Test support (included by tests only): the GL resources of a map view on a context of the
// test, style tables of a single zoom, and a map camera looking down at a tile, through which a
// group's entities are drawn with the renderer and read back pixel by pixel.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "base/int32_array.h"
#include "model/model_constants.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/krvx_time.h"
#include "renderer/render_target.h"
#include "tiles/model_style.h"
#include "tiles/style_table.h"
#include "tiles/tile_coords.h"
#include "vector/camera.h"
#include "vector/vector_map_resources.h"
#include "vector/vector_map_test_resources.h"

namespace vector_group_test {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::model::StyleID;
using krvcore::model::Stroke;

inline Stroke MakeStroke(uint32_t color, float width_px, std::vector<int16_t> dashes = {}) {
  Stroke stroke;
  stroke.color_ = color;
  stroke.width_ = width_px;
  stroke.width_eighths_ = static_cast<uint16_t>(width_px * 8);
  stroke.dashes_ = std::move(dashes);
  return stroke;
}

inline std::shared_ptr<KRVModelStyle> MakeStyle(std::vector<uint32_t> fills,
                                                std::vector<Stroke> strokes, int32_t zoom,
                                                int32_t z_plane = 0) {
  uint8_t flags = 0;
  if (!fills.empty()) flags |= KRVModelStyle::kComponentFillColors;
  if (!strokes.empty()) flags |= KRVModelStyle::kComponentStrokes;
  return std::make_shared<KRVModelStyle>(flags, std::move(fills), std::move(strokes),
                                         krvcore::model::TextStyle{},
                                         krvcore::model::TextBoxStyle{}, Stroke{}, nullptr, 0,
                                         z_plane, zoom);
}

// Styling ID {i + 1, type} has styles[i] at the one zoom of the table.
inline std::shared_ptr<KRVStyleTable> SingleZoomTable(
    const std::vector<std::shared_ptr<KRVModelStyle>>& styles, uint64_t type, int32_t zoom) {
  std::vector<std::shared_ptr<KRVStyleEntry>> entries;
  for (size_t i = 0; i < styles.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    entries.push_back(std::make_shared<KRVStyleEntry>(StyleID{static_cast<int64_t>(i + 1), type},
                                                      KRVInt32Array(&index, 1)));
  }
  return std::make_shared<KRVStyleTable>(styles, KRVInt32Array(&zoom, 1), entries);
}

// Each channel of a read-back pixel within the tolerance of the expected value.
inline bool Near(const std::array<uint8_t, 4>& pixel, const std::array<int, 4>& expected,
                 int tolerance) {
  for (size_t i = 0; i < 4; ++i) {
    if (std::abs(pixel[i] - expected[i]) > tolerance) return false;
  }
  return true;
}

// A context of the test with the shared and per-map resources made on it.
struct ResourcesFixture {
  renderer_gl_test::ScopedKRVContext context;
  std::shared_ptr<KRVGLTileResources> resources = std::make_shared<KRVGLTileResources>(
      std::make_shared<KRVVectorMapSharedResources>(vector_test::CoreBundleFinder()),
      std::make_shared<KRVVectorMapResources>(context.context(), platform::RunLoop::main()));
};

// A map camera above the middle of a tile, two zooms out so that the whole tile shows in the
// middle of the frame, optionally tilted; a renderer with one bin for the passes drawn, and the
// transform of tile units (x, y and heights in tile widths) into the camera's space.
class TileView {
 public:
  static constexpr int kSize = 96;

  TileView(const KRVTileCoords& tile, krvcore::renderer::RenderBin* bin,
           double viewing_angle = 0, float zoom_offset = -2)
      : tile_(tile), bin_(bin) {
    sw_ = tile.southwestCorner();
    size_ = KRVx_kModel_WorldWidth >> tile.zoom();
    target_ = {sw_.x + size_ / 2, sw_.y + size_ / 2};
    auto render_target = MakeReffed<krvcore::renderer::RenderTarget>(kSize, kSize, 1.0f);
    camera_ = MakeReffed<krvcore::vector::Camera>(
        render_target,
        krvcore::vector::CameraPosition(target_, static_cast<float>(tile.zoom()) + zoom_offset,
                                        viewing_angle, 0, 0),
        bin->pass_ids());
    bin->SetCamera(camera_);
    renderer_ = std::make_unique<krvcore::renderer::EntityRenderer>(
        &clock_, false, std::vector<krvcore::renderer::RenderBin*>{bin});
  }

  krvcore::math::Matrix4f TileTransform() const {
    const float h = camera_->eye_height();
    krvcore::math::Matrix4f transform = krvcore::math::Matrix4f::Identity();
    transform.at(0, 0) = static_cast<float>(size_) / h;
    transform.at(1, 1) = static_cast<float>(size_) / h;
    transform.at(2, 2) = static_cast<float>(size_) / h;
    transform.at(0, 3) = static_cast<float>(sw_.x - target_.x) / h;
    transform.at(1, 3) = static_cast<float>(sw_.y - target_.y) / h;
    return transform;
  }

  // The world point of a place of the tile in tile units.
  Point2D World(double u, double v) const {
    return {sw_.x + static_cast<int32_t>(std::lround(u * size_)),
            sw_.y + static_cast<int32_t>(std::lround(v * size_))};
  }
  // The framebuffer pixel (rows counted from the bottom, as read back) over a place of the tile.
  std::array<int, 2> PixelOf(double u, double v) const {
    const auto screen = camera_->GetScreenCoordinatesPx(World(u, v));
    return {static_cast<int>(std::floor(screen.x)),
            kSize - 1 - static_cast<int>(std::floor(screen.y))};
  }
  std::array<uint8_t, 4> PixelAt(double u, double v) const {
    const auto p = PixelOf(u, v);
    return renderer_gl_test::Pixel(p[0], p[1]);
  }

  // Clears colour, depth and stencil, then runs one frame: behaviours, queued entity changes
  // and the bin's drawing.
  void Frame(krvcore::renderer::GLState* gl, std::array<float, 4> background = {0, 0, 0, 0}) {
    gl->ClearColor({background[0], background[1], background[2], background[3]});
    gl->ClearDepth(1.0f);
    gl->ClearStencil(0);
    gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    renderer_->Draw(true);
  }

  krvcore::renderer::EntityRenderer* renderer() const { return renderer_.get(); }
  const reffed_ptr<krvcore::vector::Camera>& camera() const { return camera_; }
  platform::ManualTimeScope& time() { return time_; }

 private:
  platform::ManualTimeScope time_{0, 1};
  krvcore::renderer::ios::KRVx_Time clock_;
  KRVTileCoords tile_;
  krvcore::renderer::RenderBin* bin_;
  Point2D sw_;
  int32_t size_ = 0;
  Point2D target_;
  reffed_ptr<krvcore::vector::Camera> camera_;
  std::unique_ptr<krvcore::renderer::EntityRenderer> renderer_;
};

}  // namespace vector_group_test
