#pragma once

#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "renderer/entity.h"
#include "renderer/image_data.h"
#include "renderer/render_pass.h"
#include "tiles/raster.h"
#include "tiles/tile_coords.h"
#include "vector/gl_entity_list_group.h"
#include "vector/z_ordering.h"

class KRVGLTileResources;
class KRVStyleTable;

namespace krvcore {
namespace model {
class ColorMatrix;
}
namespace vector {

// The rasters of one (plane, grade) bin of a tile: each decoded image drawn as a textured quad
// over the whole tile. A raster is blended when its image has alpha, and always in an overlay
// tile, which lies over other map content; an opaque raster of a base tile is drawn without
// blending. A raster that does not decode is logged and left out.
class GLRasterGroup : public GLEntityListGroup<renderer::Entity> {
 public:
  using RasterRef = std::shared_ptr<const KRVRaster>;

  template <typename Iterator>
  GLRasterGroup(const KRVTileCoords& coords, Iterator first, Iterator last,
                const ZOrdering& ordering, const KRVStyleTable& style_table,
                std::shared_ptr<KRVGLTileResources> resources, renderer::PassID pass,
                bool overlay_mode)
      : GLEntityListGroup(std::move(resources), pass) {
    for (; first != last; ++first) {
      AddRaster(coords, std::static_pointer_cast<const KRVRaster>(*first), ordering, style_table,
                pass, overlay_mode);
    }
  }

  // One group per (plane, grade) bin of the rasters in [first, last), in ascending bin order.
  template <typename Iterator>
  static void CreateGroups(Iterator first, Iterator last, const KRVTileCoords& coords,
                           const KRVStyleTable& style_table,
                           const std::shared_ptr<KRVGLTileResources>& resources,
                           renderer::PassID pass, bool overlay_mode,
                           std::vector<base::reffed_ptr<GLFeatureGroup>>* out);

  // The encoded image of a raster as a texture image, its colours passed through the matrix;
  // opaque images are packed as RGB 565. Null when the bytes do not decode.
  static base::reffed_ptr<renderer::ImageData> DecodeRasterImage(const platform::Data& data,
                                                                 const model::ColorMatrix& matrix);

 protected:
  ~GLRasterGroup() override = default;

 private:
  void AddRaster(const KRVTileCoords& coords, const RasterRef& raster, const ZOrdering& ordering,
                 const KRVStyleTable& style_table, renderer::PassID pass, bool overlay_mode);
};

template <typename Iterator>
void GLRasterGroup::CreateGroups(Iterator first, Iterator last, const KRVTileCoords& coords,
                                 const KRVStyleTable& style_table,
                                 const std::shared_ptr<KRVGLTileResources>& resources,
                                 renderer::PassID pass, bool overlay_mode,
                                 std::vector<base::reffed_ptr<GLFeatureGroup>>* out) {
  const auto map = util::ZGradeBinGenerator<KRVRaster>()(first, last, style_table, coords);
  for (const auto& [key, range] : map.bins) {
    out->push_back(base::MakeReffed<GLRasterGroup>(
        coords, range.first, range.second, ZOrdering{coords.zoom(), key.plane, key.grade, 0, 0},
        style_table, resources, pass, overlay_mode));
  }
}

}  // namespace vector
}  // namespace krvcore
