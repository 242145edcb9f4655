// Triangulation of simple rings of 10 to 10,000 vertices from a seeded generator, alone and as
// outlines with four holes, through the tessellator the tile reader uses, against earcut (node)
// on the same polygons. Also
// prints the GLU path alone, which every ring took before simple rings were clipped into ears.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/node_peer.h"
#include "model/glu_tessellator.h"
#include "model/seeded_polygon_test_support.h"

namespace {

using krvcore::model::GLUTessellator;
using krvcore::model::Point2D;

using Shape = krvcore::model::testing::SeededPolygon;
using Case = krvcore::model::testing::SeededPolygonCase;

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
  const std::vector<Case> cases = krvcore::model::testing::SeededPolygonCases();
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
