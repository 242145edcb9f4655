// Triangulation of simple rings of 10 to 10,000 vertices from a seeded generator, alone and as
// outlines with four holes, through the tessellator the tile reader uses, against earcut (node)
// on the same polygons. Also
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

// Four round holes, each of `n` vertices, well inside an outline of radius 0.7 or more.
void AddHoles(int n, std::vector<Point2D>* points, std::vector<int>* ends) {
  for (int h = 0; h < 4; ++h) {
    const double cx = (h % 2 ? 1 : -1) * 0.35 * 4e6;
    const double cy = (h / 2 ? 1 : -1) * 0.35 * 4e6;
    for (int i = 0; i < n; ++i) {
      const double a = -2 * std::numbers::pi * i / n;
      points->push_back({static_cast<int32_t>(std::lround(cx + 0.15 * 4e6 * std::cos(a))),
                         static_cast<int32_t>(std::lround(cy + 0.15 * 4e6 * std::sin(a)))});
    }
    ends->push_back(static_cast<int>(points->size()));
  }
}

// A polygon: its points, ring after ring, and where each ring ends (the first is the outer).
struct Shape {
  std::vector<Point2D> points;
  std::vector<int> ends;
};

struct Case {
  const char* shape;
  int size;
  std::vector<Shape> polygons;
  long vertices = 0;
};

// One pass over all polygons of a case, the way the tile reader tessellates; answers the
// triangles made, so nothing is optimised away.
size_t Triangulate(GLUTessellator& t, const Case& c) {
  size_t triangles = 0;
  for (const Shape& s : c.polygons) {
    t.Reset();
    t.SetUp(s.points.data(), static_cast<int>(s.points.size()));
    t.SetAddedVertexLimit(static_cast<int64_t>(s.points.size()) + 256);
    if (s.ends.size() == 1) {
      t.AddLoop(0, s.ends[0]);
    } else {
      t.AddPolygon(0, s.ends.data(), static_cast<int>(s.ends.size()));
    }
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
  for (int kind = 0; kind < 3; ++kind) {
    const char* names[] = {"outline", "spiky star", "outline, 4 holes"};
    for (int size : {10, 100, 1000, 10000}) {
      // With holes, a fifth of the vertices go to the holes (three at least each).
      const int holeSize = std::max(3, size / 20);
      const int outerSize = kind == 2 ? std::max(4, size - 4 * holeSize) : size;
      Case c{names[kind], size, {}};
      const int count = 20000 / size;
      for (int k = 0; k < count; ++k) {
        Shape s;
        s.points = kind == 1 ? StarRing(random, outerSize) : OutlineRing(random, outerSize);
        s.ends.push_back(static_cast<int>(s.points.size()));
        if (kind == 2) AddHoles(holeSize, &s.points, &s.ends);
        c.vertices += static_cast<long>(s.points.size());
        c.polygons.push_back(std::move(s));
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
      for (size_t r = 0; r < cases[i].polygons.size(); ++r) {
        const Shape& shape = cases[i].polygons[r];
        // earcut takes the vertex where each hole starts.
        out << (r ? "," : "") << "{\"holes\":[";
        for (size_t h = 0; h + 1 < shape.ends.size(); ++h) out << (h ? "," : "") << shape.ends[h];
        out << "],\"coords\":[";
        for (size_t v = 0; v < shape.points.size(); ++v) {
          out << (v ? "," : "") << shape.points[v].x << "," << shape.points[v].y;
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
    std::snprintf(name, sizeof name, "triangulation, %s %d x %zu", c.shape, c.size,
                  c.polygons.size());
    krvbench::PrintRow(name, krvbench::Summarise(ours), krvbench::Summarise(peer),
                       static_cast<double>(c.vertices), "M vertices/s");
    std::snprintf(name, sizeof name, "  (GLU path alone, %s %d)", c.shape, c.size);
    krvbench::PrintRow(name, krvbench::Summarise(general), krvbench::Summarise(peer),
                       static_cast<double>(c.vertices), "M vertices/s");
  }
  return sink == 0 ? 1 : 0;
}
