#pragma once

#include <cstdint>
#include <vector>

#include "model/orientation.h"
#include "model/point_2d.h"

namespace krvcore::model {

// Proves a closed ring simple: no zero-length edge, no edge that folds back over the one before
// it, and no two edges that meet anywhere except consecutive edges at their shared vertex (a
// vertex touching another edge, or repeated later on the ring, is a meeting). Rings that do
// not turn one way round their centre are swept, in n log n plus the cost of keeping the edges
// a sweep line crosses in order. A ring with a coordinate outside +-2^30 (exclusive) is
// not proven: within it every cross product of the checks fits 64 bits. Its buffers are kept
// between calls.
class SimpleRingCheck {
 public:
  bool IsSimple(const Point2D* ring, int count);
  // The same for several rings at once, ring k ending before ringEnds[k] (ring 0 starting at
  // 0): each simple, and no two of them meeting anywhere. Holes that turn one way round their
  // centre, with boxes apart, are tested only against the outer edges entering their boxes.
  bool AreSimpleAndApart(const Point2D* points, const int* ringEnds, int ringCount);

 private:
  enum class Apart { kYes, kNo, kUnknown };
  bool Check(const Point2D* points, size_t n, bool oneRing);
  bool EdgesSound(const Point2D* points, size_t n) const;
  Apart ApartByBoxes(const Point2D* points, const int* ringEnds, int ringCount);
  // Every pair of edges for few, else a sweep: exact for edges that are sound.
  bool Sweep(const Point2D* points, size_t n);

  // Each vertex's neighbours on its ring; edge i runs from vertex i to next_[i].
  std::vector<size_t> next_;
  std::vector<size_t> previous_;
  // Edge i runs from vertex i to the next one.
  struct Keyed {
    uint64_t key;
    int index;
  };
  std::vector<Keyed> order_;  // vertices in sweep order
  std::vector<Keyed> scratch_;
  std::vector<Point2D> low_;  // each edge's end points in sweep order
  std::vector<Point2D> high_;
  std::vector<int> status_;  // the edges the sweep crosses, bottom to top
};

}  // namespace krvcore::model
