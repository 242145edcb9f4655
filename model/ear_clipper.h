#pragma once

#include <cstdint>
#include <vector>

#include "model/point_2d.h"
#include "model/simple_ring_check.h"

namespace krvcore::model {

// Triangulates rings proven simple by clipping ears, the vertices of large rings hashed along
// a z-order curve so that each ear is tested only against the reflex vertices near it. The
// triangles cover exactly the ring's inside, n - 2 of them for n distinct vertices, wound
// counter-clockwise; collinear vertices stay vertices of the mesh, and consecutive repeats of a
// vertex (the closing repeat included) count as one, as the general tessellator merges them.
// The buffers are kept between calls, so one clipper serves any number of rings.
class EarClipper {
 public:
  // Appends the triangles of the ring [ring, ring + count), each index being `first` plus the
  // vertex's position in the ring. Answers false, with nothing appended, when the ring is not
  // proven simple (or has fewer than three distinct vertices); it then needs the general
  // tessellator.
  bool Triangulate(const Point2D* ring, int count, int first, std::vector<int>* indices);
  // The same for a polygon with holes: ring k of the points ends before ringEnds[k] (ring 0,
  // the outer one, starting at 0). The rings must not meet, every hole must lie inside the
  // outer ring and outside the others; the triangles then cover the outer ring less the holes,
  // n + 2h - 2 of them for n distinct vertices and h holes.
  bool TriangulatePolygon(const Point2D* points, const int* ringEnds, int ringCount, int first,
                          std::vector<int>* indices);

 private:
  struct Node {
    Point2D p;
    int index;  // position in the ring as given
    int prev;
    int next;
    int prevZ;
    int nextZ;
    uint32_t z;
  };

  int HashNodes();
  uint32_t ZOrder(int32_t x, int32_t y) const;
  // Whether the strictly convex corner b = ear, between a and c, can be clipped off.
  bool IsEar(int ear, Point2D a, Point2D b, Point2D c) const;
  bool IsEarHashed(int ear, Point2D a, Point2D b, Point2D c) const;
  bool Blocks(int p, Point2D q, Point2D a, Point2D b, Point2D c) const;
  void Remove(int node);
  bool InsideRing(Point2D p, size_t start, size_t end) const;
  bool BridgeHole(int m);
  bool CutIsClear(int m, int c) const;
  void Split(int c, int m);

  SimpleRingCheck check_;
  std::vector<Point2D> distinct_;
  std::vector<int> positions_;
  std::vector<int> ringEnds_;
  std::vector<int> holes_;
  std::vector<char> reversed_;  // per ring: linked against its own direction
  std::vector<Node> nodes_;
  std::vector<Node> zOrdered_;
  std::vector<int> rank_;
  // Per node: the last vertex of the run of not strictly convex ones it starts, how many steps
  // on that lies, and per last vertex the run's start (-1: none).
  std::vector<int> jump_;
  std::vector<int> jumpLength_;
  std::vector<int> jumpFrom_;
  std::vector<uint64_t> byZ_;
  std::vector<uint64_t> scratch_;
  int32_t minX_ = 0;
  int32_t minY_ = 0;
  uint64_t scale_ = 0;  // 16 bits of grid per span, times 2^32
  bool hashed_ = false;
};

}  // namespace krvcore::model
