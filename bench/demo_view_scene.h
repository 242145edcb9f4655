#pragma once

// The demo's view as the benchmarks draw it: an offscreen framebuffer of the snapshot path, a
// renderer of the map's bins with the map camera on it, and the view's GL tiles put in the way
// the tile updater puts them. A GL context of the system share group must be current.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "mapview/gl_tile_updater_behavior.h"
#include "mapview/vector_map_render_bins.h"
#include "model/indoor_id.h"
#include "platform/gl/gles.h"
#include "renderer/block_based_behavior.h"
#include "renderer/entity_renderer.h"
#include "renderer/fbo_render_target.h"
#include "renderer/gl_state.h"
#include "renderer/krvx_time.h"
#include "renderer/render_target.h"
#include "renderer/texture_state.h"
#include "renderer/vector_map_passes.h"
#include "proto/messages/client_vector_style.pb.h"
#include "tiles/style_table.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"
#include "tiles/vector_tile_test_support.h"
#include "tools/tile_maker/demo_style_table.h"
#include "tools/tile_maker/vector_tile_maker.h"
#include "vector/camera.h"
#include "vector/gl_uwf_vector_tile.h"

namespace bench {

// The demo's view: a normal map of western Europe (47°N, 5°E) at zoom 5, 800 x 600 points at
// scale 2, over the 25 tiles of zoom 5 around the camera.
inline constexpr int kDemoZoom = 5;
inline constexpr int kDemoFirstX = 14, kDemoLastX = 18, kDemoFirstY = 9, kDemoLastY = 13;
inline constexpr int kDemoWidthPoints = 800, kDemoHeightPoints = 600;
inline constexpr float kDemoScale = 2;
inline constexpr double kDemoLatitude = 47, kDemoLongitude = 5;

// A tile of the view as the base map's provider builds it: contributing labels (their features
// are made here; the label renderer that draws them is not part of the view's timings).
// The normal map's global style table at the demo's paint epoch, as the map server hands it out.
inline std::shared_ptr<const KRVStyleTable> DemoGlobalStyleTable() {
  static const auto* table = [] {
    const auto message = tile_maker::DemoStyleTable(tile_maker::DemoLook::kMap);
    const auto array = message->multiZoomStyleArray();
    std::vector<std::shared_ptr<KRVx_TVBCMultiZoomStyle>> styles;
    for (const auto& object : array->objects()) {
      styles.push_back(std::static_pointer_cast<KRVx_TVBCMultiZoomStyle>(object));
    }
    constexpr int32_t kNormalMapStyle = 8;
    return new std::shared_ptr<const KRVStyleTable>(
        KRVStyleTable::unpackedWithMultiZoomStyles(styles, kNormalMapStyle));
  }();
  return *table;
}

// The tiles name their styles by id: they are drawn, as the client draws them, with the global
// table of their paint epoch.
inline std::shared_ptr<KRVGLUWFVectorTile> BuildDemoTile(
    const std::shared_ptr<KRVVectorTile>& model, const KRVGLUWFVectorTile::LabelSourceRef& labels,
    const std::shared_ptr<KRVGLTileResources>& resources) {
  if (!model) return nullptr;
  const std::shared_ptr<const KRVStyleTable> global = DemoGlobalStyleTable();
  std::shared_ptr<const KRVStyleTable> styles = model->embeddedStyleTable();
  KRVGLUWFVectorTile::EpochToStyleTableMap epochs;
  if (model->usesGlobalStyles()) {
    styles = KRVStyleTable::styleTableFromStyleTable(styles, global);
    epochs[model->majorEpoch()] = global;
  }
  auto tile = KRVGLUWFVectorTile::initWithVectorTile(
      model, styles, epochs, {}, kDemoZoom, kDemoScale, KRVGLUWFVectorTile::kFlagContributesLabels,
      labels, 0, krvcore::model::IndoorID());
  if (tile) tile->buildEntitiesWithTileResources(resources);
  return tile;
}

// Every tile of the view, made by the demo's tile maker and built as BuildDemoTile builds it;
// empty when one cannot be made.
inline std::vector<std::shared_ptr<KRVGLUWFVectorTile>> BuildDemoTiles(
    const tile_maker::VectorTileMaker& maker, const KRVGLUWFVectorTile::LabelSourceRef& labels,
    const std::shared_ptr<KRVGLTileResources>& resources) {
  std::vector<std::shared_ptr<KRVGLUWFVectorTile>> tiles;
  for (int y = kDemoFirstY; y <= kDemoLastY; ++y) {
    for (int x = kDemoFirstX; x <= kDemoLastX; ++x) {
      auto message = maker.Make(kDemoZoom, x, y);
      if (!message) return {};
      tiles.push_back(BuildDemoTile(
          KRVVectorTile::unpackedWithTileCoords(vector_tile_test::Coords(kDemoZoom, x, y), nullptr,
                                                vector_tile_test::Record(*message), false, 0,
                                                KRVTileTypeBase(), 1000),
          labels, resources));
      if (!tiles.back()) return {};
    }
  }
  return tiles;
}

// An offscreen framebuffer drawing into a texture of the size.
inline krvcore::base::reffed_ptr<krvcore::renderer::FBORenderTarget> OffscreenTarget(int width,
                                                                                     int height,
                                                                                     float scale) {
  using krvcore::renderer::GLState;
  uint32_t texture = 0;
  GLState::GenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (GLState* gl = GLState::Current()) gl->Reset();
  return krvcore::base::MakeReffed<krvcore::renderer::FBORenderTarget>(
      krvcore::base::MakeReffed<krvcore::renderer::TextureState>(texture, width, height, true),
      scale);
}

// The map's renderer and camera on a target, with a one-shot behaviour that adds the tiles at
// the zoom and places them for the camera. The tiles and resources must outlive the first frame.
class DemoViewScene {
 public:
  DemoViewScene(const krvcore::base::reffed_ptr<krvcore::renderer::FBORenderTarget>& target,
                const krvcore::vector::CameraPosition& position,
                const std::vector<std::shared_ptr<KRVGLUWFVectorTile>>& tiles,
                const std::shared_ptr<KRVGLTileResources>& resources, int zoom)
      : renderer_(clock_.get(), false, KRVVectorMapRenderBins()) {
    target->set_culling_mode(krvcore::renderer::RenderTarget::kCullNone);
    target->set_depth_test_enabled(false);
    const auto& passes = krvcore::renderer::KRVVectorMap::AllPasses();
    camera_ = krvcore::base::MakeReffed<krvcore::vector::Camera>(
        target, position, std::vector<krvcore::renderer::PassID>(passes.begin(), passes.end()));
    renderer_.AddCamera(camera_);
    renderer_.AddBehavior(krvcore::base::MakeReffed<krvcore::renderer::ios::BlockBasedBehavior>(
        "tiles", [&tiles, resources, camera = camera_, zoom](krvcore::renderer::EntityRenderer* r) {
          const krvcore::model::IndoorID noLevel;
          for (const auto& tile : tiles) {
            tile->updateRenderer(r, nullptr, resources, zoom, 0, &noLevel, false);
            tile->applyTransform(KRVTileModelMatrix(tile->coords()->bound2D(), {0, 0},
                                                    camera->look_target(), camera->eye_height()),
                                 camera);
            tile->addToRenderer(r, nullptr, false);
          }
          return true;
        }));
  }

  krvcore::renderer::EntityRenderer& renderer() { return renderer_; }
  const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera() const { return camera_; }

 private:
  std::unique_ptr<krvcore::renderer::KRVx_Time> clock_{krvcore::renderer::KRVx_Time::CreateTime()};
  krvcore::renderer::EntityRenderer renderer_;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> camera_;
};

}  // namespace bench
