/*
 * Tessellates loops into triangle indices. Each polygon first goes to the ear clipper; a polygon
 * it refuses has its vertices copied into double records and is handed to GLU contour by contour.
 * When a bound is set, the loops' edge meetings are counted first, before GLU is called. GLU calls
 * back into Helper with this tessellator as polygon data. TessAddVertex turns record addresses
 * back into indices, and TessCombine creates numbered synthetic vertices at crossings.
 */
#include "model/glu_tessellator.h"

#include <algorithm>
#include <cmath>

#include "base/internal_report.h"
#include "model/glu_callback.h"
#include "model/loop_edge_meetings.h"

namespace krvcore::model {

struct GLUTessellator::Helper {
  // The begin, error and edge-flag callbacks do nothing. GLU errors are not recorded anywhere.
  static void GLAPIENTRY TessBegin(GLenum) {}
  static void GLAPIENTRY TessError(GLenum) {}
  static void GLAPIENTRY TessEdgeFlag(GLboolean) {}

  static void GLAPIENTRY TessAddVertex(void* vertexData, void* polygonData) {
    auto* self = static_cast<GLUTessellator*>(polygonData);
    const auto* record = static_cast<const Vector3d*>(vertexData);
    const Vector3d* first = self->records_.data();
    // A pointer inside records_ is an original vertex. records_ holds only [loop_start_,
    // loop_end_), so the index is offset by loop_start_; record 2 of a loop starting at 4 gives
    // index 6.
    if (record >= first && record < first + self->records_.size()) {
      self->indices_.push_back(static_cast<int>(record - first) + self->loop_start_);
      return;
    }
    // Anything else is a record the combine callback made.
    self->indices_.push_back(static_cast<const SyntheticRecord*>(vertexData)->index);
  }

  static void GLAPIENTRY TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out,
                                     void* polygonData) {
    auto* self = static_cast<GLUTessellator*>(polygonData);
    // The count of meetings checked before the loop bounds this already; should the tessellator
    // still ask for more, it gets no new vertex, which makes it give up the polygon.
    if (self->added_vertex_limit_ >= 0 &&
        static_cast<int64_t>(self->synthetic_vertices_.size()) >= self->added_vertex_limit_) {
      self->exceeded_ = true;
      *out = nullptr;
      return;
    }
    // Synthetic vertices are numbered after every original vertex: with 8 vertices the first
    // crossing is 8 and the second is 9, across all loops until Reset.
    const int index = self->vertex_count_ + static_cast<int>(self->synthetic_vertices_.size());
    // Returning the address of a deque element is what keeps it valid while GLU holds it, even as
    // later crossings are appended.
    SyntheticRecord& record = self->synthetic_records_.emplace_back(
        SyntheticRecord{{coords[0], coords[1], coords[2]}, index});
    // Truncated toward zero; crossings of 32-bit edges stay within 32 bits.
    self->synthetic_vertices_.push_back(
        {static_cast<int32_t>(std::trunc(coords[0])), static_cast<int32_t>(std::trunc(coords[1]))});
    *out = &record;
  }
};

namespace {

// Edge pairs examined per loop vertex when counting meetings, beyond a fixed allowance: far more
// than any map outline needs, and still a small multiple of what tessellating the loop costs.
constexpr int64_t kPairsPerVertex = 1024;
// 2^20 = 1,048,576 pairs. For example, a 2000-vertex loop gets 1024 * 2000 + 2^20 = 3,096,576
// pairs.
constexpr int64_t kPairsBase = int64_t{1} << 20;

}  // namespace

