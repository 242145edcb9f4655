// Vertex decoding of a tile's blobs: 1,930 delta-varint blobs (roads, outlines and single
// points, from a seeded generator), and the 1,930 blobs of the tile of small features
// (small_feature_tile.h), turned into world points by the tile reader's decoder,
// against a plain delta-varint loop written here that does the same arithmetic without the
// decoder's checks.

#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/small_feature_tile.h"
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

// Times the decoder against the plain loop over the blobs, each run over all of them, and prints
// the row; false when nothing was decoded.
bool MeasureBlobs(const char* title, const std::vector<std::vector<uint8_t>>& blobs) {
  using namespace vector_tile_test;
  constexpr int kZoom = 16;
  auto coords = Coords(kZoom, 34000, 22000);
  const KRVWireContext context = Context(coords, 3, 1);  // deltas, 4096 units per tile edge
  size_t bytes = 0;
  for (const auto& blob : blobs) bytes += blob.size();
  const int shift = 0 + coords->scaleShift();
  const int64_t edge = 4096;
  constexpr int kRuns = 31;
  std::vector<double> project, peer;
  size_t sink = 0, vertices = 0;
  for (int run = 0; run < kRuns + 3; ++run) {
    vertices = 0;
    const double a = krvbench::Microseconds([&] {
      for (const auto& blob : blobs) {
        const size_t n =
            krvcore::model::MakePoint2DVectorFromVertexData(blob.data(), blob.size(), context)
                .size();
        sink += n;
        vertices += n;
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
  std::snprintf(name, sizeof name, "%s, %zu blobs, %zu vertices", title, blobs.size(), vertices);
  krvbench::PrintRow(name, krvbench::Summarise(project), krvbench::Summarise(peer),
                     static_cast<double>(bytes), "MB/s");
  std::printf("%-44s %zu bytes of vertex data\n", "", bytes);
  return sink != 0;
}

// 1,930 blobs of roads, outlines and single points: many long ones.
std::vector<std::vector<uint8_t>> SeededBlobs() {
  std::mt19937 random(47);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> step(-60, 60);
  std::vector<std::vector<uint8_t>> blobs;
  for (int f = 0; f < 1930; ++f) {
    const int k = kind(random);
    const int n = k < 3 ? 1 : k < 7 ? 8 + (f * 37) % 120 : 30 + (f * 53) % 600;
    std::vector<uint8_t> blob;
    int32_t x = 2048, y = 2048, px = 0, py = 0;
    for (int i = 0; i < n; ++i) {
      x = std::clamp(x + step(random), 0, 4095);
      y = std::clamp(y + step(random), 0, 4095);
      vector_tile_test::AppendZigZag(x - px, &blob);
      vector_tile_test::AppendZigZag(y - py, &blob);
      px = x;
      py = y;
    }
    blobs.push_back(std::move(blob));
  }
  return blobs;
}

}  // namespace

int main() {
  std::vector<std::vector<uint8_t>> small;
  for (const auto& feature : krvbench::SmallFeatures()) {
    small.emplace_back(feature.blob.begin(), feature.blob.end());
  }
  const bool seeded = MeasureBlobs("vertex decoding (seeded)", SeededBlobs());
  const bool smallOnes = MeasureBlobs("vertex decoding (small features)", small);
  return seeded && smallOnes ? 0 : 1;
}
