/*
 * Tests the wire-message converters with hand-built messages: rounding versus truncation of
 * millionths, the zoom field being set only above 0, null and member-less messages decoding to the
 * invalid coordinate, geometry decoding chosen by type, and the pixel-to-world mapping at both
 * ends of its zoom range. Pixel() builds a pixel-point message, so the pixel cases differ only in
 * their numbers.
 */
#include "model/coordinate_wire_messages.h"

#include <doctest/doctest.h>

#include "model/int32_round.h"
#include "model/model_constants.h"
#include "model/wrapped_rectangle_2d.h"
#include "proto/messages/geom.pb.h"
#include "proto/messages/geometry.pb.h"
#include "proto/messages/t_v_r_r_geometry.pb.h"

namespace {

std::shared_ptr<KRVx_PXHPixelPointProto> Pixel(int32_t x, int32_t y, int32_t zoom) {
  auto p = std::make_shared<KRVx_PXHPixelPointProto>();
  p->setPixelX(x);
  p->setPixelY(y);
  p->setZoomLevel(zoom);
  return p;
}

}  // namespace

TEST_CASE("coordinates to map points round to the nearest microdegree") {
  struct Case {
    KRVCoordinate c;
    int32_t lat;
    int32_t lng;
  } const cases[] = {{{1.2345674, -1.2345674}, 1234567, -1234567},
                     {{0.0000005, -0.0000005}, 1, -1},
                     {{89.9999999, 179.9999996}, 90000000, 180000000}};
  for (const Case& c : cases) {
    CAPTURE(c.c.latitude);
    auto p = KRVMapPointProtoFromCoordinate(c.c);
    CHECK(p->latitudeE6() == c.lat);
    CHECK(p->longitudeE6() == c.lng);
    auto g = KRVEfficientGeometryProtoFromCoordinate(c.c);
    CHECK(g->type() == KRVx_PXHGeometryProto_GeometryType_GeometryType5);
    CHECK(g->efficientMapPoint()->latitude() == c.lat);
    const KRVCoordinate back = KRVCoordinateFromGeometryProto(g.get());
    // Compared with the rounded millionths rather than the input, because the digits past the
    // sixth decimal are gone.
    CHECK(back.latitude == doctest::Approx(c.lat * 1e-6));
    CHECK(KRVCoordinateFromMapPointProto(p.get()).longitude == doctest::Approx(c.lng * 1e-6));
  }
}

TEST_CASE("map info and sizes truncate") {
  // Truncation goes toward zero: 1.9999999 gives 1999999 and -1.9999999 gives -1999999, 0.5000009
  // gives 500000, and 2.0000001 gives 2000000.
  auto info = KRVMapInfoProtoForLatLongSpan(0, 1.9999999, -1.9999999, 0.5000009, 2.0000001);
  CHECK(info->center()->latitudeE6() == 1999999);
  CHECK(info->center()->longitudeE6() == -1999999);
  CHECK(info->latitudeSpan() == 500000);
  CHECK(info->longitudeSpan() == 2000000);
  CHECK_FALSE(info->hasZoomLevel());
  // A zoom above 0 is written through unchanged.
  CHECK(KRVMapInfoProtoForLatLongSpan(7, 0, 0, 0, 0)->zoomLevel() == 7);
  auto size = KRVGeomSizeFromSize({320.9, 480.2});
  CHECK(size->width() == 320);
  CHECK(size->height() == 480);
  // A box 2000000 world units wide, centred on the origin. Its centre lands on latitude 0, and its
  // longitude span is its share of the world width times 360 degrees, rounded to millionths.
  const krvcore::model::WrappedRectangle2D bound(
      krvcore::model::Rectangle2D(-1000000, -1000000, 1000000, 1000000));
  auto viewport = krvcore::utils::KRVMapInfoFromBound(bound, 0);
  CHECK(viewport->center()->latitudeE6() == 0);
  CHECK(viewport->longitudeSpan() ==
        krvcore::math::Int32RoundSlow(2000000 * 360.0 / KRVx_kModel_WorldWidth * 1e6));
  CHECK_FALSE(viewport->hasZoomLevel());
}

