/*
 * Splits points pulled one by one from nextWorldPoint into polylines. Each vertexBreaks entry is a
 * cumulative index that ends a piece, and whatever follows the last break forms one more, so there
 * are always vertexBreaks.size() + 1 pieces, possibly empty.
 */
#include "model/polyline_2d.h"

std::vector<KRVPolyline2D::Ptr> KRVPolyline2D::unpacked2DWithVertexData(
    const std::function<bool(Point2D*)>& nextWorldPoint, const std::vector<int32_t>& vertexBreaks) {
  std::vector<Ptr> polylines;
  polylines.reserve(vertexBreaks.size() + 1);
  bool exhausted = false;
  Point2D p;
  int64_t previous = 0;
  for (int32_t vertexBreak : vertexBreaks) {
    std::vector<Point2D> points;
    // A break below the previous one reads nothing rather than a negative count.
    for (int64_t i = previous; i < vertexBreak && !exhausted; ++i) {
      if (nextWorldPoint(&p)) {
        points.push_back(p);
      } else {
        // Once the source fails it is never called again, and later pieces stay empty.
        exhausted = true;
      }
    }
    polylines.push_back(std::make_shared<KRVPolyline2D>(std::move(points)));
    previous = vertexBreak;
  }
  std::vector<Point2D> rest;
  while (!exhausted && nextWorldPoint(&p)) rest.push_back(p);
  polylines.push_back(std::make_shared<KRVPolyline2D>(std::move(rest)));
  return polylines;
}
