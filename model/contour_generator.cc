/*
 * Drives a GLU tessellator for a single polygon. AddContourList opens the polygon on first use and
 * feeds it each contour. ClosePolygon ends it, and GLU then calls the static callbacks with this
 * object as polygon data. Every vertex, including those GLU creates where edges cross, is merged
 * by exact position into vertices_, and GLU carries only its index. In outline mode the callbacks
 * append each boundary loop to the list given to SetOutput; in mesh mode they record triangle
 * indices. SetOutput must come before ClosePolygon, because GLU produces its results during the
 * end-polygon call.
 */
#include "model/contour_generator.h"

#include <cstdint>

#include "base/internal_report.h"
#include "model/glu_callback.h"

namespace krvcore::model {

namespace {

// Vertex data handed to GLU is the complement of the vertex index, so index 0 never travels as
// a null pointer.
void* IndexToData(size_t index) { return reinterpret_cast<void*>(~static_cast<uintptr_t>(index)); }
size_t DataToIndex(void* data) { return static_cast<size_t>(~reinterpret_cast<uintptr_t>(data)); }

}  // namespace

KRVContourGeneratorBase::KRVContourGeneratorBase(Mode mode, unsigned windingRule)
    : mode_(mode), winding_rule_(windingRule) {}

KRVContourGeneratorBase::~KRVContourGeneratorBase() {
  // The tessellator exists only after a successful OpenPolygon, and this object owns it.
  if (tessellator_ != nullptr) gluDeleteTess(tessellator_);
}

void KRVContourGeneratorBase::OpenPolygon() {
  // state_ makes opening one-shot. After a failed open or a close, state_ stays at 2 and
  // AddContourList feeds nothing more.
  if (state_ != 0) return;
  tessellator_ = gluNewTess();
  if (tessellator_ == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("gluNewTess failed");
    state_ = 2;
    return;
  }
  // With a fixed +z normal, counter-clockwise contours in the x/y plane wind positively.
  gluTessNormal(tessellator_, 0, 0, 1);
  // Boundary-only makes GLU return the outline loops of the selected region instead of triangles.
  gluTessProperty(tessellator_, GLU_TESS_BOUNDARY_ONLY, mode_ == kOutline ? 1.0 : 0.0);
  gluTessProperty(tessellator_, GLU_TESS_WINDING_RULE, winding_rule_);
  gluTessCallback(tessellator_, GLU_TESS_BEGIN_DATA, GluCallback(&glBegin));
  gluTessCallback(tessellator_, GLU_TESS_VERTEX_DATA, GluCallback(&glVertex));
  gluTessCallback(tessellator_, GLU_TESS_END_DATA, GluCallback(&glEnd));
  gluTessCallback(tessellator_, GLU_TESS_ERROR_DATA, GluCallback(&glError));
  // An edge-flag callback makes GLU deliver separate triangles only, never fans or strips.
  gluTessCallback(tessellator_, GLU_TESS_EDGE_FLAG_DATA, GluCallback(&glEdge));
  gluTessCallback(tessellator_, GLU_TESS_COMBINE_DATA, GluCallback(&glCombine));
  // Passing this as polygon data gives every *_DATA callback the generator as its last argument.
  gluTessBeginPolygon(tessellator_, this);
  state_ = 1;
}

void KRVContourGeneratorBase::ClosePolygon() {
  // A generator that never received contours still opens and ends an empty polygon, so state_
  // reaches 2 either way.
  if (state_ == 0) OpenPolygon();
  if (state_ == 1) {
    gluTessEndPolygon(tessellator_);
    state_ = 2;
  }
}

void KRVContourGeneratorBase::AddContourList(const ContourList& list) {
  for (size_t c = 0; c < list.ContourCount(); ++c) {
    OpenPolygon();
    if (state_ != 1) return;
    // ContourRange clamps malformed start offsets, so this loop stays inside list.vertices_.
    const auto [begin, end] = list.ContourRange(c);
    gluTessBeginContour(tessellator_);
    for (size_t v = begin; v < end; ++v) {
      const math::Vector2f p = list.vertices_[v];
      GLdouble coords[3] = {p.x, p.y, 0};
      // GLU receives the merged index, not the position. A repeated position reuses its index, so
      // shared corners become one mesh vertex.
      gluTessVertex(tessellator_, coords, IndexToData(GetOrCreateVertexIndex(p)));
    }
    gluTessEndContour(tessellator_);
  }
}

size_t KRVContourGeneratorBase::GetOrCreateVertexIndex(math::Vector2f position) {
  // The insertion happens only for a new position, which gets the current size as its index. An
  // exactly equal position (x, then y) returns the stored index instead.
  const auto [it, inserted] = vertex_index_.emplace(position, vertices_.size());
  if (inserted) {
    vertices_.push_back(position);
    // The flag is set when the 65537th distinct vertex arrives. That vertex is still stored and
    // indexed, so WideMeshIndices keeps working.
    if (mode_ == kMesh && vertices_.size() > kMaxMeshVertices) overflowed_ = true;
  }
  return it->second;
}

std::vector<uint16_t> KRVContourGeneratorBase::MeshIndices() const {
  if (overflowed_) {
    KRV_REPORT_ERROR_INTERNAL("contour mesh of %zu vertices exceeds 16-bit indices",
                              vertices_.size());
    return {};
  }
  // Without overflow every index is below vertices_.size() <= 65536, so the narrowing to uint16_t
  // loses nothing.
  return std::vector<uint16_t>(indices_.begin(), indices_.end());
}

void KRVContourGeneratorBase::glBegin(GLenum, void* data) {
  // Each primitive starts a new count; in outline mode a primitive is one boundary loop.
  static_cast<KRVContourGeneratorBase*>(data)->contour_count_ = 0;
}

void KRVContourGeneratorBase::glVertex(void* vertex, void* data) {
  auto* self = static_cast<KRVContourGeneratorBase*>(data);
  const size_t index = DataToIndex(vertex);
  // An index that names no stored vertex is ignored.
  if (index >= self->vertices_.size()) return;
  if (self->mode_ == kMesh) {
    // Because the edge-flag callback rules out fans and strips, each consecutive triple forms a
    // triangle.
    self->indices_.push_back(index);
  } else if (self->output_ != nullptr) {
    self->output_->vertices_.push_back(self->vertices_[index]);
    ++self->contour_count_;
  }
}

void KRVContourGeneratorBase::glEnd(void* data) {
  auto* self = static_cast<KRVContourGeneratorBase*>(data);
  // The loop's start offset becomes the new contour's index. For example, 8 output vertices after
  // a 4-vertex loop give 8 - 4 = 4. Empty loops add no contour.
  if (self->mode_ != kOutline || self->output_ == nullptr || self->contour_count_ <= 0) return;
  self->output_->indices_.push_back(
      static_cast<int>(self->output_->vertices_.size() - self->contour_count_));
}

void KRVContourGeneratorBase::glError(GLenum, void*) {}

// The callback is registered only for its effect on the primitives GLU emits; the flag itself is
// not used.
void KRVContourGeneratorBase::glEdge(GLboolean, void*) {}

void KRVContourGeneratorBase::glCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out,
                                        void* data) {
  auto* self = static_cast<KRVContourGeneratorBase*>(data);
  *out = IndexToData(
      self->GetOrCreateVertexIndex({static_cast<float>(coords[0]), static_cast<float>(coords[1])}));
}

}  // namespace krvcore::model
