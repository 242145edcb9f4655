#pragma once

#include <memory>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "model/vector3f.h"
#include "panoramas/engine/kerbline_depth_texture_shader_state.h"
#include "panoramas/engine/panorama_level_data.h"
#include "panoramas/engine/panorama_occlusion_manager.h"
#include "panoramas/engine/radian_rectangle.h"
#include "panoramas/engine/tile_index.h"
#include "renderer/fixed_function_states.h"
#include "renderer/image_data.h"
#include "renderer/render_pass.h"

namespace krvcore::renderer {
class EntityRenderer;
}

namespace krvcore::kerbline {

class PanoramaDepth;

// A panorama as GL geometry: one level of tile entities per zoom level, each tile a sphere patch
// around the eye pushed out to the depth of the nearest surface, plus the set queries that decide
// what to fetch and what to drop. Runs on the drawing thread.
class Panorama : public base::ReferenceCounted {
 public:
  struct Level {
    std::unique_ptr<PanoramaLevelData> data;
    // Nothing sets it; kept so that every level stays visible.
    bool hidden = false;
  };

  // Whether server sizes make a pyramid that can be built: tile and image sizes above 0 and
  // bounded, a bounded tile count at the finest level and 1 to CalculateMaxZoom + 1 levels.
  static bool IsValidGeometry(int imageWidth, int imageHeight, int tileWidth, int tileHeight,
                              int levelCount);
  // A panorama over valid sizes only; null otherwise. The depth model is not owned.
  static base::reffed_ptr<Panorama> Create(int imageWidth, int imageHeight, int tileWidth,
                                           int tileHeight, int levelCount, PanoramaDepth* depth);

  // Sizes must be valid (see IsValidGeometry).
  Panorama(int imageWidth, int imageHeight, int tileWidth, int tileHeight, int levelCount,
           PanoramaDepth* depth);
  ~Panorama();

  // Builds the tile's entity (mesh, texture, shared shader and blend states) under a pooled GL
  // context and puts it in place of any entity already there.
  void SetTileAt(int level, int x, int y, base::reffed_ptr<krvcore::renderer::ImageData> image,
                 krvcore::renderer::EntityRenderer* renderer);
  // Applies to tiles added afterwards.
  void SetRotation(float vehicleYaw, float slopeYaw, float slopePitch);
  // The tile of a world yaw and polar angle at a level.
  TileIndex IndexAt(float yaw, float polar, int level) const;
  void SetRenderPass(krvcore::renderer::PassID pass);
  void SetAlpha(float alpha);
  void SetTranslation(math::Vector3f translation);
  void RemoveAllEntities(krvcore::renderer::EntityRenderer* renderer);
  // Null for a level outside the pyramid.
  PanoramaLevelData* LevelDataAt(int level) const;
  bool IsZoomLevelVisible(int level) const;

  void QueryTiles(int fromLevel, int toLevel, TileOcclusionCriteria occlusion,
                  TileLoadedCriteria loaded, TileCameraCriteria camera, const RadianRectangle& rect,
                  TileIndexInserter out);
  void CullIndexList(const TileIndexSet& tiles, krvcore::renderer::EntityRenderer* renderer);
  // Drops loaded tiles of level 1 and up that finer loaded tiles cover; level 0 always stays.
  void CullOccluded(krvcore::renderer::EntityRenderer* renderer);
  void CullOffCamera(const RadianRectangle& rect, krvcore::renderer::EntityRenderer* renderer);

  int levelCount() const { return levelCount_; }
  const math::Matrix4f& tileTransform() const { return tileTransform_; }
  const math::Matrix4f& tiltMatrix() const { return tiltMatrix_; }
  float vehicleYaw() const { return vehicleYaw_; }
  krvcore::renderer::PassID renderPass() const { return renderPass_; }
  KerblineDepthTextureShaderState* depthShaderState() const { return shaderState_.get(); }
  PanoramaOcclusionManager* occlusionManager() const { return occlusion_.get(); }

 private:
  int levelCount_;
  std::vector<Level> levels_;
  base::reffed_ptr<KerblineDepthTextureShaderState> shaderState_;
  base::reffed_ptr<krvcore::renderer::BlendState> blendState_;
  math::Matrix4f tileTransform_;
  math::Matrix4f tiltMatrix_;
  float vehicleYaw_ = 0;
  float slopeYaw_ = 0;
  float slopePitch_ = 0;
  krvcore::renderer::PassID renderPass_;
  PanoramaDepth* depth_;
  std::unique_ptr<PanoramaOcclusionManager> occlusion_;
};

}  // namespace krvcore::kerbline
