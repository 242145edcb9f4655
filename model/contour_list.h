#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "model/point_2d.h"
#include "model/vector2f.h"

namespace krvcore::model {

// Closed 2-D contours (polygon rings) with single-precision vertices, and the outline operations
// on them that the polygon model needs. Vector drawing's KRVContourList builds on this class and
// adds meshes and point tests; the data and the GLU outline work live here because the polygon
// model, below vector drawing, builds its own lists with them.
//
// Contour i runs from indices_[i] to the next start (or the end of vertices_); it is closed
// implicitly, its first vertex not repeated.
class ContourList {
 public:
  // Append flags: normalise the given contours into the outline of the area they enclose under
  // the nonzero rule, and additionally reverse every appended contour.
  static constexpr unsigned kNormalize = 1;
  static constexpr unsigned kNormalizeAndReverse = 2;

  ContourList() = default;
  ContourList(const ContourList&) = default;
  ContourList& operator=(const ContourList&) = default;
  ContourList(ContourList&&) = default;
  ContourList& operator=(ContourList&&) = default;
  // A copy with every vertex made relative to the origin.
  ContourList(const ContourList& other, Point2D origin);

  // Appends points and one contour per start offset (counted from the first given point);
  // returns the index of the first contour appended. Points without starts add no contour.
  int Append(const Point2D* first, const Point2D* last, const int* startsFirst,
             const int* startsLast, unsigned flags);
  int Append(const math::Vector2f* first, const math::Vector2f* last, const int* startsFirst,
             const int* startsLast, unsigned flags);
  int Append(const std::vector<Point2D>& points, const std::vector<int>& starts, unsigned flags) {
    return Append(points.data(), points.data() + points.size(), starts.data(),
                  starts.data() + starts.size(), flags);
  }
  int Append(const std::vector<math::Vector2f>& points, const std::vector<int>& starts,
             unsigned flags) {
    return Append(points.data(), points.data() + points.size(), starts.data(),
                  starts.data() + starts.size(), flags);
  }

  // Feeds every contour into the GLU tessellator under the winding rule and appends the outline
  // contours of the selected region to output (which may be this list: the input is taken
  // first). The output is emptied first when asked.
  void PerformOperation(unsigned windingRule, ContourList* output, bool clearOutput) const;

  size_t ContourCount() const { return indices_.size(); }
  // The vertex range [begin, end) of contour i; start offsets that run backwards or past the
  // vertices give an empty or shortened range rather than a read outside the list.
  std::pair<size_t, size_t> ContourRange(size_t i) const;
  // Reverses the vertex order of contours first..ContourCount() - 1 in place.
  void ReverseContoursFrom(size_t first);
  void Clear() {
    indices_.clear();
    vertices_.clear();
  }

  std::vector<int> indices_;
  std::vector<math::Vector2f> vertices_;

 private:
  int AppendNormalized(const ContourList& given, unsigned flags);
};

}  // namespace krvcore::model
