#pragma once

#include "model/coordinate.h"

// A rectangle of coordinates: its centre and its full extent in degrees (it reaches span / 2 on
// each side of the centre).
struct KRVCoordinateRectangle {
  KRVCoordinate center;
  KRVCoordinate span;
};

// {kKRVCoordinateInvalid, kKRVCoordinateInvalid}.
extern const KRVCoordinateRectangle kKRVCoordinateRectangleInvalid;

KRVCoordinateRectangle KRVCoordinateRectangleMake(KRVCoordinate center, KRVCoordinate span);
KRVCoordinateRectangle KRVCoordinateRectangleMakeCenterSpan(KRVCoordinate center,
                                                            KRVCoordinate span);
bool KRVCoordinateRectangleIsValid(KRVCoordinateRectangle r);
// Inclusive, without wrapping at the antimeridian.
bool KRVCoordinateRectangleContainsCoordinate(KRVCoordinateRectangle r, KRVCoordinate c);
// Touching rectangles intersect.
bool KRVCoordinateRectanglesIntersect(KRVCoordinateRectangle r, KRVCoordinateRectangle s);
bool KRVCoordinateRectangleContainsCoordinateRectangle(KRVCoordinateRectangle r,
                                                       KRVCoordinateRectangle s);
// The south-west and north-east corners; the invalid coordinate for an invalid rectangle.
KRVCoordinate KRVCoordinateRectangleLow(KRVCoordinateRectangle r);
KRVCoordinate KRVCoordinateRectangleHigh(KRVCoordinateRectangle r);
