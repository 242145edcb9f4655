// Client properties, resource and reverse-geocoding messages: field tables, defaults, secrets and
// hand-built replies.

#include <doctest/doctest.h>

#include <string>

#include "proto/messages/address.pb.h"
#include "proto/messages/client_capabilities.pb.h"
#include "proto/messages/client_information.pb.h"
#include "proto/messages/client_properties.pb.h"
#include "proto/messages/message_table_checks.h"
#include "proto/messages/resourcerequest.pb.h"
#include "proto/messages/reversegeocode.pb.h"
#include "proto/pb_test_bytes.h"

namespace client_properties_messages_cases {

using namespace message_table_checks;

// Each row pairs a descriptor with its name and a number checked by CheckMessageShapes, covering
// messages from several roots.
TEST_CASE("Client property resource and geocoding messages have the fields of their tables") {
  const MessageShape shapes[] = {
      {KRVx_PXHClientPropertiesRequestProto::descriptor, "KRVx_PXHClientPropertiesRequestProto", 45},
      {KRVx_PXHClientPropertiesResponseProto::descriptor, "KRVx_PXHClientPropertiesResponseProto", 5},
      {KRVx_PXHCrumbetTokenProto::descriptor, "KRVx_PXHCrumbetTokenProto", 2},
      {KRVx_PXHClientCapabilitiesProto::descriptor, "KRVx_PXHClientCapabilitiesProto", 6},
      {KRVx_PXHClientInformation_PixelDensity::descriptor, "KRVx_PXHClientInformation_PixelDensity", 2},
      {KRVx_PXHResourceRequestProto::descriptor, "KRVx_PXHResourceRequestProto", 4},
      {KRVx_PXHResourceResponseProto::descriptor, "KRVx_PXHResourceResponseProto", 1},
      {KRVx_PXHResourceResponseProto_Response::descriptor, "KRVx_PXHResourceResponseProto_Response", 5},
      {KRVx_PXHReverseGeocodeResultTypeEnum::descriptor, "KRVx_PXHReverseGeocodeResultTypeEnum", 1},
      {KRVx_PXHReverseGeocodeResultProto::descriptor, "KRVx_PXHReverseGeocodeResultProto", 3},
      {KRVx_PXHReverseGeocodeRequestProto::descriptor, "KRVx_PXHReverseGeocodeRequestProto", 4},
      {KRVx_PXHReverseGeocodeResponseProto::descriptor, "KRVx_PXHReverseGeocodeResponseProto", 3},
      {KRVx_PXHStructuredAddressProto::descriptor, "KRVx_PXHStructuredAddressProto", 7},
  };
  CheckMessageShapes(shapes);
  // Roots that import others build a registry from them; the leaves have none.
  CHECK(KRVx_PXHClientPropertiesRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_PXHResourcerequestRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_PXHReversegeocodeRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_PXHClientCapabilitiesRoot::extensionRegistry() == nullptr);
  CHECK(KRVx_PXHClientInformationRoot::extensionRegistry() == nullptr);
  CHECK(KRVx_PXHAddressRoot::extensionRegistry() == nullptr);

  // 'R' again marks each array field. responseArray is a repeated group, so its replies are parsed
  // between start-group and end-group tags rather than behind length prefixes. Unlike the
  // parameter tables, no packing rule is passed to CheckFieldRows here.
  const FieldRow rows[] = {
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 8, "brindleQidCookie", KRVx_PBTypeString, 'o'},
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 19, "grovixLoggingId2", KRVx_PBTypeString, 'o'},
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 22, "screenPixelDensity", KRVx_PBTypeEnum, 'o'},
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 23, "experimentIdArray", KRVx_PBTypeInt32, 'R'},
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 31, "crumbetToken", KRVx_PBTypeMessage, 'o'},
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 51, "pixelDensity", KRVx_PBTypeMessage, 'o'},
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 55, "expectedUpThroughputBps", KRVx_PBTypeInt64, 'o'},
      {KRVx_PXHClientPropertiesResponseProto::descriptor, 6, "requestFulfillmentTimeMs", KRVx_PBTypeInt64, 'o'},
      {KRVx_PXHCrumbetTokenProto::descriptor, 2, "issueTimestamp", KRVx_PBTypeUInt64, 'o'},
      {KRVx_PXHClientCapabilitiesProto::descriptor, 16, "preferredImageFormatArray", KRVx_PBTypeEnum, 'R'},
      {KRVx_PXHClientInformation_PixelDensity::descriptor, 2, "iosScreenScale", KRVx_PBTypeEnum, 'o'},
      {KRVx_PXHResourceRequestProto::descriptor, 2, "hash_p", KRVx_PBTypeFixed64, 'o'},
      {KRVx_PXHResourceRequestProto::descriptor, 4, "url", KRVx_PBTypeString, 'r'},
      {KRVx_PXHResourceResponseProto::descriptor, 1, "responseArray", KRVx_PBTypeGroup, 'R'},
      {KRVx_PXHResourceResponseProto_Response::descriptor, 4, "hash_p", KRVx_PBTypeFixed64, 'r'},
      {KRVx_PXHResourceResponseProto_Response::descriptor, 6, "body", KRVx_PBTypeData, 'o'},
      {KRVx_PXHReverseGeocodeResultProto::descriptor, 1, "type", KRVx_PBTypeMessage, 'r'},
      {KRVx_PXHReverseGeocodeRequestProto::descriptor, 1, "point", KRVx_PBTypeMessage, 'r'},
      {KRVx_PXHReverseGeocodeResponseProto::descriptor, 1, "status", KRVx_PBTypeEnum, 'r'},
      {KRVx_PXHReverseGeocodeResponseProto::descriptor, 2, "reverseGeocodeResultArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PXHStructuredAddressProto::descriptor, 7, "countryName", KRVx_PBTypeString, 'o'},
  };
  CheckFieldRows(rows);
  // Field 19 keeps its digit as a separate word in its text name.
  CHECK(KRVx_PXHClientPropertiesRequestProto::descriptor()->fieldWithNumber(19)->textFormatName() ==
        "grovix_logging_id_2");
}