TEST_CASE("lat/lng messages and the invalid coordinate") {
  CHECK(KRVLatLngProtoFromCoordinate(kKRVCoordinateInvalid) == nullptr);
  auto p = KRVLatLngProtoFromCoordinate({12.5, -7.25});
  REQUIRE(p);
  const KRVCoordinate back = KRVCoordinateFromLatLngProto(p.get());
  CHECK(back.latitude == 12.5);
  CHECK(back.longitude == -7.25);
  // With only the latitude set, the message decodes as invalid.
  KRVx_TVRRLatLng only_lat;
  only_lat.setLat(3);
  CHECK(KRVCoordinateIsInvalid(KRVCoordinateFromLatLngProto(&only_lat)));
  CHECK(KRVCoordinateIsInvalid(KRVCoordinateFromLatLngProto(nullptr)));
  CHECK(KRVCoordinateIsInvalid(KRVCoordinateFromMapPointProto(nullptr)));
  CHECK(KRVCoordinateIsInvalid(KRVCoordinateFromCamera(nullptr)));
  KRVx_TVGEOMCamera camera;
  // A camera without a location decodes as invalid; once a location is set, its longitude is read
  // back.
  CHECK(KRVCoordinateIsInvalid(KRVCoordinateFromCamera(&camera)));
  auto location = std::make_shared<KRVx_TVGEOMLocation>();
  location->setLatitude(4);
  location->setLongitude(5);
  camera.setLocation(location);
  CHECK(KRVCoordinateFromCamera(&camera).longitude == 5);
}

TEST_CASE("geometry messages by type") {
  KRVx_PXHGeometryProto missing;
  // The type is 5 but no efficient point is set, so the result is invalid.
  missing.setType(KRVx_PXHGeometryProto_GeometryType_GeometryType5);
  CHECK(KRVCoordinateIsInvalid(KRVCoordinateFromGeometryProto(&missing)));
  KRVx_PXHGeometryProto other;
  // Type 2 with a map point still decodes as invalid, because the type, not the member that is
  // present, decides what is read.
  other.setType(KRVx_PXHGeometryProto_GeometryType_GeometryType2);
  other.setMapPoint(KRVMapPointProtoFromCoordinate({1, 1}));
  CHECK(KRVCoordinateIsInvalid(KRVCoordinateFromGeometryProto(&other)));
  CHECK(KRVCoordinateIsInvalid(KRVCoordinateFromGeometryProto(nullptr)));
  KRVx_PXHGeometryProto map_point;
  map_point.setType(KRVx_PXHGeometryProto_GeometryType_GeometryType1);
  map_point.setMapPoint(KRVMapPointProtoFromCoordinate({10, 20}));
  CHECK(KRVCoordinateFromGeometryProto(&map_point).latitude == doctest::Approx(10));

  struct PixelCase {
    int32_t x, y, zoom;
    bool valid;
  } const pixels[] = {{64, 64, 0, true},
                      {10, 20, 23, true},
                      {5, 5, 24, false},
                      {5, 5, -1, false},
                      {0x7fffffff, 3, 0, true}};
  for (const PixelCase& c : pixels) {
    CAPTURE(c.zoom);
    KRVx_PXHGeometryProto g;
    g.setType(KRVx_PXHGeometryProto_GeometryType_GeometryType4);
    g.setPixelPoint(Pixel(c.x, c.y, c.zoom));
    CHECK(KRVCoordinateIsInvalid(KRVCoordinateFromGeometryProto(&g)) == !c.valid);
  }
}

TEST_CASE("pixel points to world points") {
  using krvcore::utils::KRVModelPointFromPixelPointProto;
  constexpr int32_t kHalf = KRVx_kModel_HalfWorldWidth;
  struct Case {
    int32_t x, y, zoom;
    krvcore::model::Point2D expected;
  } const cases[] = {{0, 0, 0, {-kHalf, kHalf}},
                     {64, 64, 0, {0, 0}},
                     {128, 128, 0, {kHalf, -kHalf}},
                     {3, 5, 23, {3 - kHalf, kHalf - 5}}};
  for (const Case& c : cases) {
    CAPTURE(c.zoom);
    bool valid = false;
    CHECK(KRVModelPointFromPixelPointProto(*Pixel(c.x, c.y, c.zoom), &valid) == c.expected);
    CHECK(valid);
  }
  // The flag starts true so the check shows that an out-of-range zoom, 30 here, writes false, and
  // the point comes back as (0, 0).
  bool valid = true;
  CHECK(KRVModelPointFromPixelPointProto(*Pixel(1, 1, 30), &valid) ==
        krvcore::model::Point2D{0, 0});
  CHECK_FALSE(valid);
  CHECK(KRVWorldUnitsPerMeter(0) == krvcore::model::Point2D::worldUnitsPerMeterAtLatitude(0));
}
