#pragma once

#include <cstdint>
#include <memory>

#include "model/coordinate.h"
#include "model/point_2d.h"
#include "platform/graphics/geometry.h"

class KRVx_PXHMapPointProto;
class KRVx_PXHGeometryProto;
class KRVx_PXHPixelPointProto;
class KRVx_PXHMapInfoProto;
class KRVx_TVRRLatLng;
class KRVx_TVGEOMCamera;
class KRVx_TVGEOMSize;

namespace krvcore::model {
class WrappedRectangle2D;
}

// Positions, viewports and sizes as the wire messages carry them. Degrees travel as millionths
// rounded to the nearest integer (halves away from zero) unless a converter says truncation.

std::shared_ptr<KRVx_PXHMapPointProto> KRVMapPointProtoFromCoordinate(KRVCoordinate c);
// A geometry of type 5 holding an efficient map point.
std::shared_ptr<KRVx_PXHGeometryProto> KRVEfficientGeometryProtoFromCoordinate(KRVCoordinate c);
// Null for the invalid coordinate.
std::shared_ptr<KRVx_TVRRLatLng> KRVLatLngProtoFromCoordinate(KRVCoordinate c);
// Centre and spans truncated toward zero; the zoom is set only when above 0.
std::shared_ptr<KRVx_PXHMapInfoProto> KRVMapInfoProtoForLatLongSpan(int zoom, double centerLatitude,
                                                                    double centerLongitude,
                                                                    double latitudeSpan,
                                                                    double longitudeSpan);
// Width and height truncated toward zero.
std::shared_ptr<KRVx_TVGEOMSize> KRVGeomSizeFromSize(platform::Size size);
double KRVWorldUnitsPerMeter(double latitude);

// An absent message, or an absent member, gives the invalid coordinate.
KRVCoordinate KRVCoordinateFromMapPointProto(const KRVx_PXHMapPointProto* p);
KRVCoordinate KRVCoordinateFromLatLngProto(const KRVx_TVRRLatLng* p);
// By type: 1 map point, 5 efficient map point, 4 pixel point (zoom levels 0..23 only).
KRVCoordinate KRVCoordinateFromGeometryProto(const KRVx_PXHGeometryProto* p);
KRVCoordinate KRVCoordinateFromCamera(const KRVx_TVGEOMCamera* camera);

namespace krvcore::utils {

// The map-info message of a viewport: centre rounded, spans rounded, zoom set when above 0.
std::shared_ptr<KRVx_PXHMapInfoProto> KRVMapInfoFromBound(const model::WrappedRectangle2D& bound,
                                                          int zoom);

// A pixel of a world 2^(zoomLevel + 7) pixels wide, from the north-west corner, as a world
// point. Zoom levels beyond 0..23 would need a negative shift (or one past the word); they give
// (0, 0) with valid = false.
model::Point2D KRVModelPointFromPixelPointProto(const KRVx_PXHPixelPointProto& p,
                                                bool* valid = nullptr);

}  // namespace krvcore::utils