TEST_CASE("Client property and geocoding defaults read as listed") {
  // A new request reads these defaults with nothing set: two bools read true and gzipEnabled reads
  // false.
  auto request = KRVx_PXHClientPropertiesRequestProto::message();
  CHECK(request->screenPixelDensity() == KRVx_PXHClientPropertiesRequestProto_ScreenPixelDensity_ScreenPixelDensity1);
  CHECK(request->navigationUsage() == KRVx_PXHClientPropertiesRequestProto_NavigationUsage_NavigationUsage0);
  CHECK(request->voiceCellularDevice());
  CHECK(request->dataCellularDevice());
  CHECK_FALSE(request->gzipEnabled());
  CHECK(KRVx_PXHClientCapabilitiesProto::message()->embedImages());
  CHECK_FALSE(KRVx_PXHClientCapabilitiesProto::message()->htmlBodyOnly());
  CHECK(KRVx_PXHReverseGeocodeRequestProto::message()->maxNumResults() == 1);
  CHECK(KRVx_PXHReverseGeocodeRequestProto::message()->includeStructuredAddress());
}

TEST_CASE("Client property secrets are redacted") {
  // Request fields 8, 18, 20, 31 and 38 must be sensitive, and 1 and 17 must not. Field 31 is the
  // crumbet token message, so the qid set inside it below must also stay hidden.
  const SensitiveField rows[] = {
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 8, true},
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 18, true},
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 20, true},
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 31, true},
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 38, true},
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 1, false},
      {KRVx_PXHClientPropertiesRequestProto::descriptor, 17, false},
      {KRVx_PXHClientPropertiesResponseProto::descriptor, 2, true},
      {KRVx_PXHClientPropertiesResponseProto::descriptor, 4, true},
      {KRVx_PXHClientPropertiesResponseProto::descriptor, 1, false},
  };
  CheckSensitiveFields(rows);

  // Only the cohort and the redacted cookie line may print. Every other value set here is listed
  // as text that must not appear.
  auto request = KRVx_PXHClientPropertiesRequestProto::message();
  request->setCohort("c1");
  request->setBrindleQidCookie("cookie-secret");
  request->setGrovixSignature("sig-secret");
  request->setKestrelAuthToken("auth-secret");
  request->setGrovixApiToken("api-secret");
  request->crumbetToken()->setQid("qid-secret");
  CheckPrinted(*request, {"cookie-secret", "sig-secret", "auth-secret", "api-secret", "qid-secret"},
               {"brindle_qid_cookie: <redacted>", "cohort: \"c1\""});

  // 0a 01 is field 1, newCohort, holding n. 12 03 is field 2, a crumbet token whose own field 1
  // holds q, and 22 02 is field 4 holding kk.
  auto response = KRVx_PXHClientPropertiesResponseProto::parseFromData(
      PBTestBytes("0a 01 6e 12 03 0a 01 71 22 02 6b 6b"));
  CHECK(response->newCohort() == "n");
  CHECK(response->crumbetToken()->qid() == "q");
  CHECK(response->newBrindleQidCookie() == "kk");
  // Field 4 is sensitive, so its quoted value must be absent from the printed response.
  CheckPrinted(*response, {"\"kk\""});
}

