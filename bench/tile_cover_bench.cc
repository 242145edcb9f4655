// The tile cover of one frame: a 1920 x 1080 view at zoom 16, tilted 45 and 60 degrees, through
// the tile coordinate generator (which tiles the frame asks for), against a plain row scan of
// the same footprint written here: per tile row, the columns between the footprint's edges.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "bench/bench_figures.h"
#include "model/wrapped_frustum_2d.h"
#include "tiles/tile_coordinate_generator.h"
#include "tiles/tile_coordinate_generator_camera.h"

namespace {

using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::model::WrappedFrustum2D;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kFieldOfView = 35 * std::numbers::pi / 180;  // vertical

// The ground under the screen's four corners for a camera looking at `target` from `tilt`
// radians off the vertical, heading `heading`, with 256-pixel tiles at `zoom`.
struct Footprint {
  Point2D nearLeft, nearRight, farLeft, farRight;
};

Footprint GroundFootprint(Point2D target, double zoom, double tilt, double heading) {
  const double unitsPerPixel = std::ldexp(1.0, 30) / (256 * std::exp2(zoom));
  const double halfV = std::tan(kFieldOfView / 2);
  const double halfH = halfV * kWidth / kHeight;
  const double distance = kHeight / 2 * unitsPerPixel / halfV;
  const double height = distance * std::cos(tilt);
  auto ground = [&](double v, double u) {
    // Screen v in [-1, 1] bottom to top, u in [-1, 1] left to right.
    const double alpha = std::atan(v * halfV);
    const double along = -distance * std::sin(tilt) + height * std::tan(tilt + alpha);
    const double depth = height / std::cos(tilt + alpha) * std::cos(alpha);
    const double across = u * halfH * depth;
    const double x = across * std::cos(heading) + along * std::sin(heading);
    const double y = -across * std::sin(heading) + along * std::cos(heading);
    return Point2D{static_cast<int32_t>(target.x + x), static_cast<int32_t>(target.y + y)};
  };
  return {ground(-1, -1), ground(-1, 1), ground(1, -1), ground(1, 1)};
}

class BenchCamera : public KRVTileCoordsGeneratorCamera {
 public:
  BenchCamera(Point2D target, float zoom, const Footprint& f)
      : target_(target), zoom_(zoom), frustum_(f.nearLeft, f.nearRight, f.farLeft, f.farRight) {}
  // A new token at every call, shared by all cameras, so the generator never answers from its
  // cache.
  int64_t TileCoordsCameraStateToken() const override { return ++token_; }
  Point2D TileCoordsCameraTarget() const override { return target_; }
  float TileCoordsCameraZoom() const override { return zoom_; }
  WrappedFrustum2D GetFrustumProjection() const override { return frustum_; }
  WrappedFrustum2D GetLabelingFrustumProjection() const override { return frustum_; }
  float ComputeRect2DScreenProjectedArea(const Rectangle2D&) const override { return 0; }

