/*
 * Converts between KRVCoordinate and the wire messages. Map points and efficient map points carry
 * degrees as rounded millionths, map-info messages carry truncated or rounded millionths, lat/lng
 * and camera messages carry plain doubles, and pixel points carry a zoomed pixel grid that is
 * mapped onto the 32-bit world. The decoders answer the invalid coordinate for a null message or a
 * missing member, so callers test one value. The geometry decoder chooses a member by the message
 * type and reaches pixel points through KRVModelPointFromPixelPointProto, which reports failure
 * through its optional flag.
 */
#include "model/coordinate_wire_messages.h"

#include <cmath>

#include "model/coordinate_rectangle.h"
#include "model/int32_round.h"
#include "model/model_constants.h"
#include "model/wrapped_rectangle_2d.h"
#include "proto/messages/geom.pb.h"
#include "proto/messages/geometry.pb.h"
#include "proto/messages/t_v_r_r_geometry.pb.h"

namespace {

// Pixel points are addressed on a world of 2^(zoomLevel + 7) pixels.
constexpr int32_t kMaxPixelPointZoomLevel = KRVx_kModel_MaxZoom - 7;

// For example, 1.2345674 degrees becomes 1234567, and 0.0000005 becomes 1.
int32_t RoundedE6(double degrees) { return krvcore::math::Int32RoundSlow(degrees * 1e6); }
// For example, 1.9999999 degrees becomes 1999999, not 2000000.
int32_t TruncatedE6(double degrees) { return krvcore::math::TruncateToInt32(degrees * 1e6); }

// The inverse of both helpers: 1234567 becomes 1.234567 degrees, up to double rounding.
KRVCoordinate CoordinateFromE6(int32_t latitudeE6, int32_t longitudeE6) {
  return {latitudeE6 * 1e-6, longitudeE6 * 1e-6};
}

}  // namespace

std::shared_ptr<KRVx_PXHMapPointProto> KRVMapPointProtoFromCoordinate(KRVCoordinate c) {
  auto p = std::make_shared<KRVx_PXHMapPointProto>();
  p->setLatitudeE6(RoundedE6(c.latitude));
  p->setLongitudeE6(RoundedE6(c.longitude));
  return p;
}

std::shared_ptr<KRVx_PXHGeometryProto> KRVEfficientGeometryProtoFromCoordinate(KRVCoordinate c) {
  auto point = std::make_shared<KRVx_PXHEfficientMapPointProto>();
  point->setLatitude(RoundedE6(c.latitude));
  point->setLongitude(RoundedE6(c.longitude));
  auto g = std::make_shared<KRVx_PXHGeometryProto>();
  // Type 5 is the type under which KRVCoordinateFromGeometryProto reads the efficient point, so
  // the message round-trips.
  g->setType(KRVx_PXHGeometryProto_GeometryType_GeometryType5);
  g->setEfficientMapPoint(point);
  return g;
}

std::shared_ptr<KRVx_TVRRLatLng> KRVLatLngProtoFromCoordinate(KRVCoordinate c) {
  // Returns null instead of a message, and KRVCoordinateFromLatLngProto maps a null message back
  // to the invalid coordinate.
  if (KRVCoordinateIsInvalid(c)) return nullptr;
  auto p = std::make_shared<KRVx_TVRRLatLng>();
  p->setLat(c.latitude);
  p->setLng(c.longitude);
  return p;
}

std::shared_ptr<KRVx_PXHMapInfoProto> KRVMapInfoProtoForLatLongSpan(int zoom, double centerLatitude,
                                                                    double centerLongitude,
                                                                    double latitudeSpan,
                                                                    double longitudeSpan) {
  auto center = std::make_shared<KRVx_PXHMapPointProto>();
  center->setLatitudeE6(TruncatedE6(centerLatitude));
  center->setLongitudeE6(TruncatedE6(centerLongitude));
  auto info = std::make_shared<KRVx_PXHMapInfoProto>();
  info->setCenter(center);
  info->setLatitudeSpan(TruncatedE6(latitudeSpan));
  info->setLongitudeSpan(TruncatedE6(longitudeSpan));
  // A zoom of 0 or below leaves the field unset, so hasZoomLevel stays false.
  if (zoom > 0) info->setZoomLevel(zoom);
  return info;
}

std::shared_ptr<KRVx_TVGEOMSize> KRVGeomSizeFromSize(platform::Size size) {
  auto s = std::make_shared<KRVx_TVGEOMSize>();
  s->setWidth(krvcore::math::TruncateToInt32(size.width));
  s->setHeight(krvcore::math::TruncateToInt32(size.height));
  return s;
}

