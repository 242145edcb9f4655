// Triangulation of simple rings of 10 to 10,000 vertices from a seeded generator, the way the
// tile reader tessellates a polygon's rings, against earcut (node) on the same rings. Also
// prints the GLU path alone, which every ring took before simple rings were clipped into ears.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/node_peer.h"
#include "model/glu_tessellator.h"

namespace {

using krvcore::model::GLUTessellator;
using krvcore::model::Point2D;

// An outline like a park's or a lake's: the radius wanders a little from vertex to vertex.
std::vector<Point2D> OutlineRing(std::mt19937& random, int n) {
  std::uniform_real_distribution<double> step(-0.02, 0.02);
  std::vector<Point2D> ring;
  double r = 1;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    r = std::clamp(r + step(random), 0.7, 1.3);
    ring.push_back({static_cast<int32_t>(std::lround(4e6 * r * std::cos(a))),
                    static_cast<int32_t>(std::lround(4e6 * r * std::sin(a)))});
  }
  return ring;
}

// A star whose every vertex jumps in or out: the hardest simple rings for both sides.
std::vector<Point2D> StarRing(std::mt19937& random, int n) {
  std::uniform_real_distribution<double> scale(0.6, 1);
  std::vector<Point2D> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * (i + 0.5 * scale(random)) / n;
    const double r = 4e6 * scale(random);
    ring.push_back({static_cast<int32_t>(std::lround(r * std::cos(a))),
                    static_cast<int32_t>(std::lround(r * std::sin(a)))});
  }
  return ring;
}

struct Case {
  const char* shape;
  int size;
  std::vector<std::vector<Point2D>> rings;
  long vertices = 0;
};

// One pass over all rings of a case; answers the triangles made, so nothing is optimised away.
size_t Triangulate(GLUTessellator& t, const Case& c) {
  size_t triangles = 0;
  for (const auto& ring : c.rings) {
    t.Reset();
    t.SetUp(ring.data(), static_cast<int>(ring.size()));
    t.SetAddedVertexLimit(static_cast<int64_t>(ring.size()) + 256);
    t.AddLoop(0, static_cast<int>(ring.size()));
    std::vector<int> indices(static_cast<size_t>(t.GetIndicesCount()));
    t.GetIndices(indices.data());
    triangles += indices.size() / 3;
  }
  return triangles;
}

}  // namespace

int main() {
  std::mt19937 random(47);
  std::vector<Case> cases;
  for (bool star : {false, true}) {
    for (int size : {10, 100, 1000, 10000}) {
      Case c{star ? "spiky star" : "outline", size, {}};
      const int count = 20000 / size;
      for (int k = 0; k < count; ++k) {
        c.rings.push_back(star ? StarRing(random, size) : OutlineRing(random, size));
        c.vertices += size;
      }
      cases.push_back(std::move(c));
    }
  }
  char path[] = "/tmp/krv-triangulation-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  close(fd);
  {
    std::ofstream out(path);
    out << "[";
    for (size_t i = 0; i < cases.size(); ++i) {
      out << (i ? "," : "") << "[";
      for (size_t r = 0; r < cases[i].rings.size(); ++r) {
        out << (r ? "," : "") << "{\"holes\":[],\"coords\":[";
        const auto& ring = cases[i].rings[r];
        for (size_t v = 0; v < ring.size(); ++v) {
          out << (v ? "," : "") << ring[v].x << "," << ring[v].y;
        }
        out << "]}";
      }
      out << "]";
    }
    out << "]";
  }
  krvbench::NodePeer earcut(KRV_BENCH_SOURCE_DIR "/peers/earcut_peer.mjs",
                            {KRV_BENCH_NODE_MODULES "/earcut/src/earcut.js", path});
  std::remove(path);
  if (!earcut.ok()) {
    std::fprintf(stderr, "earcut did not start: run npm ci in tools/wirecheck\n");
    return 1;
  }
  constexpr int kWarm = 5;
  constexpr int kRuns = 21;
  GLUTessellator project;
  GLUTessellator glu;
  glu.SetEarClipping(false);
  size_t sink = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::vector<double> ours, general, peer;
    for (int run = 0; run < kWarm + kRuns; ++run) {
      const double a = krvbench::Microseconds([&] { sink += Triangulate(project, c); });
      const double b = krvbench::Microseconds([&] { sink += Triangulate(glu, c); });
      const double e = earcut.Run(std::to_string(i));
      if (e < 0) return 1;
      if (run < kWarm) continue;
      ours.push_back(a);
      general.push_back(b);
      peer.push_back(e);
    }
    char name[96];
    std::snprintf(name, sizeof name, "triangulation, %s %d x %zu", c.shape, c.size, c.rings.size());
    krvbench::PrintRow(name, krvbench::Summarise(ours), krvbench::Summarise(peer),
                       static_cast<double>(c.vertices), "M vertices/s");
    std::snprintf(name, sizeof name, "  (GLU path alone, %s %d)", c.shape, c.size);
    krvbench::PrintRow(name, krvbench::Summarise(general), krvbench::Summarise(peer),
                       static_cast<double>(c.vertices), "M vertices/s");
  }
  return sink == 0 ? 1 : 0;
}
