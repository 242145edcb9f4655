// The request messages the service builds, read back by protobufjs from the repository's
// schemas, groups included: an independent check of the bytes that reach the server.

#include "panoramas/kerbline_proto_util.h"

#include <doctest/doctest.h>

#include <filesystem>

#include "panoramas/kerbline_panorama_request.h"
#include "panoramas/kerbline_service.h"
#include "platform/foundation/value.h"
#include "proto/messages/client_capabilities.pb.h"
#include "proto/messages/kerbline.pb.h"
#include "proto/pb_test_support.h"
#include "tests/support/test_paths.h"

namespace {

// Hex-encodes the bytes, has the test helper decode them as a request message against the schema
// file, and parses the JSON it returns. The test stops at once if the tool is not installed or if
// decoding fails, with the helper's output as the message.
platform::Value DecodeWithProtobufjs(const platform::Data& bytes) {
  REQUIRE_MESSAGE(std::filesystem::exists(krv_testing::RepoRoot() + "/tools/wirecheck/node_modules/protobufjs"),
                  "protobufjs is not installed: run npm ci in tools/wirecheck");
  // Each byte becomes two lower-case digits, high nibble first, so 0x1f gives "1f".
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  bool ok = false;
  const std::string json =
      PBTestRunMessageCheck("decode", "krv.pxh.KerblineRequestProto", hex, &ok,
                            "proto/messages/kerbline.proto");
  REQUIRE_MESSAGE(ok, json);
  auto value = platform::Value::fromJSON(json);
  REQUIRE(value.has_value());
  return *value;
}

// Reads a decoded repeated field into 64-bit integers, so that it compares directly with a vector
// literal.
std::vector<int64_t> Numbers(const platform::Value& array) {
  std::vector<int64_t> numbers;
  for (size_t i = 0; i < array.size(); ++i) numbers.push_back(array.at(i).intValue());
  return numbers;
}

}  // namespace

TEST_CASE("A search message decodes in protobufjs to the fields the builders set") {
  // Made first but decoded after the plain search, so the two messages are checked one after the
  // other.
  auto request = KRVKerblinePanoramaRequest::thumbnailRequest({-33.8675, 151.2099}, 40, 30);
  auto message = KRVKerblineService::panoramaRequest(
      KRVKerblinePanoramaRequest(std::nullopt, {-33.8675, 151.2099}, 75));
  const platform::Value search = DecodeWithProtobufjs(message->data());
  // A search sets no identifier, so the field must be absent from the wire, not merely empty.
  CHECK(search.find("panoId") == nullptr);
  // -33.8675 degrees is sent as -33867500 millionths.
  CHECK(search["latLon"]["latitudeE6"].intValue() == -33867500);
  CHECK(search["latLon"]["longitudeE6"].intValue() == 151209900);
  // A non-zero radius is sent as given, here 75.
  CHECK(search["searchRadiusMeters"].intValue() == 75);
  CHECK(search["metadata"]["needsLinkStreetRange"].boolValue() == false);
  CHECK(search["metadata"]["fetchDepthMap"].boolValue());
  CHECK(search["metadata"]["fetchPanoMap"].boolValue());
  const platform::Value& tiles = search["tiles"];
  CHECK(tiles["tileSize"].intValue() == 512);
  // Every panorama message asks for the zoom-0 tile, with a single index at 0, 0.
  CHECK(tiles["zoom"].intValue() == 0);
  CHECK(Numbers(tiles["clientCapabilities"]["preferredImageFormat"]) ==
        std::vector<int64_t>{0, 3, 2, 1});
  REQUIRE(tiles["index"].size() == 1);
  CHECK(tiles["index"].at(0)["tileXindex"].intValue() == 0);
  // A plain search asks for no thumbnail.
  CHECK(search.find("thumbnail") == nullptr);

  const platform::Value thumbnail =
      DecodeWithProtobufjs(KRVKerblineService::panoramaRequest(*request)->data());
  CHECK(thumbnail["thumbnail"]["width"].intValue() == 40);
  CHECK(thumbnail["thumbnail"]["height"].intValue() == 30);
  // The thumbnail request is a radius-0 search, and radius 0 is left out of the message.
  CHECK(thumbnail.find("searchRadiusMeters") == nullptr);

  // An identifier together with the invalid coordinate sends the identifier alone.
  auto byID = KRVKerblineService::panoramaRequest(
      KRVKerblinePanoramaRequest("pano-a", kKRVCoordinateInvalid, 0));
  const platform::Value identified = DecodeWithProtobufjs(byID->data());
  CHECK(identified["panoId"].stringValue() == "pano-a");
  CHECK(identified.find("latLon") == nullptr);
}

TEST_CASE("Tile messages and the request builder decode in protobufjs") {
  // Zoom 3 at x 5, y 2. The identifier is set afterwards, as the service does for tile requests.
  auto tile = KRVKerblineService::tileRequestForZoom(3, 5, 2);
  tile->setPanoId("pano-b");
  const platform::Value decoded = DecodeWithProtobufjs(tile->data());
  CHECK(decoded["panoId"].stringValue() == "pano-b");
  // Tile messages carry no metadata group, unlike panorama messages.
  CHECK(decoded.find("metadata") == nullptr);
  CHECK(decoded["tiles"]["zoom"].intValue() == 3);
  REQUIRE(decoded["tiles"]["index"].size() == 1);
  CHECK(decoded["tiles"]["index"].at(0)["tileXindex"].intValue() == 5);
  CHECK(decoded["tiles"]["index"].at(0)["tileYindex"].intValue() == 2);

  const platform::Value built =
      DecodeWithProtobufjs(KRVKerblineProtoUtil::kerblineRequestBuilder()->data());
  // The bare builder sets only the throttling flag and the renderer list.
  CHECK(built["clientSideThrottlingSupported"].boolValue());
  CHECK(Numbers(built["renderer"]) == std::vector<int64_t>{3});
}

TEST_CASE("A reply is empty only without every content field and without throttled") {
  auto reply = KRVx_PXHKerblineResponseProto::message();
  // A freshly made reply has no fields set, so it counts as empty.
  CHECK(KRVKerblineProtoUtil::isResponseEmpty(*reply));
  // Setting throttled, even to false, is enough to make the reply non-empty.
  reply->setThrottled(false);
  CHECK_FALSE(KRVKerblineProtoUtil::isResponseEmpty(*reply));
  auto navigation = KRVx_PXHKerblineResponseProto::message();
  // An empty navigation image group on its own also counts as content.
  navigation->setNavigationImage(KRVx_PXHKerblineResponseProto_NavigationImage::message());
  CHECK_FALSE(KRVKerblineProtoUtil::isResponseEmpty(*navigation));
}