double KRVWorldUnitsPerMeter(double latitude) {
  return krvcore::model::Point2D::worldUnitsPerMeterAtLatitude(latitude);
}

KRVCoordinate KRVCoordinateFromMapPointProto(const KRVx_PXHMapPointProto* p) {
  if (p == nullptr) return kKRVCoordinateInvalid;
  return CoordinateFromE6(p->latitudeE6(), p->longitudeE6());
}

KRVCoordinate KRVCoordinateFromLatLngProto(const KRVx_TVRRLatLng* p) {
  // Both members must be set: a message carrying only a latitude gives the invalid coordinate.
  if (p == nullptr || !p->hasLat() || !p->hasLng()) return kKRVCoordinateInvalid;
  return {p->lat(), p->lng()};
}

KRVCoordinate KRVCoordinateFromGeometryProto(const KRVx_PXHGeometryProto* p) {
  if (p == nullptr) return kKRVCoordinateInvalid;
  // The type decides which member is read. A type other than 1, 5 or 4, or one of those without
  // its member, falls through to the invalid coordinate below, even if some other member is set.
  switch (p->type()) {
    case KRVx_PXHGeometryProto_GeometryType_GeometryType1:
      if (p->hasMapPoint()) return KRVCoordinateFromMapPointProto(p->mapPoint().get());
      break;
    case KRVx_PXHGeometryProto_GeometryType_GeometryType5:
      if (p->hasEfficientMapPoint()) {
        const auto point = p->efficientMapPoint();
        return CoordinateFromE6(point->latitude(), point->longitude());
      }
      break;
    case KRVx_PXHGeometryProto_GeometryType_GeometryType4:
      if (p->hasPixelPoint()) {
        bool valid = false;
        // Stays false unless the zoom is in range, and then the pixel is not used.
        const krvcore::model::Point2D world =
            krvcore::utils::KRVModelPointFromPixelPointProto(*p->pixelPoint(), &valid);
        if (valid) return world.coordinate();
      }
      break;
    default:
      break;
  }
  return kKRVCoordinateInvalid;
}

KRVCoordinate KRVCoordinateFromCamera(const KRVx_TVGEOMCamera* camera) {
  // Only the presence of the location is checked; its latitude and longitude are read as they are.
  if (camera == nullptr || !camera->hasLocation()) return kKRVCoordinateInvalid;
  const auto location = camera->location();
  return {location->latitude(), location->longitude()};
}

namespace krvcore::utils {

std::shared_ptr<KRVx_PXHMapInfoProto> KRVMapInfoFromBound(const model::WrappedRectangle2D& bound,
                                                          int zoom) {
  // Unlike KRVMapInfoProtoForLatLongSpan, the centre and spans here are rounded, not truncated.
  const KRVCoordinateRectangle r = KRVCoordinateRectangleMakeFromWrappedRectangle2D(bound);
  auto info = std::make_shared<KRVx_PXHMapInfoProto>();
  info->setCenter(KRVMapPointProtoFromCoordinate(r.center));
  info->setLatitudeSpan(RoundedE6(r.span.latitude));
  info->setLongitudeSpan(RoundedE6(r.span.longitude));
  if (zoom > 0) info->setZoomLevel(zoom);
  return info;
}

model::Point2D KRVModelPointFromPixelPointProto(const KRVx_PXHPixelPointProto& p, bool* valid) {
  const int32_t zoom = p.zoomLevel();
  if (zoom < 0 || zoom > kMaxPixelPointZoomLevel) {
    if (valid) *valid = false;
    return {0, 0};
  }
  // At zoom 0 the shift is 23, so each pixel covers 2^23 world units. Pixel x 64 becomes 64 *
  // 2^23, which the tests expect to equal the half width, so it maps to world x 0.
  const int shift = kMaxPixelPointZoomLevel - zoom;
  // Shifted in 64 bits so that a pixel beyond its world does not overflow; the world point then
  // wraps in 32 bits like every world coordinate.
  const int64_t x = p.pixelX() * (int64_t{1} << shift) - KRVx_kModel_HalfWorldWidth;
  // Pixel rows count down from the north edge while world y grows northward, so row 0 maps to the
  // top edge, +half width.
  const int64_t y = int64_t{KRVx_kModel_HalfWorldWidth} - p.pixelY() * (int64_t{1} << shift);
  if (valid) *valid = true;
  // Passing through uint64_t and then uint32_t keeps the low 32 bits with no signed overflow. A
  // pixel x of 0x7fffffff at zoom 0 therefore still converts and is valid.
  return {static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))),
          static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(y)))};
}

}  // namespace krvcore::utils
