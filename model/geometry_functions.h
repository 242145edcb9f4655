#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "model/coordinate.h"
#include "model/geometry_path.h"

// The public geodesic geometry library, on a sphere of radius 6371009 m unless a radius is
// given. Angles are degrees at the surface, radians inside. A null path counts as a path without
// coordinates.

// The Mercator projection scaled to [-1, 1] on both axes; periodic in x with period 2.
struct KRVMapPoint {
  double x = 0;
  double y = 0;
};

KRVMapPoint KRVProject(KRVCoordinate coordinate);
KRVCoordinate KRVUnproject(KRVMapPoint point);
KRVMapPoint KRVMapPointInterpolate(KRVMapPoint a, KRVMapPoint b, double t);
double KRVMapPointDistance(KRVMapPoint a, KRVMapPoint b);

double KRVGeometryDistance(KRVCoordinate from, KRVCoordinate to);
double KRVGeometryDistanceRadius(KRVCoordinate from, KRVCoordinate to, double radius);
double KRVGeometryLength(const KRVGeometryPath* path);
double KRVGeometryLengthRadius(const KRVGeometryPath* path, double radius);
double KRVGeometrySignedArea(const KRVGeometryPath* path);
double KRVGeometrySignedAreaRadius(const KRVGeometryPath* path, double radius);
double KRVGeometryArea(const KRVGeometryPath* path);
double KRVGeometryAreaRadius(const KRVGeometryPath* path, double radius);
double KRVGeometryHeading(KRVCoordinate from, KRVCoordinate to);
KRVCoordinate KRVGeometryOffset(KRVCoordinate from, double distance, double heading);
KRVCoordinate KRVGeometryOffsetRadius(KRVCoordinate from, double distance, double heading,
                                      double radius);
KRVCoordinate KRVGeometryInterpolate(KRVCoordinate from, KRVCoordinate to, double fraction);

bool KRVGeometryIsLocationOnPath(KRVCoordinate point, const KRVGeometryPath* path, bool geodesic);
bool KRVGeometryIsLocationOnPathTolerance(KRVCoordinate point, const KRVGeometryPath* path,
                                          bool geodesic, double tolerance);
bool KRVGeometryContainsLocation(KRVCoordinate point, const KRVGeometryPath* path, bool geodesic);

// Engine-side functions.
double KRVMercatorX(double longitude);
double KRVMercatorY(double latitude);
double KRVInvMercatorLongitude(double x);
double KRVInvMercatorLatitude(double y);
double KRVGeometryDistanceUnit(KRVCoordinate from, KRVCoordinate to);
double KRVGeometryLengthUnit(const std::vector<KRVCoordinate>& coords);
double KRVGeometryAreaSignedUnit(const std::vector<KRVCoordinate>& coords);
double KRVGeometryBearing(KRVCoordinate from, KRVCoordinate to);
KRVCoordinate KRVGeometryOffsetUnit(KRVCoordinate from, double distance, double heading);
double KRVCrossTrackDistanceUnit(KRVCoordinate a, KRVCoordinate b, KRVCoordinate p);
double KRVCrossTrackDistance(KRVCoordinate a, KRVCoordinate b, KRVCoordinate p);
bool KRVIntersects(KRVCoordinate a, KRVCoordinate b, KRVCoordinate p, bool geodesic);
// Appends the intermediate points of the great-circle segment (never its end points). A
// tolerance that is not a positive finite number, non-finite coordinates, or a segment that
// would need more than a million points append nothing.
void KRVGeodesicInterpolate(std::vector<KRVCoordinate>* out, KRVCoordinate from, KRVCoordinate to,
                            double tolerance);

// The walk behind the public style spans (the overlays wrap its result in their span objects):
// each entry is (style index, segments). nullopt where the public function answers nil.
std::optional<std::vector<std::pair<size_t, double>>> KRVStyleSpanWalk(
    const KRVGeometryPath* path, size_t styleCount, const std::vector<double>& lengths,
    unsigned kind, double offset);
