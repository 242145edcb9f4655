#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "base/reffed_ptr.h"
#include "platform/graphics/image.h"
#include "renderer/entity.h"
#include "renderer/image_data.h"
#include "renderer/render_pass.h"
#include "renderer/shader_state.h"
#include "tiles/shader.h"
#include "tiles/tile_coords.h"
#include "vector/gl_entity_list_group.h"
#include "vector/z_ordering.h"

class KRVStyleTable;

namespace krvcore::vector {

// The water of one (plane, grade) bin and one shader type of a vector tile, drawn with its shore
// gradient: the tile quad or the water polygons, up to three gradient textures (brought by the
// tile or made here from the polygons or a coverage image), a water shader and blending when
// the colours or textures are not opaque. Each shader that cannot be drawn (bad data, a style
// without its colours) silently makes no entity.
class GLWaterGroup : public GLStatefulEntityListGroup<renderer::Entity, GLShaderGroup> {
 public:
  using ShaderRef = std::shared_ptr<const KRVShader>;

  GLWaterGroup(const KRVTileCoords& tile, int32_t shaderType, const std::vector<ShaderRef>& shaders,
               float uiScale, const ZOrdering& ordering, const KRVStyleTable& styleTable,
               std::shared_ptr<KRVGLTileResources> resources, renderer::PassID pass);

  // One group per shader type present in each bin of the shaders [first, last), bins in
  // ascending order, types ascending within a bin.
  template <typename Iterator>
  static void CreateGroups(Iterator first, Iterator last, const KRVTileCoords& tile,
                           float uiScale, const KRVStyleTable& styleTable,
                           const std::shared_ptr<KRVGLTileResources>& resources,
                           renderer::PassID pass,
                           std::vector<base::reffed_ptr<GLFeatureGroup>>* out);

  // The client-made textures of type 5 (wide and narrow blur of the polygons' coverage) and
  // type 6 (coverage, wide and narrow blur of the tile's coverage image); empty on failure.
  static std::vector<std::shared_ptr<platform::Image>> CreatePolygonGradientImages(
      const KRVTileCoords& tile, const KRVShader& shader);
  static std::vector<std::shared_ptr<platform::Image>> CreateCoverageGradientImages(
      const KRVShader& shader, float uiScale);

  int32_t ShaderType() const override { return shader_type_; }

 protected:
  ~GLWaterGroup() override = default;

 private:
  void CreateEntities(const KRVTileCoords& tile, const KRVShader& shader, float uiScale,
                      const ZOrdering& ordering, const KRVStyleTable& styleTable);
  // Texture images in unit order; false when the shader's data cannot make them.
  bool CreateTextureImages(const KRVTileCoords& tile, const KRVShader& shader, float uiScale,
                           std::vector<base::reffed_ptr<renderer::ImageData>>* images);
  base::reffed_ptr<renderer::ShaderState> CreateShaderState(const KRVTileCoords& tile,
                                                            const KRVShader& shader,
                                                            const KRVStyleTable& styleTable,
                                                            bool* needsBlend);

  int32_t shader_type_;
};

template <typename Iterator>
void GLWaterGroup::CreateGroups(Iterator first, Iterator last, const KRVTileCoords& tile,
                                float uiScale, const KRVStyleTable& styleTable,
                                const std::shared_ptr<KRVGLTileResources>& resources,
                                renderer::PassID pass,
                                std::vector<base::reffed_ptr<GLFeatureGroup>>* out) {
  const auto map = util::ZGradeBinGenerator<KRVShader>()(first, last, styleTable, tile);
  for (const auto& [key, range] : map.bins) {
    std::set<int32_t> types;
    for (auto it = range.first; it != range.second; ++it) types.insert((*it)->shaderType());
    for (int32_t type : types) {
      std::vector<ShaderRef> shaders;
      for (auto it = range.first; it != range.second; ++it) {
        if ((*it)->shaderType() == type) shaders.push_back(*it);
      }
      out->push_back(base::MakeReffed<GLWaterGroup>(
          tile, type, shaders, uiScale, ZOrdering{tile.zoom(), key.plane, key.grade, 0, 0},
          styleTable, resources, pass));
    }
  }
}

}  // namespace krvcore::vector
