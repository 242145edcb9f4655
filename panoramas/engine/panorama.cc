/*
 * Turns server image sizes into a pyramid of PanoramaLevelData levels and fills those levels with
 * tile entities. Create checks the sizes, and the constructor builds one level per zoom plus an
 * occlusion manager over them. SetTileAt builds each tile's mesh and states. SetAlpha and
 * SetTranslation change the shader state that all tiles share, SetRenderPass switches the tiles
 * already placed, and SetRotation changes the transform that new tiles copy. QueryTiles intersects
 * the per-level load and camera queries and then filters them by occlusion. The Cull methods pass
 * such results to SetEntityAt with null to drop tiles.
 */
#include "panoramas/engine/panorama.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "panoramas/engine/kerbline_matrices.h"
#include "panoramas/engine/panorama_passes.h"
#include "panoramas/engine/spherical_vertex_data.h"
#include "panoramas/engine/tile_entity.h"
#include "panoramas/kerbline_angles.h"
#include "platform/gl/gles.h"
#include "renderer/gl_context_pool.h"
#include "renderer/texture_state.h"

namespace krvcore::kerbline {

namespace {

// Bounds on server sizes: images far beyond any served panorama, and a finest level with at most
// this many tiles, keep every table and shift small.
constexpr int kMaxImageSide = 1 << 20;
constexpr int kMaxTileSide = 1 << 16;
constexpr int64_t kMaxTilesPerLevel = 1 << 16;

}  // namespace

bool Panorama::IsValidGeometry(int imageWidth, int imageHeight, int tileWidth, int tileHeight,
                               int levelCount) {
  if (imageWidth <= 0 || imageHeight <= 0 || tileWidth <= 0 || tileHeight <= 0) return false;
  if (imageWidth > kMaxImageSide || imageHeight > kMaxImageSide) return false;
  if (tileWidth > kMaxTileSide || tileHeight > kMaxTileSide) return false;
  // Ceiling division: a 13312-wide image in 512-wide tiles gives 26 columns, and a height of 6656
  // gives 13 rows, 338 tiles in all.
  const int64_t columns = (int64_t{imageWidth} + tileWidth - 1) / tileWidth;
  const int64_t rows = (int64_t{imageHeight} + tileHeight - 1) / tileHeight;
  if (columns * rows > kMaxTilesPerLevel) return false;
  const int maxZoom = CalculateMaxZoom(imageWidth, imageHeight, tileWidth, tileHeight);
  // Keeping maxZoom below 31 keeps every level's int shift by maxZoom − zoom defined. A levelCount
  // of 1 builds zoom 0 alone.
  return levelCount >= 1 && levelCount <= maxZoom + 1 && maxZoom < 31;
}

base::reffed_ptr<Panorama> Panorama::Create(int imageWidth, int imageHeight, int tileWidth,
                                            int tileHeight, int levelCount, PanoramaDepth* depth) {
  if (!IsValidGeometry(imageWidth, imageHeight, tileWidth, tileHeight, levelCount)) return nullptr;
  return base::MakeReffed<Panorama>(imageWidth, imageHeight, tileWidth, tileHeight, levelCount,
                                    depth);
}

Panorama::Panorama(int imageWidth, int imageHeight, int tileWidth, int tileHeight, int levelCount,
                   PanoramaDepth* depth)
    : levelCount_(levelCount),
      shaderState_(base::MakeReffed<KerblineDepthTextureShaderState>()),
      blendState_(
          base::MakeReffed<krvcore::renderer::BlendState>(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)),
      renderPass_(kPassPanorama1),
      depth_(depth) {
  // Each level is held through a unique_ptr, so the raw pointers handed to the occlusion manager
  // stay put as levels_ grows. occlusion_ is declared after levels_, so it is destroyed first and
  // never sees a freed level.
  std::vector<PanoramaLevelData*> levelData;
  for (int zoom = 0; zoom < levelCount; ++zoom) {
    levels_.push_back(
        {std::make_unique<PanoramaLevelData>(zoom, tileWidth, tileHeight, imageWidth, imageHeight),
         false});
    levelData.push_back(levels_.back().data.get());
  }
  occlusion_ = std::make_unique<PanoramaOcclusionManager>(levelData);
}

// The remaining entities are released without touching any renderer.
Panorama::~Panorama() = default;

void Panorama::SetTileAt(int level, int x, int y,
                         base::reffed_ptr<krvcore::renderer::ImageData> image,
                         krvcore::renderer::EntityRenderer* renderer) {
  PanoramaLevelData* data = LevelDataAt(level);
  // A tile for a level outside the pyramid, for a hidden level or for a cell outside the grid is
  // dropped without building anything.
  if (data == nullptr || levels_[level].hidden || !data->Contains(x, y)) return;
  base::reffed_ptr<TileEntity> entity;
  {
    // The pooled context is held only while the GL objects are made; the scope closes before the
    // entity reaches the renderer.
    krvcore::renderer::GLScopedContextFromPool context;
    entity = base::MakeReffed<TileEntity>(level, x, y);
    base::reffed_ptr<krvcore::renderer::VertexData> mesh = data->CreateVBO(x, y, depth_);
    auto texture = base::MakeReffed<krvcore::renderer::TextureState>(
        std::move(image), GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    for (krvcore::renderer::PassID pass : kAllPanoramaPasses) {
      entity->SetVertexData(mesh, pass);
      entity->SetState(texture, pass);
      entity->SetState(shaderState_, pass);
      entity->SetState(blendState_, pass);
      // Every pass gets the same mesh and states, but only the current render pass shows them, so
      // SetRenderPass can later switch visibility without rebuilding.
      entity->SetVisibility(pass, pass == renderPass_);
    }
    entity->SetTransform(tileTransform_);
  }
  data->SetEntityAt(x, y, std::move(entity), renderer);
}

void Panorama::SetRotation(float vehicleYaw, float slopeYaw, float slopePitch) {
  // The product RotationY(−s)·RotationX(−p)·RotationY(s) tilts about the x axis as turned through
  // slopeYaw, not about x itself. With slopePitch 0 it reduces to the identity.
  tiltMatrix_ = RotationY(-slopeYaw) * RotationX(-slopePitch) * RotationY(slopeYaw);
  // With vehicleYaw π the yaw term is a zero rotation and only the tilt remains.
  tileTransform_ = tiltMatrix_ * RotationY(kKerblinePi - vehicleYaw);
  vehicleYaw_ = vehicleYaw;
  slopeYaw_ = slopeYaw;
  slopePitch_ = slopePitch;
}

TileIndex Panorama::IndexAt(float yaw, float polar, int level) const {
  const PanoramaLevelData* data = LevelDataAt(level);
  if (data == nullptr) return {level, 0, 0};
  // Adds the same π − vehicleYaw offset as the tile transform to turn a world yaw into an image
  // yaw. With vehicleYaw 0, world yaw 0 reads image yaw π.
  return data->IndexAt(yaw + (kKerblinePi - vehicleYaw_), polar);
}

// Only entities already placed are switched here; tiles added later read renderPass_ in SetTileAt.
void Panorama::SetRenderPass(krvcore::renderer::PassID pass) {
  renderPass_ = pass;
  for (const Level& level : levels_) {
    if (level.hidden) continue;
    for (krvcore::renderer::PassID p : kAllPanoramaPasses) level.data->SetVisibility(p, p == pass);
  }
}

void Panorama::SetAlpha(float alpha) { shaderState_->setOpacity(alpha); }

void Panorama::SetTranslation(math::Vector3f translation) {
  shaderState_->setTranslation(translation);
}

void Panorama::RemoveAllEntities(krvcore::renderer::EntityRenderer* renderer) {
  for (const Level& level : levels_) level.data->RemoveAllEntities(renderer);
}

PanoramaLevelData* Panorama::LevelDataAt(int level) const {
  if (level < 0 || level >= static_cast<int>(levels_.size())) return nullptr;
  return levels_[level].data.get();
}

bool Panorama::IsZoomLevelVisible(int level) const {
  // A level outside the pyramid counts as visible.
  return LevelDataAt(level) == nullptr || !levels_[level].hidden;
}

void Panorama::QueryTiles(int fromLevel, int toLevel, TileOcclusionCriteria occlusion,
                          TileLoadedCriteria loaded, TileCameraCriteria camera,
                          const RadianRectangle& rect, TileIndexInserter out) {
  TileIndexSet loadedTiles;
  TileIndexSet cameraTiles;
  // The level range is half-open and clipped to [0, levelCount_): fromLevel 1 skips level 0, and a
  // toLevel that is too large is cut.
  for (int level = std::max(fromLevel, 0); level < std::min(toLevel, levelCount_); ++level) {
    const PanoramaLevelData& data = *levels_[level].data;
    data.QueryTilesByLoadStatus(loaded, std::inserter(loadedTiles, loadedTiles.end()));
    data.QueryTilesByCameraRegion(camera, rect, std::inserter(cameraTiles, cameraTiles.end()));
  }
  TileIndexSet both;
  // set_intersection needs both inputs in the same sorted order. Only tiles that match both the
  // load criterion and the camera criterion go on.
  std::set_intersection(loadedTiles.begin(), loadedTiles.end(), cameraTiles.begin(),
                        cameraTiles.end(), std::inserter(both, both.end()));
  // Occlusion is applied last, over the combined tiles of all queried levels.
  occlusion_->QueryTilesByOcclusion(both, occlusion, out);
}

void Panorama::CullIndexList(const TileIndexSet& tiles,
                             krvcore::renderer::EntityRenderer* renderer) {
  for (const TileIndex& index : tiles) {
    if (PanoramaLevelData* data = LevelDataAt(index.zoom)) {
      // A null entity takes the tile out of the renderer and empties its slot; an index with an
      // unknown level is skipped.
      data->SetEntityAt(index.x, index.y, nullptr, renderer);
    }
  }
}

void Panorama::CullOccluded(krvcore::renderer::EntityRenderer* renderer) {
  TileIndexSet covered;
  // With kCameraAny the level data ignores the rectangle, so an empty one is passed.
  QueryTiles(1, levelCount_, kOccluded, kLoaded, kCameraAny, {},
             std::inserter(covered, covered.end()));
  CullIndexList(covered, renderer);
}

void Panorama::CullOffCamera(const RadianRectangle& rect,
                             krvcore::renderer::EntityRenderer* renderer) {
  TileIndexSet offCamera;
  // Keeps level 0, and every tile that the rectangle touches, whatever its occlusion.
  QueryTiles(1, levelCount_, kOcclusionAny, kLoaded, kOffCamera, rect,
             std::inserter(offCamera, offCamera.end()));
  CullIndexList(offCamera, renderer);
}

}  // namespace krvcore::kerbline
