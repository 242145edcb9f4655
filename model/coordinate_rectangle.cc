/*
 * Implements the centre-and-span rectangle. Two local helpers derive its corners as centre minus
 * or plus half the span, and the predicates compare those corners axis by axis, with inclusive
 * bounds and no wrapping at the antimeridian. Validity means no field holds the DBL_MAX sentinel.
 * Of these functions only Low and High check validity.
 */
#include "model/coordinate_rectangle.h"

#include <algorithm>
#include <cfloat>

// Every field is DBL_MAX, so IsValid rejects this rectangle.
const KRVCoordinateRectangle kKRVCoordinateRectangleInvalid = {{DBL_MAX, DBL_MAX},
                                                               {DBL_MAX, DBL_MAX}};

namespace {

// For example, centre (10, 20) with span (2, 4) gives Lo (9, 18) and Hi (11, 22).
KRVCoordinate Lo(const KRVCoordinateRectangle& r) {
  return {r.center.latitude - r.span.latitude / 2, r.center.longitude - r.span.longitude / 2};
}

KRVCoordinate Hi(const KRVCoordinateRectangle& r) {
  return {r.center.latitude + r.span.latitude / 2, r.center.longitude + r.span.longitude / 2};
}

}  // namespace

KRVCoordinateRectangle KRVCoordinateRectangleMake(KRVCoordinate center, KRVCoordinate span) {
  return {center, span};
}

// Identical to Make, with the centre first and then the span.
KRVCoordinateRectangle KRVCoordinateRectangleMakeCenterSpan(KRVCoordinate center,
                                                            KRVCoordinate span) {
  return KRVCoordinateRectangleMake(center, span);
}

// A single DBL_MAX field is enough to make the rectangle invalid.
bool KRVCoordinateRectangleIsValid(KRVCoordinateRectangle r) {
  return r.center.latitude != DBL_MAX && r.span.latitude != DBL_MAX &&
         r.center.longitude != DBL_MAX && r.span.longitude != DBL_MAX;
}

bool KRVCoordinateRectangleContainsCoordinate(KRVCoordinateRectangle r, KRVCoordinate c) {
  const KRVCoordinate lo = Lo(r);
  const KRVCoordinate hi = Hi(r);
  return lo.latitude <= c.latitude && c.latitude <= hi.latitude && lo.longitude <= c.longitude &&
         c.longitude <= hi.longitude;
}

bool KRVCoordinateRectanglesIntersect(KRVCoordinateRectangle r, KRVCoordinateRectangle s) {
  const KRVCoordinate rLo = Lo(r), rHi = Hi(r), sLo = Lo(s), sHi = Hi(s);
  // On each axis the larger low must not pass the smaller high, so rectangles that share only an
  // edge still intersect.
  return std::max(rLo.latitude, sLo.latitude) <= std::min(rHi.latitude, sHi.latitude) &&
         std::max(rLo.longitude, sLo.longitude) <= std::min(rHi.longitude, sHi.longitude);
}

bool KRVCoordinateRectangleContainsCoordinateRectangle(KRVCoordinateRectangle r,
                                                       KRVCoordinateRectangle s) {
  const KRVCoordinate rLo = Lo(r), rHi = Hi(r), sLo = Lo(s), sHi = Hi(s);
  return sLo.latitude >= rLo.latitude && sLo.longitude >= rLo.longitude &&
         sHi.latitude <= rHi.latitude && sHi.longitude <= rHi.longitude;
}

KRVCoordinate KRVCoordinateRectangleLow(KRVCoordinateRectangle r) {
  // Keeps the DBL_MAX sentinel out of the corner arithmetic and answers the invalid coordinate
  // instead.
  if (!KRVCoordinateRectangleIsValid(r)) return kKRVCoordinateInvalid;
  return Lo(r);
}

KRVCoordinate KRVCoordinateRectangleHigh(KRVCoordinateRectangle r) {
  if (!KRVCoordinateRectangleIsValid(r)) return kKRVCoordinateInvalid;
  return Hi(r);
}
