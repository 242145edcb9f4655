#pragma once

// What a tessellator made, read back for the tests (included by tests only).

#include <vector>

#include "model/glu_tessellator.h"

namespace krvcore::model::testing {

struct TessellatedMesh {
  std::vector<int> indices;
  std::vector<Point2D> synthetic;
};

inline TessellatedMesh ReadMesh(const GLUTessellator& t) {
  TessellatedMesh m;
  m.indices.resize(static_cast<size_t>(t.GetIndicesCount()));
  t.GetIndices(m.indices.data());
  m.synthetic.resize(static_cast<size_t>(t.GetSyntheticVerticesCount()));
  t.GetSyntheticVertices(m.synthetic.data());
  return m;
}

}  // namespace krvcore::model::testing
