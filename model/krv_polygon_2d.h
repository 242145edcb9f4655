#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "model/contour_list.h"
#include "model/point_2d.h"

// The polygon model of polygon overlays: an outer contour and holes, relative to an origin,
// whose combined contour list (holes cut out, overlapping outer parts merged) is built on first
// use and kept.
class KRVPolygon2D {
 public:
  using ContourList = krvcore::model::ContourList;
  using Point2D = krvcore::model::Point2D;

  static std::shared_ptr<KRVPolygon2D> polygonForPoints(const std::vector<Point2D>& points);
  static std::shared_ptr<KRVPolygon2D> polygonForPoints(
      const std::vector<Point2D>& points, const std::vector<std::vector<Point2D>>& holes);

  KRVPolygon2D(ContourList&& positiveContours, ContourList&& negativeContours, Point2D origin);
  KRVPolygon2D(const KRVPolygon2D&) = delete;
  KRVPolygon2D& operator=(const KRVPolygon2D&) = delete;

  // Valid while the polygon lives. Safe to call from several threads.
  const ContourList* contourList();
  // Whether the other contours (relative to the same origin) cover part of the polygon's area.
  bool overlapsContours(const ContourList& other);
  Point2D origin() const { return origin_; }
  // Immutable: a copy is the polygon itself.
  std::shared_ptr<KRVPolygon2D> copy(const std::shared_ptr<KRVPolygon2D>& self) const {
    return self;
  }

 private:
  ContourList positive_contours_;
  ContourList negative_contours_;
  ContourList all_contours_;
  // Set with release after the list is complete and read with acquire, so a reader that sees it
  // also sees the finished list.
  std::atomic<bool> contours_unioned_{false};
  std::mutex mutex_;
  Point2D origin_;
};
