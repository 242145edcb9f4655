// The generator's cover of one frame: the tiles of the footprint's bounding-box cover that meet
// the footprint, in the cover's order (west to east, each column north to south). Only the kept
// tiles are made; the rows' spans of the footprint spare testing the rest of the box, and a
// quick exact test spares most of the general intersection tests at the spans' ends.

#include <optional>

#include "model/model_constants.h"
#include "model/orientation.h"
#include "model/tile_coords.h"
#include "model/tile_cover.h"
#include "model/wrapped_rectangle_2d.h"
#include "tiles/tile_coordinate_generator.h"

using krvcore::model::FootprintRowSpans;
using krvcore::model::Orientation;
using krvcore::model::Point2D;
using krvcore::model::TileCoords;
using krvcore::model::WrappedFrustum2D;

namespace {

// A strictly convex footprint inside the world, for a quick exact test: a tile with a corner
// strictly inside the footprint, or holding one of its corners strictly inside, surely meets
// it, and the general intersection test answers yes for every such tile (a point on both
// outlines is found by a pair of edges that are not parallel, whose test never misses).
class ConvexFootprint {
 public:
  // Only for footprints the row spans scan: not split, corners within the world's x range and
  // within 2^30 in y, so the 64-bit orientations are exact.
  ConvexFootprint(const WrappedFrustum2D& f, int32_t zoom) : size_(int64_t{1} << (30 - zoom)) {
    for (uint64_t i = 0; i < 4; ++i) loop_[i] = f.VertexAtIndex(i);
    int turns = 0;
    for (int i = 0; i < 4; ++i) {
      const int64_t o = Orientation(loop_[i], loop_[(i + 1) % 4], loop_[(i + 2) % 4]);
      turns += (o > 0) - (o < 0);
    }
    winding_ = turns == 4 ? 1 : turns == -4 ? -1 : 0;
    for (int i = 0; i < 4; ++i) {
      // The orientation of a point against edge i, counted positive inside, as a linear function
      // of the point: its value changes by stepX_ per tile to the east, by stepY_ per tile north.
      const Point2D a = loop_[i], b = loop_[(i + 1) % 4];
      dx_[i] = winding_ * (int64_t{b.x} - a.x);
      dy_[i] = winding_ * (int64_t{b.y} - a.y);
      stepX_[i] = -dy_[i] * size_;
      stepY_[i] = dx_[i] * size_;
    }
  }

  bool SurelyMeetsTile(int32_t x, int32_t y) const {
    if (winding_ == 0) return false;
    const int64_t lowX = x * size_ - KRVx_kModel_HalfWorldWidth;
    const int64_t lowY = KRVx_kModel_HalfWorldWidth - (int64_t{y} + 1) * size_;
    for (const Point2D& c : loop_) {
      if (c.x > lowX && c.x < lowX + size_ && c.y > lowY && c.y < lowY + size_) return true;
    }
    // The tile's corners south-west, south-east, north-west, north-east.
    bool inside[4] = {true, true, true, true};
    for (int i = 0; i < 4; ++i) {
      const int64_t sw = dx_[i] * (lowY - loop_[i].y) - dy_[i] * (lowX - loop_[i].x);
      inside[0] &= sw > 0;
      inside[1] &= sw + stepX_[i] > 0;
      inside[2] &= sw + stepY_[i] > 0;
      inside[3] &= sw + stepX_[i] + stepY_[i] > 0;
    }
    return inside[0] || inside[1] || inside[2] || inside[3];
  }

 private:
  int64_t size_;
  Point2D loop_[4];
  int winding_ = 0;
  int64_t dx_[4], dy_[4], stepX_[4], stepY_[4];
};

}  // namespace

std::optional<KRVTileCoords::Array> KRVGLTileCoordsGenerator::footprintCover(
    const WrappedFrustum2D& frustum, int32_t zoom, size_t* boxTiles) const {
  *boxTiles = 0;
  const std::optional<KRVTileCoords::CoverGrid> grid =
      KRVTileCoords::coverGridOfWrappedRectangle2D(frustum.BoundingBox(), zoom);
  if (!grid) return std::nullopt;
  *boxTiles = static_cast<size_t>(grid->count);
  const KRVTileCoordsMaker maker(zoom, requestParams_);
  const std::optional<FootprintRowSpans> spans = FootprintRowSpans::Make(frustum, zoom);
  const std::optional<ConvexFootprint> convex =
      spans ? std::optional<ConvexFootprint>(ConvexFootprint(frustum, zoom)) : std::nullopt;
  KRVTileCoords::Array cover;
  cover.reserve(static_cast<size_t>(grid->count));
  // Whether the tile (x, y) of the box is kept: the spans' verdict where they give one, else
  // the quick test, else the general intersection test.
  auto keep = [&](int32_t x, int32_t y) {
    if (spans) {
      if (spans->SurelyMeets(x, y)) return true;
      if (!spans->MayMeet(x, y)) return false;
      if (convex->SurelyMeetsTile(x, y)) return true;
    }
    return frustum.IntersectsRegion2D(TileCoords(zoom, x, y).Bound2D());
  };
  grid->forEachColumn([&](int64_t x) {
    for (int64_t y = grid->y0; y <= grid->y1; ++y) {
      if (keep(static_cast<int32_t>(x), static_cast<int32_t>(y))) {
        cover.push_back(maker.make(static_cast<int32_t>(x), static_cast<int32_t>(y)));
      }
    }
  });
  return cover;
}
