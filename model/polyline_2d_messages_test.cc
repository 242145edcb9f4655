/*
 * Checks that both compact polyline message types decode to the same polyline as the plain
 * latitude and longitude E7 difference arrays, and that messages without a usable line decode to
 * null. It also checks that a polyline encoded into a message and parsed back keeps its vertices
 * at 10^-5 degrees. MakeMessage serializes and reparses each message, so every check runs on what
 * was read from the wire.
 */
#include <doctest/doctest.h>

#include <vector>

#include "model/polyline_2d.h"
#include "model/test_printers.h"
#include "platform/foundation/exception.h"
#include "proto/messages/directions_polyline.pb.h"
#include "proto/messages/rumbow_directions.pb.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_test_bytes.h"

using krvcore::model::Point2D;

namespace {

// Works for either message type, since both expose the same two array accessors and the message
// and parseFromData factories.
template <class Message>
std::shared_ptr<Message> MakeMessage(const std::vector<int32_t>& latitudes,
                                     const std::vector<int32_t>& longitudes) {
  auto message = Message::message();
  for (int32_t v : latitudes) message->latitudeE7DiffArray()->addInt32(v);
  for (int32_t v : longitudes) message->longitudeE7DiffArray()->addInt32(v);
  // Through the wire, so the packed sint32 fields are what is read back.
  return Message::parseFromData(message->data());
}

}  // namespace

TEST_CASE("compact polyline messages decode as their arrays do") {
  // Latitude differences 100 and 5, longitude 1,799,999,990 and 20: the second longitude sum
  // folds to -179.999999 degrees.
  const std::vector<int32_t> latitudes{100, 5}, longitudes{1799999990, 20};
  const auto expected = KRVPolyline2D::polylineWithLatE7DiffArray(latitudes, longitudes);
  REQUIRE(expected);

  auto pxhd = MakeMessage<KRVx_PXHDCompactPolylineProto>(latitudes, longitudes);
  // A simplification value on the message leaves the decoded vertices unchanged; they must still
  // equal those built from the arrays.
  pxhd->setSimplificationWorldUnits(12);
  const auto fromPxhd = KRVPolyline2D::polylineWithPXHDCompactPolylineProto(pxhd.get());
  REQUIRE(fromPxhd);
  CHECK(*fromPxhd == *expected);
  // Vertex 1 is the running sum of both differences, 105 and 1,800,000,010 in E7 units, the latter
  // folded past 180 degrees.
  CHECK(fromPxhd->vertexAtIndex(1) == Point2D::MakeWithLatLong(1.05e-5, -179.999999));

  const auto tvrrd = MakeMessage<KRVx_TVRRDCompactPolyline>(latitudes, longitudes);
  const auto fromTvrrd = KRVPolyline2D::polylineWithTVRRDCompactPolyline(tvrrd.get());
  REQUIRE(fromTvrrd);
  CHECK(*fromTvrrd == *expected);

  // The zig-zag packed bytes of latitude differences -1, 1 and longitude 2, 0 by hand.
  const auto handMade =
      KRVx_TVRRDCompactPolyline::parseFromData(PBTestBytes("0a 02 01 02 12 02 04 00"));
  const auto fromBytes = KRVPolyline2D::polylineWithTVRRDCompactPolyline(handMade.get());
  REQUIRE(fromBytes);
  CHECK(*fromBytes == *KRVPolyline2D::polylineWithLatE7DiffArray({-1, 1}, {2, 0}));
}

// Each case lacks a decodable line: nothing at all, arrays of different lengths, or an empty
// latitude array.
TEST_CASE("compact polyline messages without a line decode to none") {
  struct Case {
    const char* name;
    std::vector<int32_t> latitudes, longitudes;
  };
  const Case cases[] = {
      {"no vertices", {}, {}},
      {"fewer longitudes", {1, 2}, {3}},
      {"no latitudes", {}, {3}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const auto pxhd = MakeMessage<KRVx_PXHDCompactPolylineProto>(c.latitudes, c.longitudes);
    CHECK_FALSE(KRVPolyline2D::polylineWithPXHDCompactPolylineProto(pxhd.get()));
    const auto tvrrd = MakeMessage<KRVx_TVRRDCompactPolyline>(c.latitudes, c.longitudes);
    CHECK_FALSE(KRVPolyline2D::polylineWithTVRRDCompactPolyline(tvrrd.get()));
  }
  CHECK_FALSE(KRVPolyline2D::polylineWithPXHDCompactPolylineProto(nullptr));
  CHECK_FALSE(KRVPolyline2D::polylineWithTVRRDCompactPolyline(nullptr));
  // An empty polyline has no compact arrays, so it encodes to no message.
  CHECK_FALSE(KRVPolyline2D().TVRRDCompactPolylineValue());

  // The arrays are read as int32 values; an array of another type is refused, not reinterpreted.
  auto wide = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeInt64);
  // An int64 array: reading it through int32AtIndex must throw platform::Exception.
  wide->addInt64(1);
  CHECK_THROWS_AS(KRVPolyline2D::polylineWithLatE7DiffArrayLngE7DiffArray(*wide, *wide),
                  platform::Exception);
}

TEST_CASE("a polyline encodes into a compact polyline message and back") {
  const auto original = KRVPolyline2D::polylineWithCoordinates(
      {{48.85837, 2.29448}, {48.85837, 2.294481}, {48.86, 2.3}, {-33.86785, 151.20732}});
  const auto message = original->TVRRDCompactPolylineValue();
  REQUIRE(message);
  const auto arrays = original->compactPolylineArrays();
  REQUIRE(arrays);
  // The message arrays must carry exactly the differences that compactPolylineArrays computed.
  CHECK(KRVx_MakeInt32VectorFromPBArray(*message->latitudeE7DiffArray()) ==
        arrays->latitudeE7DiffArray);
  CHECK(KRVx_MakeInt32VectorFromPBArray(*message->longitudeE7DiffArray()) ==
        arrays->longitudeE7DiffArray);

  // Over the wire and back: the vertices at 10^-5 degrees, the repeated one dropped.
  const auto parsed = KRVx_TVRRDCompactPolyline::parseFromData(message->data());
  const auto decoded = KRVPolyline2D::polylineWithTVRRDCompactPolyline(parsed.get());
  REQUIRE(decoded);
  REQUIRE(decoded->numberOfVertices() == 3);
  // Vertex 1 repeats vertex 0 at 10^-5 degrees, so decoded vertices 0, 1 and 2 map to original
  // indices 0, 2 and 3.
  const uint64_t kept[] = {0, 2, 3};
  for (uint64_t i = 0; i < 3; ++i) {
    const Point2D v = original->vertexAtIndex(kept[i]);
    // Each decoded vertex equals the original rounded to whole E5 units and rebuilt from degrees.
    CHECK(decoded->vertexAtIndex(i) ==
          Point2D::MakeWithLatLong(v.latitudeE5() * 1e-5, v.longitudeE5() * 1e-5));
  }
}
