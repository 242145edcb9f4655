// The cost of the panorama engine's per-tile work: building one tile mesh over a 512 x 256-cell
// depth map, against the same mesh built without depth lookups, and culling covered tiles after
// each tile of a six-level pyramid arrives. Prints medians and the ratios to the baseline.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "panoramas/engine/panorama.h"
#include "panoramas/engine/panorama_depth.h"
#include "panoramas/engine/spherical_vertex_data.h"
#include "panoramas/kerbline_depth_map.h"
#include "panoramas/kerbline_map_test_support.h"

namespace {

using krvcore::kerbline::BuildSphereMesh;
using krvcore::kerbline::Panorama;
using krvcore::kerbline::PanoramaDepth;

// Median wall time of one call, in microseconds, over `runs` calls.
double MedianMicroseconds(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  times.reserve(runs);
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[runs / 2];
}

// A street-like depth map: 512 x 256 cells over 200 planes (walls around, ground below).
std::shared_ptr<KRVKerblineDepthMap> StreetDepthMap() {
  kerbline_test::MapBlob blob;
  blob.numberOfItems = 200;
  blob.width = 512;
  blob.height = 256;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 512; ++x) {
      blob.cells.push_back(static_cast<uint8_t>(y >= 128 ? 199 : 1 + (x * 198) / 512));
    }
  }
  for (int i = 0; i < 4; ++i) blob.AddFloat(0);
  for (int i = 1; i < 199; ++i) {
    const float facing = static_cast<float>((i - 0.5) / 198 * 2 * M_PI);
    for (float v : {-std::sin(facing), -std::cos(facing), 0.0f, 8.0f + (i % 7)}) blob.AddFloat(v);
  }
  for (float v : {0.0f, 0.0f, -1.0f, 2.5f}) blob.AddFloat(v);  // the ground
  return std::make_shared<KRVKerblineDepthMap>(kerbline_test::Blob(blob));
}

}  // namespace

int main() {
  constexpr int kRuns = 201;
  auto map = StreetDepthMap();
  PanoramaDepth depth(map);
  if (!map->ensureUnpackedAndValid()) {
    std::fprintf(stderr, "the depth map did not decode\n");
    return 1;
  }
  // A level-5 tile near the horizon of a 13312 x 6656 panorama.
  const float yawSpan = 6.2831855f / 26;
  const float polarSpan = 3.1415927f / 13;
  const float yawStart = 7 * yawSpan;
  const float polarStart = 6 * polarSpan;
  const double flat = MedianMicroseconds(kRuns, [&] {
    BuildSphereMesh(25, 25, yawStart, polarStart, yawSpan, polarSpan, 1, 1, nullptr);
  });
  const double withDepth = MedianMicroseconds(kRuns, [&] {
    BuildSphereMesh(25, 25, yawStart, polarStart, yawSpan, polarSpan, 1, 1, &depth);
  });

  // Every tile of a six-level pyramid in arrival order (coarse first), culling after each.
  std::vector<double> cullTimes;
  for (int run = 0; run < 5; ++run) {
    auto panorama = Panorama::Create(13312, 6656, 512, 512, 6, nullptr);
    for (int level = 0; level < panorama->levelCount(); ++level) {
      auto* data = panorama->LevelDataAt(level);
      for (int x = 0; x < data->columns(); ++x) {
        for (int y = 0; y < data->rows(); ++y) {
          data->SetEntityAt(x, y, krvcore::base::MakeReffed<krvcore::renderer::Entity>(), nullptr);
          const auto start = std::chrono::steady_clock::now();
          panorama->CullOccluded(nullptr);
          const auto end = std::chrono::steady_clock::now();
          cullTimes.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
      }
    }
  }
  std::nth_element(cullTimes.begin(), cullTimes.begin() + cullTimes.size() / 2, cullTimes.end());
  const double cull = cullTimes[cullTimes.size() / 2];

  std::printf("tile mesh without depth lookups (baseline): median %.1f us\n", flat);
  std::printf("tile mesh over a 512 x 256 depth map:       median %.1f us (x%.2f)\n", withDepth,
              withDepth / flat);
  std::printf("CullOccluded after a tile, six levels:      median %.1f us (x%.2f)\n", cull,
              cull / flat);
  return 0;
}
