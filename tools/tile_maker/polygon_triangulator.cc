/*
 * Triangulates a set of rings by way of GLU's tessellator. The rings' points are copied into one
 * vertex list. Each point gets a VertexRecord that carries its index, and the records are fed
 * contour by contour between one begin and one end of polygon. GLU calls back with the Context as
 * polygon data: OnVertex appends indices, OnCombine appends new crossing vertices, and OnError
 * marks the run as failed so that its whole result is dropped.
 */
#include "tools/tile_maker/polygon_triangulator.h"

#include <GL/glu.h>

#include <deque>

namespace tile_maker {
namespace {

// GLU hands each vertex back as the pointer given to gluTessVertex or made by combine.
struct VertexRecord {
  double xyz[3];
  int index;
};

// The polygon data every callback receives.
struct Context {
  Triangulation* out = nullptr;
  std::deque<VertexRecord> records;  // stable addresses
  // Set by OnError, or by OnCombine once the vertex limit is passed; TriangulateRings then returns
  // an empty triangulation.
  bool failed = false;
};

void OnBegin(GLenum, void*) {}
// Its presence makes GLU emit plain triangles, never fans or strips.
void OnEdgeFlag(GLboolean, void*) {}
void OnVertex(void* vertex, void* data) {
  static_cast<Context*>(data)->out->indices.push_back(static_cast<VertexRecord*>(vertex)->index);
}
void OnError(GLenum, void* data) { static_cast<Context*>(data)->failed = true; }
void OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
  auto* context = static_cast<Context*>(data);
  Triangulation& t = *context->out;
  // Past kMaxAddedVertices the run is marked failed, but GLU still needs a valid vertex pointer,
  // so the first record is handed back and the triangles built are dropped at the end.
  if (t.added >= kMaxAddedVertices) {
    context->failed = true;
    *out = &context->records.front();
    return;
  }
  t.vertices.push_back({coords[0], coords[1]});
  ++t.added;
  // The new point takes the next free index: if the rings hold 12 points in all, the first added
  // vertex is index 12.
  context->records.push_back({{coords[0], coords[1], 0}, static_cast<int>(t.vertices.size() - 1)});
  *out = &context->records.back();
}

}  // namespace

Triangulation TriangulateRings(const std::vector<std::vector<LocalPoint>>& rings) {
  Triangulation result;
  for (const auto& ring : rings) {
    result.vertices.insert(result.vertices.end(), ring.begin(), ring.end());
  }
  if (result.vertices.size() < 3) return {};

  Context context;
  context.out = &result;
  // deque push_back keeps earlier records at their addresses, so the pointers given to
  // gluTessVertex stay valid while OnCombine appends records during tessellation.
  for (size_t i = 0; i < result.vertices.size(); ++i) {
    context.records.push_back(
        {{result.vertices[i].x, result.vertices[i].y, 0}, static_cast<int>(i)});
  }
  GLUtesselator* tess = gluNewTess();
  if (tess == nullptr) return {};
  using Callback = void (*)();
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&OnBegin));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&OnEdgeFlag));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&OnVertex));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&OnError));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&OnCombine));
  gluTessNormal(tess, 0, 0, 1);
  // Odd winding: a hole ring inside an outer ring is covered twice and so stays empty, whichever
  // way either ring turns.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessBeginPolygon(tess, &context);
  size_t next = 0;
  for (const auto& ring : rings) {
    gluTessBeginContour(tess);
    for (size_t i = 0; i < ring.size(); ++i, ++next) {
      gluTessVertex(tess, context.records[next].xyz, &context.records[next]);
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  // A failed run or an incomplete triangle leaves nothing usable, so both give an empty
  // triangulation.
  if (context.failed || result.indices.size() % 3 != 0) return {};
  return result;
}

}  // namespace tile_maker
