#include "vector/tile_background_fill.h"

#include <array>
#include <optional>

#include "model/model_constants.h"
#include "tiles/model_style.h"
#include "vector/tile_vertex_util.h"
#include "vector/z_ordering.h"

namespace krvcore {
namespace vector {

namespace {

// The corner a point is, numbered x + 2y over the tile's unit square; none for any other point.
std::optional<int> CornerOf(const model::Point2D& point, const model::Point2D& origin,
                            float tile_width) {
  // The same sums the area's vertex buffer is made with: its corners are then exactly 0 and 1,
  // as the mask quad's are.
  const float x = TileUnitsFromWorld(point.x, origin.x, tile_width);
  const float y = TileUnitsFromWorld(point.y, origin.y, tile_width);
  if ((x != 0 && x != 1) || (y != 0 && y != 1)) return std::nullopt;
  return static_cast<int>(x) + 2 * static_cast<int>(y);
}

// Two triangles of three distinct corners each cover the square exactly when the corners they
// leave out are opposite ones.
bool CoversTileSquare(const KRVArea& area, const KRVTileCoords& coords) {
  const auto& list = area.indexedTriangleList();
  const auto& indices = list.indices();
  const auto& points = list.vertices();
  if (indices.size() != 6) return false;
  const model::Point2D origin = coords.southwestCorner();
  const auto tile_width = static_cast<float>(KRVx_kModel_WorldWidth >> coords.zoom());
  std::array<int, 2> left_out{};
  for (size_t triangle = 0; triangle < 2; ++triangle) {
    int seen = 0;
    for (size_t corner = 0; corner < 3; ++corner) {
      const int index = indices[triangle * 3 + corner];
      if (index < 0 || static_cast<size_t>(index) >= points.size()) return false;
      const auto which = CornerOf(points[static_cast<size_t>(index)], origin, tile_width);
      if (!which || (seen & (1 << *which)) != 0) return false;
      seen |= 1 << *which;
    }
    for (int corner = 0; corner < 4; ++corner) {
      if ((seen & (1 << corner)) == 0) left_out[triangle] = corner;
    }
  }
  return left_out[0] + left_out[1] == 3 && left_out[0] != left_out[1];
}

}  // namespace

std::shared_ptr<const KRVArea> TileBackgroundFill(const detail::LayeredFeatureGroup& features,
                                                  const KRVStyleTable& style_table,
                                                  const KRVTileCoords& coords) {
  const util::FeatureZOrdering ordering(style_table, coords);
  std::optional<PlaneGradeZOrdering> lowest;
  KRVFeaturePtr first;
  bool shared = false;
  for (const auto type : {KRVFeatureTypeArea, KRVFeatureTypeShader, KRVFeatureTypeLine,
                          KRVFeatureTypeRaster}) {
    const auto range = features.RangeForType(type);
    for (auto it = range.first; it != range.second; ++it) {
      if (!*it) continue;
      const ZOrdering key = ordering.KeyFor(**it);
      const PlaneGradeZOrdering bin{key.plane, key.grade};
      if (!lowest || bin < *lowest) {
        lowest = bin;
        first = *it;
        shared = false;
      } else if (bin == *lowest) {
        shared = true;
      }
    }
  }
  if (!first || shared || first->type() != KRVFeatureTypeArea) return nullptr;
  auto area = std::static_pointer_cast<const KRVArea>(first);
  const auto style = style_table.styleForStylingID(area->stylingID(), coords.zoom());
  if (!style || !style->hasFillColors() || AlphaOfARGB(style->fillColors().front()) != 255) {
    return nullptr;
  }
  return CoversTileSquare(*area, coords) ? area : nullptr;
}

}  // namespace vector
}  // namespace krvcore