GLUTessellator::GLUTessellator() : tessellator_(gluNewTess()) {
  // With no GLU object every later AddPolygon returns at once, so the tessellator yields no
  // triangles.
  if (tessellator_ == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("gluNewTess failed");
    return;
  }
  gluTessCallback(tessellator_, GLU_TESS_BEGIN, GluCallback(&Helper::TessBegin));
  gluTessCallback(tessellator_, GLU_TESS_VERTEX_DATA, GluCallback(&Helper::TessAddVertex));
  gluTessCallback(tessellator_, GLU_TESS_COMBINE_DATA, GluCallback(&Helper::TessCombine));
  gluTessCallback(tessellator_, GLU_TESS_ERROR, GluCallback(&Helper::TessError));
  // Registering an edge-flag callback makes GLU report independent triangles only.
  gluTessCallback(tessellator_, GLU_TESS_EDGE_FLAG, GluCallback(&Helper::TessEdgeFlag));
  // Giving the normal spares GLU from estimating a plane, and it fixes which winding direction
  // counts as positive.
  gluTessNormal(tessellator_, 0, 0, 1);
  gluTessProperty(tessellator_, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
}

GLUTessellator::~GLUTessellator() {
  if (tessellator_ != nullptr) gluDeleteTess(tessellator_);
}

void GLUTessellator::SetUp(const Point2D* vertices, int count) {
  vertices_ = vertices;
  // A null array or a negative count leaves zero vertices, so the range check in AddPolygon
  // refuses every loop.
  vertex_count_ = vertices == nullptr ? 0 : std::max(count, 0);
}

void GLUTessellator::Reset() {
  vertices_ = nullptr;
  vertex_count_ = 0;
  loop_start_ = 0;
  loop_end_ = 0;
  // Only Reset brings back "no bound"; SetAddedVertexLimit never stores a negative value.
  added_vertex_limit_ = -1;
  exceeded_ = false;
  records_.clear();
  synthetic_vertices_.clear();
  indices_.clear();
  synthetic_records_.clear();
}

void GLUTessellator::SetAddedVertexLimit(int64_t limit) {
  // A negative limit is clamped to 0, so any loop with a crossing is refused.
  added_vertex_limit_ = std::max<int64_t>(limit, 0);
}

void GLUTessellator::AddLoop(int start, int end) { AddPolygon(start, &end, 1); }

void GLUTessellator::AddPolygon(int start, const int* loopEnds, int loopCount) {
  // exceeded_ stays set until Reset, so once the bound is passed every later polygon is ignored.
  if (tessellator_ == nullptr || exceeded_ || loopEnds == nullptr || loopCount < 1) return;
  const int end = loopEnds[loopCount - 1];
  if (start < 0 || end > vertex_count_ || start >= vertex_count_) return;
  relativeEnds_.clear();
  for (int k = 0, from = start; k < loopCount; from = loopEnds[k++]) {
    // A loop of fewer than three vertices rejects the whole polygon before anything is added.
    if (loopEnds[k] - from < 3) return;
    relativeEnds_.push_back(loopEnds[k] - start);
  }
  // The ear clipper sees vertices from start on, with loop ends relative to start, and appends
  // indices offset by start. If it declines, the polygon falls through to GLU.
  if (ear_clipping_ && ear_clipper_.TriangulatePolygon(vertices_ + start, relativeEnds_.data(),
                                                       loopCount, start, &indices_)) {
    return;
  }
  records_.clear();
  // records_ is not changed again until GLU finishes, so the addresses passed to gluTessVertex,
  // and TessAddVertex's range test against records_.data(), stay valid.
  records_.reserve(static_cast<size_t>(end - start));
  for (int i = start; i < end; ++i) {
    records_.push_back(
        {static_cast<double>(vertices_[i].x), static_cast<double>(vertices_[i].y), 0});
  }
  loop_start_ = start;
  loop_end_ = end;
  // Where each loop's vertices end for the tessellator: a loop given closed is not closed twice.
  auto handedEnd = [this](int from, int to) {
    // A closed square given as five points is handed over as four, without the duplicate closing
    // point.
    return vertices_[from] == vertices_[to - 1] ? to - 1 : to;
  };
  if (added_vertex_limit_ >= 0) {
    for (int k = 0, from = start; k < loopCount; from = loopEnds[k++]) {
      const int64_t left = added_vertex_limit_ - static_cast<int64_t>(synthetic_vertices_.size());
      const int64_t n = handedEnd(from, loopEnds[k]) - from;
      // Each loop is checked against what is left of the bound. With a limit of 1, a figure-eight
      // uses up 1, so the next loop's single crossing exceeds the 0 that is left.
      if (CountLoopEdgeMeetings(vertices_ + from, static_cast<int>(n), left,
                                kPairsPerVertex * n + kPairsBase) > left) {
        exceeded_ = true;
        // A refused loop adds nothing, but indices and synthetic vertices from earlier loops are
        // kept.
        records_.clear();
        return;
      }
    }
  }
  gluTessBeginPolygon(tessellator_, this);
  for (int k = 0, from = start; k < loopCount; from = loopEnds[k++]) {
    gluTessBeginContour(tessellator_);
    for (int i = from; i < handedEnd(from, loopEnds[k]); ++i) {
      Vector3d& record = records_[static_cast<size_t>(i - start)];
      gluTessVertex(tessellator_, &record.x, &record);
    }
    gluTessEndContour(tessellator_);
  }
  gluTessEndPolygon(tessellator_);
  // Clearing records_ afterwards keeps stale addresses from matching the range test in a later
  // run.
  records_.clear();
}

int GLUTessellator::GetSyntheticVerticesCount() const {
  return static_cast<int>(synthetic_vertices_.size());
}

void GLUTessellator::GetSyntheticVertices(Point2D* out) const {
  // out must have room for GetSyntheticVerticesCount() points; GetIndices below likewise needs
  // GetIndicesCount() ints.
  std::copy(synthetic_vertices_.begin(), synthetic_vertices_.end(), out);
}

int GLUTessellator::GetIndicesCount() const { return static_cast<int>(indices_.size()); }

void GLUTessellator::GetIndices(int* out) const {
  std::copy(indices_.begin(), indices_.end(), out);
}

}  // namespace krvcore::model
