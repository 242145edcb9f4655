// The tile cover of one frame: a 1920 x 1080 view at zoom 16, tilted 45 and 60 degrees, through
// the tile coordinate generator (which tiles the frame asks for), against a plain row scan of
// the same footprint written here: per tile row, the columns between the footprint's edges.
//
// Peers, each timed in the same interleaved runs:
// - "row scan + tile array": the scan making what the generator's callers receive, a new
//   KRVTileCoords::Array of shared tiles (one std::make_shared each, as a plain user of the
//   class writes it), kept until the next frame's is made like the generator's cached answer.
// - "row scan alone": the scan listing (column, row) pairs into a reused vector. It is the floor
//   of any cover, but it makes far less than the generator hands out.
// - "row scan + tiles by the maker": the scan making its tiles with KRVTileCoordsMaker, as the
//   generator does; the generator's time beyond it is the cover's own cost.
// The target (median ratio at most 3, first line of each tilt) is read against the first: the
// generator's answer is that array of shared tiles, so only a peer that makes the same output
// measures what the cover costs. The bare scan stays beside it to show what the tile objects
// cost by themselves. Per-tile costs are the per-frame medians over the tiles per frame.
// Everything runs twice: first in a process that has had no other thread (as the issue measured
// it), then after a second thread has run, as in the map, where every shared pointer counts
// atomically and the general allocator locks.
//
// `tile_cover_bench project` runs the generator alone (for a profiler).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <thread>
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

int main(int argc, char** argv) {
  constexpr int kZoom = 16;
  constexpr int kCameras = 64;
  constexpr int kRuns = 31;
  constexpr int kWarmUp = 3;
  const bool projectOnly = argc > 1 && std::strcmp(argv[1], "project") == 0;
  auto generator = KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  for (const bool threaded : {false, true}) {
    if (threaded) {
      // The map always runs tile queues beside its main thread, and once a process has had a
      // second thread its shared pointers count atomically and the general allocator locks: the
      // same frames again under those costs, for the project and the peers alike.
      std::thread([] {}).join();
      std::printf("-- again, after a second thread has run --\n");
    }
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
      if (projectOnly) {
        size_t tiles = 0;
        for (int run = 0; run < 100 * kRuns; ++run) {
          for (const BenchCamera& c : cameras)
            tiles += generator->tileCoordsArrayForCamera(c, false)->size();
        }
        std::printf("%zu tiles\n", tiles);
        continue;
      }
      std::vector<double> project, scanOnly, scanMaking, scanMaker;
      size_t tiles = 0, scanned = 0, made = 0, madeByMaker = 0;
      std::vector<Tile> scan;
      // Each frame's array lives until the next frame's is made, as the generator's cached answer.
      KRVTileCoords::Array previous;
      for (int run = 0; run < kRuns + kWarmUp; ++run) {
        const bool counted = run >= kWarmUp;
        const double a = krvbench::Microseconds([&] {
          for (const BenchCamera& c : cameras) {
            auto cover = generator->tileCoordsArrayForCamera(c, false);
            if (counted) tiles += cover ? cover->size() : 0;
          }
        });
        const double b = krvbench::Microseconds([&] {
          for (const Footprint& f : footprints) {
            RowScan(f, kZoom, &scan);
            if (counted) scanned += scan.size();
          }
        });
        const double m = krvbench::Microseconds([&] {
          for (const Footprint& f : footprints) {
            RowScan(f, kZoom, &scan);
            KRVTileCoords::Array array;
            array.reserve(scan.size());
            for (const Tile& t : scan) {
              array.push_back(std::make_shared<const KRVTileCoords>(kZoom, t.x, t.y));
            }
            if (counted) made += array.size();
            previous = std::move(array);
          }
        });
        const double p = krvbench::Microseconds([&] {
          for (const Footprint& f : footprints) {
            RowScan(f, kZoom, &scan);
            const KRVTileCoordsMaker maker(kZoom, nullptr);
            KRVTileCoords::Array array;
            array.reserve(scan.size());
            for (const Tile& t : scan) array.push_back(maker.make(t.x, t.y));
            if (counted) madeByMaker += array.size();
            previous = std::move(array);
          }
        });
        previous.clear();
        if (!counted) continue;
        project.push_back(a / kCameras);
        scanOnly.push_back(b / kCameras);
        scanMaking.push_back(m / kCameras);
        scanMaker.push_back(p / kCameras);
      }
      const double frames = static_cast<double>(kCameras) * kRuns;
      const double perFrame = static_cast<double>(tiles) / frames;
      char name[96];
      std::snprintf(name, sizeof name, "tile cover, zoom 16, 1920 x 1080, tilt %.0f (per frame)",
                    tiltDegrees);
      const krvbench::Figures projectFigures = krvbench::Summarise(project);
      const krvbench::Figures making = krvbench::Summarise(scanMaking);
      const krvbench::Figures bare = krvbench::Summarise(scanOnly);
      const krvbench::Figures maker = krvbench::Summarise(scanMaker);
      std::printf("%s\n", name);
      krvbench::PrintRow("  vs row scan + tile array (target)", projectFigures, making);
      krvbench::PrintRow("  vs row scan alone (pairs only)", projectFigures, bare);
      krvbench::PrintRow("  vs row scan + tiles by the maker", projectFigures, maker);
      std::printf("%-44s %.1f tiles per frame (row scans %.1f / %.1f / %.1f)\n", "", perFrame,
                  static_cast<double>(scanned) / frames, static_cast<double>(made) / frames,
                  static_cast<double>(madeByMaker) / frames);
      auto perTile = [&](double microseconds) { return 1000 * microseconds / perFrame; };
      std::printf(
          "%-44s ns per tile (medians): project %.1f, row scan + tile array %.1f, row scan "
          "alone %.1f, row scan + tiles by the maker %.1f; the cover's own cost beyond "
          "making its tiles %.1f\n",
          "", perTile(projectFigures.median), perTile(making.median), perTile(bare.median),
          perTile(maker.median), perTile(projectFigures.median - maker.median));
    }
  }
  return 0;
}
