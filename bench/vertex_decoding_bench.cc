// Vertex decoding of a tile's blobs: 1,930 delta-varint blobs (roads, outlines and single
// points, from a seeded generator) turned into world points by the tile reader's decoder,
// against a plain delta-varint loop written here that does the same arithmetic without the
// decoder's checks.

#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_figures.h"
#include "tiles/vector_tile_test_support.h"
#include "tiles/vertex_decoder.h"

namespace {

using krvcore::model::Point2D;

// What the checks cost is the difference: the loop trusts its bytes.
void PlainLoop(const uint8_t* p, size_t length, int64_t southwestX, int64_t southwestY,
               int64_t edge, int shift, std::vector<Point2D>* out) {
  const uint8_t* end = p + length;
  out->reserve(length / 2);
  int64_t sums[2] = {0, 0};
  int k = 0;
  while (p < end) {
    uint32_t v = 0;
    for (int s = 0; p < end; s += 7) {
      const uint8_t byte = *p++;
      v |= static_cast<uint32_t>(byte & 0x7F) << s;
      if ((byte & 0x80) == 0) break;
    }
    sums[k] += static_cast<int32_t>((v >> 1) ^ (~(v & 1) + 1));
    if (++k == 2) {
      k = 0;
      out->push_back({static_cast<int32_t>(southwestX + (sums[0] << shift)),
                      static_cast<int32_t>(southwestY + ((edge - sums[1]) << shift))});
    }
  }
}

}  // namespace

int main() {
  using namespace vector_tile_test;
  constexpr int kZoom = 16;
  auto coords = Coords(kZoom, 34000, 22000);
  const KRVWireContext context = Context(coords, 3, 1);  // deltas, 4096 units per tile edge
  std::mt19937 random(47);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> step(-60, 60);
  std::vector<std::vector<uint8_t>> blobs;
  size_t bytes = 0, vertices = 0;
  for (int f = 0; f < 1930; ++f) {
    const int k = kind(random);
    const int n = k < 3 ? 1 : k < 7 ? 8 + (f * 37) % 120 : 30 + (f * 53) % 600;
    std::vector<uint8_t> blob;
    int32_t x = 2048, y = 2048, px = 0, py = 0;
    for (int i = 0; i < n; ++i) {
      x = std::clamp(x + step(random), 0, 4095);
      y = std::clamp(y + step(random), 0, 4095);
      AppendZigZag(x - px, &blob);
      AppendZigZag(y - py, &blob);
      px = x;
      py = y;
    }
    bytes += blob.size();
    vertices += static_cast<size_t>(n);
    blobs.push_back(std::move(blob));
  }
  const int shift = 0 + coords->scaleShift();
  const int64_t edge = 4096;
  constexpr int kRuns = 31;
  std::vector<double> project, peer;
  size_t sink = 0;
  for (int run = 0; run < kRuns + 3; ++run) {
    const double a = krvbench::Microseconds([&] {
      for (const auto& blob : blobs) {
        sink += krvcore::model::MakePoint2DVectorFromVertexData(blob.data(), blob.size(), context)
                    .size();
      }
    });
    const double b = krvbench::Microseconds([&] {
      for (const auto& blob : blobs) {
        std::vector<Point2D> points;
        PlainLoop(blob.data(), blob.size(), coords->southwestX(), coords->southwestY(), edge, shift,
                  &points);
        sink += points.size();
      }
    });
    if (run < 3) continue;
    project.push_back(a);
    peer.push_back(b);
  }
  char name[96];
  std::snprintf(name, sizeof name, "vertex decoding, %zu blobs, %zu vertices", blobs.size(),
                vertices);
  krvbench::PrintRow(name, krvbench::Summarise(project), krvbench::Summarise(peer),
                     static_cast<double>(bytes), "MB/s");
  std::printf("%-44s %zu bytes of vertex data\n", "", bytes);
  return sink == 0 ? 1 : 0;
}
