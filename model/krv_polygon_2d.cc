/*
 * Builds polygons from an outer ring and holes, storing every ring relative to the centre of the
 * outer ring's bounding box. The rings are merged into one contour list on first request. The
 * merge runs at most once under a mutex, and an atomic flag lets later callers skip the lock.
 * Overlap tests work on a copy of the merged list.
 */
#include "model/krv_polygon_2d.h"

#include <GL/glu.h>

#include <algorithm>

using krvcore::model::ContourList;
using krvcore::model::Point2D;

namespace {

std::vector<Point2D> RelativeTo(const std::vector<Point2D>& points, Point2D origin) {
  std::vector<Point2D> out;
  out.reserve(points.size());
  for (const Point2D& p : points) out.push_back(p - origin);
  return out;
}

}  // namespace

std::shared_ptr<KRVPolygon2D> KRVPolygon2D::polygonForPoints(const std::vector<Point2D>& points) {
  return polygonForPoints(points, {});
}

std::shared_ptr<KRVPolygon2D> KRVPolygon2D::polygonForPoints(
    const std::vector<Point2D>& points, const std::vector<std::vector<Point2D>>& holes) {
  // An empty outer contour has no extent to take an origin from: it makes the empty polygon.
  if (points.empty()) {
    return std::make_shared<KRVPolygon2D>(ContourList(), ContourList(), Point2D{});
  }
  int32_t minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  for (const Point2D& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // Half the extent is added to the minimum. With x from 0 to 100 the origin x is 50; a span from
  // 0 to 5 gives 2, because integer division drops the remainder.
  const Point2D origin{minX + (maxX - minX) / 2, minY + (maxY - minY) / 2};
  const std::vector<int> single{0};
  ContourList positive;
  // single marks one contour that starts at index 0 of the points passed.
  positive.Append(RelativeTo(points, origin), single, ContourList::kNormalize);
  ContourList negative;
  for (const std::vector<Point2D>& hole : holes) {
    negative.Append(RelativeTo(hole, origin), single, ContourList::kNormalizeAndReverse);
  }
  return std::make_shared<KRVPolygon2D>(std::move(positive), std::move(negative), origin);
}

KRVPolygon2D::KRVPolygon2D(ContourList&& positiveContours, ContourList&& negativeContours,
                           Point2D origin)
    : positive_contours_(std::move(positiveContours)),
      negative_contours_(std::move(negativeContours)),
      origin_(origin) {}

const ContourList* KRVPolygon2D::contourList() {
  // Once the flag reads true the list is finished and no shown code writes it again, so no lock is
  // needed.
  if (contours_unioned_.load(std::memory_order_acquire)) return &all_contours_;
  std::lock_guard<std::mutex> lock(mutex_);
  // Checked again under the lock: a thread that waited on the mutex finds the list already built
  // and returns it.
  if (!contours_unioned_.load(std::memory_order_relaxed)) {
    positive_contours_.PerformOperation(GLU_TESS_WINDING_NONZERO, &all_contours_, false);
    positive_contours_.Clear();
    // Contours from this index on come from the holes; the earlier ones are the merged outer ring.
    const size_t holesFrom = all_contours_.ContourCount();
    negative_contours_.PerformOperation(GLU_TESS_WINDING_NONZERO, &all_contours_, false);
    negative_contours_.Clear();
    // The holes' outlines come back counter-clockwise like any outline; reversed they count -1
    // under the positive rule below, which cuts them out of the outer area.
    all_contours_.ReverseContoursFrom(holesFrom);
    all_contours_.PerformOperation(GLU_TESS_WINDING_POSITIVE, &all_contours_, true);
    contours_unioned_.store(true, std::memory_order_release);
  }
  return &all_contours_;
}

bool KRVPolygon2D::overlapsContours(const ContourList& other) {
  ContourList combined(*contourList());
  // The other contours go in together, so where they overlap each other they still count once.
  combined.Append(other.vertices_.data(), other.vertices_.data() + other.vertices_.size(),
                  other.indices_.data(), other.indices_.data() + other.indices_.size(),
                  ContourList::kNormalize);
  // Only regions whose winding has a magnitude of at least two remain, that is, where the polygon
  // and the other contours overlap. Any contour left means they share area.
  combined.PerformOperation(GLU_TESS_WINDING_ABS_GEQ_TWO, &combined, true);
  return combined.ContourCount() > 0;
}
