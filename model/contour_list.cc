/*
 * Implements copying, appending and GLU-based normalisation of contour lists. A plain append
 * copies the vertices and shifts each given start by the number of vertices already stored. A
 * normalising append first builds a temporary list of the given contours. It then runs that list
 * through an outline generator under the nonzero rule with this list as output, and optionally
 * reverses the new contours. ContourRange turns start offsets into vertex ranges and clamps them,
 * so callers that use it stay inside vertices_.
 */
#include "model/contour_list.h"

#include <GL/glu.h>

#include <algorithm>

#include "model/contour_generator.h"

namespace krvcore::model {

ContourList::ContourList(const ContourList& other, Point2D origin) : indices_(other.indices_) {
  // The origin is narrowed to float before subtracting.
  const math::Vector2f o{static_cast<float>(origin.x), static_cast<float>(origin.y)};
  vertices_.reserve(other.vertices_.size());
  for (const math::Vector2f& v : other.vertices_) vertices_.push_back(v - o);
}

int ContourList::Append(const Point2D* first, const Point2D* last, const int* startsFirst,
                        const int* startsLast, unsigned flags) {
  std::vector<math::Vector2f> points;
  // Points are narrowed from double to float and then take the Vector2f path.
  points.reserve(static_cast<size_t>(last - first));
  for (const Point2D* p = first; p != last; ++p) {
    points.push_back({static_cast<float>(p->x), static_cast<float>(p->y)});
  }
  return Append(points.data(), points.data() + points.size(), startsFirst, startsLast, flags);
}

int ContourList::Append(const math::Vector2f* first, const math::Vector2f* last,
                        const int* startsFirst, const int* startsLast, unsigned flags) {
  // The returned index is the contour count before appending; a list holding one contour returns
  // 1.
  const int firstContour = static_cast<int>(indices_.size());
  if ((flags & (kNormalize | kNormalizeAndReverse)) == 0) {
    const int base = static_cast<int>(vertices_.size());
    vertices_.insert(vertices_.end(), first, last);
    // With no points, starts are dropped, so no contour is added.
    if (first != last) {
      // Starts count from the first given point. Adding base, the vertex count before the insert,
      // makes them absolute: base 4 and start 0 store 4.
      for (const int* s = startsFirst; s != startsLast; ++s) indices_.push_back(*s + base);
    }
    return firstContour;
  }
  ContourList given;
  // Flags 0 takes the plain path, so the recursion goes only one level deep.
  given.Append(first, last, startsFirst, startsLast, 0);
  return AppendNormalized(given, flags);
}

int ContourList::AppendNormalized(const ContourList& given, unsigned flags) {
  const size_t firstContour = indices_.size();
  // The nonzero rule outlines the union of the given contours. Passing false keeps this list's
  // existing contours, and the outline is appended after them.
  given.PerformOperation(GLU_TESS_WINDING_NONZERO, this, false);
  // Only the contours appended by this call are reversed.
  if (flags & kNormalizeAndReverse) ReverseContoursFrom(firstContour);
  return static_cast<int>(firstContour);
}

void ContourList::PerformOperation(unsigned windingRule, ContourList* output,
                                   bool clearOutput) const {
  KRVContourOutlineGenerator generator(windingRule);
  // The input is read fully into the generator before output is cleared, which lets output be this
  // same list.
  generator.AddContourList(*this);
  if (clearOutput) output->Clear();
  generator.SetOutput(output);
  // Output is written only while ClosePolygon runs GLU's callbacks, so SetOutput has to come
  // first.
  generator.ClosePolygon();
}

std::pair<size_t, size_t> ContourList::ContourRange(size_t i) const {
  if (i >= indices_.size()) return {0, 0};
  const size_t count = vertices_.size();
  const auto clamp = [count](int v) {
    // Negative starts clamp to 0, and starts past the end clamp to the vertex count.
    return std::min(static_cast<size_t>(std::max(v, 0)), count);
  };
  const size_t begin = clamp(indices_[i]);
  const size_t end = i + 1 < indices_.size() ? clamp(indices_[i + 1]) : count;
  // A start that lies after the next start gives an empty range, e.g. starts {2, 1} give [2, 2)
  // for contour 0.
  return {begin, std::max(begin, end)};
}

void ContourList::ReverseContoursFrom(size_t first) {
  for (size_t c = first; c < indices_.size(); ++c) {
    const auto [begin, end] = ContourRange(c);
    std::reverse(vertices_.begin() + begin, vertices_.begin() + end);
  }
}

}  // namespace krvcore::model
