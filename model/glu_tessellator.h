#pragma once

#include <GL/glu.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "model/ear_clipper.h"
#include "model/point_2d.h"

namespace krvcore::model {

// Turns closed loops of world points into triangle indices, each loop tessellated on its own
// under the odd winding rule. A loop proven simple is clipped into ears (the same region, n - 2
// triangles, no vertex added); every other loop goes to the GLU tessellator. Indices below the
// vertex count refer to the array given to SetUp; index count + k refers to synthetic vertex k,
// made where edges cross. Indices and synthetic vertices accumulate over every loop added until
// Reset, which keeps the buffers and the GLU object for the next polygon.
class GLUTessellator {
 public:
  struct Vector3d {
    double x = 0;
    double y = 0;
    double z = 0;
  };

  GLUTessellator();
  virtual ~GLUTessellator();
  GLUTessellator(const GLUTessellator&) = delete;
  GLUTessellator& operator=(const GLUTessellator&) = delete;

  // The array loops index into; it must outlive the tessellator's use.
  virtual void SetUp(const Point2D* vertices, int count);
  // Forgets the loops added, the vertex array and the added-vertex bound.
  void Reset();
  // On by default; off, every loop goes to the GLU tessellator (for comparing the two paths).
  void SetEarClipping(bool enabled) { ear_clipping_ = enabled; }
  // Bounds the vertices the tessellator may add over all loops from here on. Self-intersections
  // make its work grow with the square of a loop's edges, so a loop whose edges meet more often
  // than the bound leaves is not handed to it at all, and the bound is marked exceeded.
  void SetAddedVertexLimit(int64_t limit);
  bool exceededAddedVertexLimit() const { return exceeded_; }
  // Tessellates the loop of vertices [start, end); loops of fewer than three vertices or outside
  // the array are ignored, and so is every loop once the added-vertex bound was exceeded.
  virtual void AddLoop(int start, int end);
  // Tessellates several loops as one polygon under the odd winding rule: loop k runs from
  // loopEnds[k - 1] (start for the first) to loopEnds[k]. An outer loop with holes proven to
  // lie apart inside it is clipped into ears; anything else goes to GLU whole. The added-vertex
  // bound applies to each loop's own crossings.
  void AddPolygon(int start, const int* loopEnds, int loopCount);
  virtual int GetSyntheticVerticesCount() const;
  virtual void GetSyntheticVertices(Point2D* out) const;
  virtual int GetIndicesCount() const;
  virtual void GetIndices(int* out) const;

  struct Helper;

 private:
  GLUtesselator* tessellator_ = nullptr;
  const Point2D* vertices_ = nullptr;
  int vertex_count_ = 0;
  int loop_start_ = 0;
  int loop_end_ = 0;
  int64_t added_vertex_limit_ = -1;  // none
  bool exceeded_ = false;
  bool ear_clipping_ = true;
  std::vector<Vector3d> records_;
  std::vector<Point2D> synthetic_vertices_;
  std::vector<int> indices_;
  // Vertices made at crossings, at addresses the tessellator keeps; a deque never moves them.
  struct SyntheticRecord {
    Vector3d coords;
    int index = 0;
  };
  std::deque<SyntheticRecord> synthetic_records_;
  EarClipper ear_clipper_;
  std::vector<int> relativeEnds_;
};

}  // namespace krvcore::model
