#pragma once

#include <GL/glu.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "model/contour_list.h"
#include "model/vector2f.h"

namespace krvcore::model {

// A GLU tessellator client that merges equal vertices and collects either outline contours
// (boundary-only tessellation) or triangle indices. One generator serves one operation.
class KRVContourGeneratorBase {
 public:
  enum Mode { kOutline = 0, kMesh = 1 };
  // Mesh indices are drawn as 16-bit: a mesh with more distinct vertices fails as a whole.
  static constexpr size_t kMaxMeshVertices = 65536;

  KRVContourGeneratorBase(Mode mode, unsigned windingRule);
  virtual ~KRVContourGeneratorBase();
  KRVContourGeneratorBase(const KRVContourGeneratorBase&) = delete;
  KRVContourGeneratorBase& operator=(const KRVContourGeneratorBase&) = delete;

  void AddContourList(const ContourList& list);
  void OpenPolygon();
  void ClosePolygon();
  // Outline mode: where the boundary contours go.
  void SetOutput(ContourList* output) { output_ = output; }
  size_t GetOrCreateVertexIndex(math::Vector2f position);

  const std::vector<math::Vector2f>& vertices() const { return vertices_; }
  // Mesh mode: three indices per triangle. Empty when the mesh overflowed 16-bit indices.
  std::vector<uint16_t> MeshIndices() const;
  // Mesh mode: three indices per triangle, whatever the number of vertices.
  std::vector<uint32_t> WideMeshIndices() const {
    return std::vector<uint32_t>(indices_.begin(), indices_.end());
  }
  bool overflowed() const { return overflowed_; }

 private:
  static void GLAPIENTRY glBegin(GLenum type, void* data);
  static void GLAPIENTRY glVertex(void* vertex, void* data);
  static void GLAPIENTRY glEnd(void* data);
  static void GLAPIENTRY glError(GLenum error, void* data);
  static void GLAPIENTRY glEdge(GLboolean flag, void* data);
  static void GLAPIENTRY glCombine(GLdouble coords[3], void* neighbours[4], GLfloat weights[4],
                                   void** out, void* data);

  struct PositionLess {
    bool operator()(const math::Vector2f& a, const math::Vector2f& b) const {
      return a.x < b.x || (a.x == b.x && a.y < b.y);
    }
  };

  GLUtesselator* tessellator_ = nullptr;
  int state_ = 0;  // 0 new, 1 polygon open, 2 polygon closed
  Mode mode_;
  unsigned winding_rule_;
  std::vector<math::Vector2f> vertices_;
  std::map<math::Vector2f, size_t, PositionLess> vertex_index_;
  int contour_count_ = 0;
  ContourList* output_ = nullptr;
  std::vector<size_t> indices_;
  bool overflowed_ = false;
};

class KRVContourOutlineGenerator : public KRVContourGeneratorBase {
 public:
  explicit KRVContourOutlineGenerator(unsigned windingRule)
      : KRVContourGeneratorBase(kOutline, windingRule) {}
};

class KRVContourMeshGenerator : public KRVContourGeneratorBase {
 public:
  explicit KRVContourMeshGenerator(unsigned windingRule)
      : KRVContourGeneratorBase(kMesh, windingRule) {}
};

}  // namespace krvcore::model