 private:
  Point2D target_;
  float zoom_;
  WrappedFrustum2D frustum_;
  static inline int64_t token_ = 0;
};

struct Tile {
  int32_t x, y;
};

// The plain row scan: each row's x span between the footprint's edges over the row's height.
void RowScan(const Footprint& f, int zoom, std::vector<Tile>* out) {
  out->clear();
  const Point2D loop[4] = {f.nearLeft, f.nearRight, f.farRight, f.farLeft};
  const double tile = std::ldexp(1.0, 30 - zoom);
  const double half = std::ldexp(1.0, 29);
  double minY = loop[0].y, maxY = loop[0].y;
  for (const Point2D& p : loop) {
    minY = std::min<double>(minY, p.y);
    maxY = std::max<double>(maxY, p.y);
  }
  const int firstRow = static_cast<int>(std::floor((half - maxY) / tile));
  const int lastRow = static_cast<int>(std::floor((half - minY) / tile));
  for (int row = firstRow; row <= lastRow; ++row) {
    const double top = half - row * tile;
    const double bottom = top - tile;
    double lo = INFINITY, hi = -INFINITY;
    for (int i = 0; i < 4; ++i) {
      const Point2D a = loop[i], b = loop[(i + 1) % 4];
      if (std::max(a.y, b.y) < bottom || std::min(a.y, b.y) > top) continue;
      double t0 = 0, t1 = 1;
      if (a.y != b.y) {
        t0 = std::clamp((bottom - a.y) / (double(b.y) - a.y), 0.0, 1.0);
        t1 = std::clamp((top - a.y) / (double(b.y) - a.y), 0.0, 1.0);
      }
      const double x0 = a.x + (double(b.x) - a.x) * t0;
      const double x1 = a.x + (double(b.x) - a.x) * t1;
      lo = std::min({lo, x0, x1});
      hi = std::max({hi, x0, x1});
    }
    if (lo > hi) continue;
    const int c0 = static_cast<int>(std::floor((lo + half) / tile));
    const int c1 = static_cast<int>(std::floor((hi + half) / tile));
    for (int c = c0; c <= c1; ++c) out->push_back({c, row});
  }
}

}  // namespace

int main() {
  constexpr int kZoom = 16;
  constexpr int kCameras = 64;
  constexpr int kRuns = 31;
  auto generator = KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  std::mt19937 random(47);
  std::uniform_real_distribution<double> unit(0, 1);
  for (double tiltDegrees : {45.0, 60.0}) {
    std::vector<Footprint> footprints;
    std::vector<BenchCamera> cameras;
    for (int k = 0; k < kCameras; ++k) {
      const Point2D target{static_cast<int32_t>((unit(random) - 0.5) * (1 << 29)),
                           static_cast<int32_t>((unit(random) - 0.5) * (1 << 29))};
      const Footprint f = GroundFootprint(target, kZoom, tiltDegrees * std::numbers::pi / 180,
                                          2 * std::numbers::pi * unit(random));
      footprints.push_back(f);
      cameras.emplace_back(target, static_cast<float>(kZoom), f);
    }
    std::vector<double> project, peer, peerMaking;
    size_t tiles = 0, scanned = 0;
    std::vector<Tile> scan;
    for (int run = 0; run < kRuns + 3; ++run) {
      const double a = krvbench::Microseconds([&] {
        for (const BenchCamera& c : cameras) {
          auto cover = generator->tileCoordsArrayForCamera(c, false);
          tiles += cover ? cover->size() : 0;
        }
      });
      const double b = krvbench::Microseconds([&] {
        for (const Footprint& f : footprints) {
          RowScan(f, kZoom, &scan);
          scanned += scan.size();
        }
      });
      // The same scan making each tile as the generator hands it out (one shared tile address
      // each): what the array of tiles costs by itself.
      const double m = krvbench::Microseconds([&] {
        for (const Footprint& f : footprints) {
          RowScan(f, kZoom, &scan);
          KRVTileCoords::Array made;
          made.reserve(scan.size());
          for (const Tile& t : scan) {
            made.push_back(std::make_shared<const KRVTileCoords>(kZoom, t.x, t.y));
          }
          scanned += made.size();
        }
      });
      if (run < 3) continue;
      project.push_back(a / kCameras);
      peer.push_back(b / kCameras);
      peerMaking.push_back(m / kCameras);
    }
    char name[96];
    std::snprintf(name, sizeof name, "tile cover, zoom 16, 1920 x 1080, tilt %.0f (per frame)",
                  tiltDegrees);
    krvbench::PrintRow(name, krvbench::Summarise(project), krvbench::Summarise(peer));
    krvbench::PrintRow("  (peer making the tile array as well)", krvbench::Summarise(project),
                       krvbench::Summarise(peerMaking));
    std::printf("%-44s %.1f tiles per frame (row scan %.1f)\n", "",
                static_cast<double>(tiles) / (kCameras * (kRuns + 3)),
                static_cast<double>(scanned) / (2 * kCameras * (kRuns + 3)));
  }
  return 0;
}