TEST_CASE("A group-encoded resource reply parses in order") {
  // Two responses, each between start-group (0b) and end-group (0c) tags.
  const char* hex =
      "0b 12 01 61 18 c8 01 21 01 00 00 00 00 00 00 00 32 02 68 69 3a 01 74 0c "
      "0b 12 01 62 18 b0 02 21 02 00 00 00 00 00 00 00 3a 01 75 0c";
  // Inside each group, 12 is field 2, the url, and 18 c8 01 is field 3, the varint 0x48 + 1 × 128
  // = 200. 21 is field 4, a fixed64 hash of 1; 32 is field 6, the body; 3a is field 7, the content
  // type. The second reply's 18 b0 02 gives 0x30 + 2 × 128 = 304, and it has no field 6.
  auto reply = KRVx_PXHResourceResponseProto::parseFromData(PBTestBytes(hex));
  REQUIRE(reply->responseArray()->count() == 2);
  auto first = std::static_pointer_cast<KRVx_PXHResourceResponseProto_Response>(reply->responseArray()->objectAtIndex(0));
  auto second = std::static_pointer_cast<KRVx_PXHResourceResponseProto_Response>(reply->responseArray()->objectAtIndex(1));
  CHECK(first->url() == "a");
  CHECK(first->responseCode() == 200);
  CHECK(first->hash_p() == 1u);
  CHECK(PBTestHex(first->body()) == "68 69");
  CHECK(first->contentType() == "t");
  CHECK(second->url() == "b");
  CHECK(second->responseCode() == 304);
  CHECK_FALSE(second->hasBody());
  // The write-back reproduces both groups with their start and end tags, so the group framing
  // survives a round trip.
  CHECK(PBTestHex(reply->data()) == hex);

  // A length-delimited field 1 is not a response: it stays unknown.
  auto delimited = KRVx_PXHResourceResponseProto::parseFromData(PBTestBytes("0a 03 12 01 61"));
  // 0a is field 1 with the length-delimited wire type, not the start-group tag 0b, so no reply is
  // added.
  CHECK(delimited->responseArray()->count() == 0);
  CHECK(delimited->unknownFields() != nullptr);
}

TEST_CASE("A resource request writes its fields in number order") {
  // The setters run out of number order: the referer is set first, yet it is written last.
  auto request = KRVx_PXHResourceRequestProto::message();
  request->setReferer("r");
  request->setUrl("u");
  request->setHash_p(0x0102030405060708ull);
  request->clientCapabilities()->setMaxImageWidth(1);
  // 11 is field 2, the hash as a little-endian fixed64. 22 is field 4, the url, and 42 02 is field
  // 8, the capabilities message holding 08 01. 4a is field 9, the referer.
  CHECK(PBTestHex(request->data()) == "11 08 07 06 05 04 03 02 01 22 01 75 42 02 08 01 4a 01 72");
}

TEST_CASE("A reverse geocoding reply without its status still parses") {
  // No field 1 status appears. 12 0c is field 2, one twelve-byte result: its type message holds 08
  // 02 and its field 3 holds an address with thoroughfare S. The trailing 1a 01 is the response's
  // own field 3, the maps result URL.
  auto reply = KRVx_PXHReverseGeocodeResponseProto::parseFromData(
      PBTestBytes("12 0c 0a 02 08 02 12 01 41 1a 03 0a 01 53 1a 01 75"));
  REQUIRE(reply != nullptr);
  // Status is listed as required, yet the parse still returns a message; the absent status reads 0
  // and hasStatus stays false.
  CHECK_FALSE(reply->hasStatus());
  CHECK(reply->status() == 0);
  CHECK(reply->mapsResultUrl() == "u");
  REQUIRE(reply->reverseGeocodeResultArray()->count() == 1);
  auto result = std::static_pointer_cast<KRVx_PXHReverseGeocodeResultProto>(
      reply->reverseGeocodeResultArray()->objectAtIndex(0));
  CHECK(result->type()->type() == 2);
  CHECK(result->structuredAddress()->thoroughfare() == "S");
}

}  // namespace client_properties_messages_cases
