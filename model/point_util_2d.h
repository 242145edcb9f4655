#pragma once

#include "model/point_2d.h"

// Segment tests on world points, from which every region test is built. Differences are taken
// in 32-bit wrapping arithmetic; products that decide a side exactly are made in 64 bits.
namespace krvcore::model::PointUtil2D {

// +1 when c lies to the left of the directed line a->b (counter-clockwise, y north), -1 to the
// right, 0 on it.
int Sign(Point2D a, Point2D b, Point2D c);

// Where the infinite line l0-l1 meets segment s0-s1 (or the line through it when unbounded).
// Parallel: the segment's end on the line, if any; a zero-length line meets every segment at s0.
bool LineAndSegmentIntersect(Point2D l0, Point2D l1, Point2D s0, Point2D s1, Point2D* out);
bool LineAndSegmentIntersect(Point2D l0, Point2D l1, Point2D s0, Point2D s1, Point2D* out,
                             bool unbounded);

// Whether the closed segments a0-a1 and b0-b1 meet.
bool SegmentsIntersect(Point2D a0, Point2D a1, Point2D b0, Point2D b1);

// The parameter along b0->b1 where it meets the line through a0 and a1; not finite for
// parallel segments.
double SegmentsIntersectionRatio(Point2D a0, Point2D a1, Point2D b0, Point2D b1);

// Whether edge a-b crosses the vertical line through p strictly above p (half-open in x, so a
// ray cast upward counts each crossing once).
bool CrossesAbove(Point2D a, Point2D b, Point2D p);

// Compass degrees in [0, 360) of the offset (dx, dy): 0 north (+y), 90 east (+x).
double GetBearing(int dx, int dy);
// The unsigned difference of two bearings in [0, 180].
double ComputeBearingDifference(double a, double b);
// The signed turn from bearing a to bearing b in [-180, 180].
double SignedBearingDifference(double a, double b);

}  // namespace krvcore::model::PointUtil2D
