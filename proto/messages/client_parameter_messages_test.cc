// Client parameter messages: field tables, defaults, secrets and hand-built replies.

#include <doctest/doctest.h>

#include <set>
#include <string>

#include "proto/messages/client_parameters.pb.h"
#include "proto/messages/message_table_checks.h"
#include "proto/messages/photo_metadata.pb.h"
#include "proto/pb_test_bytes.h"

namespace client_parameter_messages_cases {

using namespace message_table_checks;

// Each shape pairs a descriptor with its expected name and a number that CheckMessageShapes
// checks. Partner apps has 0, which matches the later case in which everything it parses stays
// unknown.
TEST_CASE("Client parameter messages have the fields of their tables") {
  const MessageShape shapes[] = {
      {KRVx_PXHClientParametersRequestProto::descriptor, "KRVx_PXHClientParametersRequestProto", 2},
      {KRVx_PXHClientParametersRequestInfoProto::descriptor, "KRVx_PXHClientParametersRequestInfoProto", 4},
      {KRVx_PXHClientParametersResponseProto::descriptor, "KRVx_PXHClientParametersResponseProto", 1},
      {KRVx_PXHParameterGroupProto::descriptor, "KRVx_PXHParameterGroupProto", 28},
      {KRVx_PXHEnableFeatureParametersProto::descriptor, "KRVx_PXHEnableFeatureParametersProto", 122},
      {KRVx_PXHApiParametersProto::descriptor, "KRVx_PXHApiParametersProto", 2},
      {KRVx_PXHNavigationParametersProto::descriptor, "KRVx_PXHNavigationParametersProto", 73},
      {KRVx_PXHServerSettingParametersProto::descriptor, "KRVx_PXHServerSettingParametersProto", 8},
      {KRVx_PXHTileZoomProgressionProto::descriptor, "KRVx_PXHTileZoomProgressionProto", 2},
      {KRVx_PXHRegionalZoomMappingProto::descriptor, "KRVx_PXHRegionalZoomMappingProto", 5},
      {KRVx_PXHQleTileProto::descriptor, "KRVx_PXHQleTileProto", 4},
      {KRVx_PXHVectorMapsParametersProto::descriptor, "KRVx_PXHVectorMapsParametersProto", 27},
      {KRVx_PXHLoggingParametersProto::descriptor, "KRVx_PXHLoggingParametersProto", 14},
      {KRVx_PXHCustomTileTypeExpirationGroupProto::descriptor, "KRVx_PXHCustomTileTypeExpirationGroupProto", 2},
      {KRVx_PXHTileTypeExpirationParametersProto::descriptor, "KRVx_PXHTileTypeExpirationParametersProto", 3},
      {KRVx_PXHTextToSpeechParametersProto::descriptor, "KRVx_PXHTextToSpeechParametersProto", 4},
      {KRVx_PXHPromoParametersProto::descriptor, "KRVx_PXHPromoParametersProto", 10},
      {KRVx_PXHImageryViewerParametersProto::descriptor, "KRVx_PXHImageryViewerParametersProto", 22},
      {KRVx_PXHHvqReportingParametersProto::descriptor, "KRVx_PXHHvqReportingParametersProto", 9},
      {KRVx_PXHEmergencyMenuItemParametersProto::descriptor, "KRVx_PXHEmergencyMenuItemParametersProto", 1},
      {KRVx_PXHEmergencyMenuItemParametersProto_EmergencyMenuItemProto::descriptor,
       "KRVx_PXHEmergencyMenuItemParametersProto_EmergencyMenuItemProto", 6},
      {KRVx_PXHPromptToRateAppParametersProto::descriptor, "KRVx_PXHPromptToRateAppParametersProto", 2},
      {KRVx_PXHUserPreferencesParametersProto::descriptor, "KRVx_PXHUserPreferencesParametersProto", 2},
      {KRVx_PXHClientUrlParametersProto::descriptor, "KRVx_PXHClientUrlParametersProto", 14},
      {KRVx_PXHSearchParametersProto::descriptor, "KRVx_PXHSearchParametersProto", 11},
      {KRVx_PXHPlaceSheetParametersProto::descriptor, "KRVx_PXHPlaceSheetParametersProto", 7},
      {KRVx_PXHUserGeneratedContentParametersProto::descriptor, "KRVx_PXHUserGeneratedContentParametersProto", 54},
      {KRVx_PXHOfflineMapsParametersProto::descriptor, "KRVx_PXHOfflineMapsParametersProto", 41},
      {KRVx_PXHPartnerAppsParametersProto::descriptor, "KRVx_PXHPartnerAppsParametersProto", 0},
      {KRVx_PXHSuggestParametersProto::descriptor, "KRVx_PXHSuggestParametersProto", 7},
      {KRVx_PXHTardoParametersProto::descriptor, "KRVx_PXHTardoParametersProto", 20},
      {KRVx_PXHMapMovementRequeryParametersProto::descriptor, "KRVx_PXHMapMovementRequeryParametersProto", 3},
      {KRVx_PXHPassiveAssistParametersProto::descriptor, "KRVx_PXHPassiveAssistParametersProto", 17},
  };
  CheckMessageShapes(shapes);
  // The root of these messages must provide an extension registry.
  CHECK(KRVx_PXHClientParametersRoot::extensionRegistry() != nullptr);

  // Each row gives a descriptor, field number, accessor name, type and a letter, and 'R' appears
  // on each row whose name ends in Array. Feature switch numbers 2 and 55 both carry the name
  // locationSharing, while the accessors tell them apart as locationSharing and locationSharing55.
  const FieldRow rows[] = {
      {KRVx_PXHClientParametersRequestProto::descriptor, 1, "parameterGroupArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PXHClientParametersRequestInfoProto::descriptor, 1, "openglEs1XSupported", KRVx_PBTypeBool, 'o'},
      {KRVx_PXHClientParametersRequestInfoProto::descriptor, 4, "brushsvClientProperties", KRVx_PBTypeMessage, 'o'},
      {KRVx_PXHParameterGroupProto::descriptor, 1, "type", KRVx_PBTypeEnum, 'o'},
      {KRVx_PXHParameterGroupProto::descriptor, 2, "hash_p", KRVx_PBTypeFixed64, 'o'},
      {KRVx_PXHParameterGroupProto::descriptor, 39, "paintParameters", KRVx_PBTypeMessage, 'o'},
      {KRVx_PXHParameterGroupProto::descriptor, 55, "passiveAssist", KRVx_PBTypeMessage, 'o'},
      {KRVx_PXHEnableFeatureParametersProto::descriptor, 2, "locationSharing", KRVx_PBTypeBool, 'o'},
      {KRVx_PXHEnableFeatureParametersProto::descriptor, 55, "locationSharing", KRVx_PBTypeBool, 'o'},
      {KRVx_PXHEnableFeatureParametersProto::descriptor, 133, "enableForceTouchGestureOnMap", KRVx_PBTypeBool, 'o'},
      {KRVx_PXHNavigationParametersProto::descriptor, 2, "hmmOffRoadLikelihoodThreshold", KRVx_PBTypeFixed32, 'o'},
      {KRVx_PXHNavigationParametersProto::descriptor, 47, "hmmStayOnRouteLikelihoodWeight", KRVx_PBTypeFloat, 'o'},
      {KRVx_PXHServerSettingParametersProto::descriptor, 5, "twistlePassword", KRVx_PBTypeString, 'o'},
      {KRVx_PXHRegionalZoomMappingProto::descriptor, 2, "tileZoomArray", KRVx_PBTypeInt32, 'R'},
      {KRVx_PXHQleTileProto::descriptor, 4, "tileIndexY", KRVx_PBTypeInt32, 'r'},
      {KRVx_PXHVectorMapsParametersProto::descriptor, 13, "spotlightLabelVisibility", KRVx_PBTypeEnum, 'o'},
      {KRVx_PXHVectorMapsParametersProto::descriptor, 25, "defaultCameraZoom", KRVx_PBTypeFloat, 'o'},
      {KRVx_PXHCustomTileTypeExpirationGroupProto::descriptor, 2, "tileTypeArray", KRVx_PBTypeEnum, 'R'},
      {KRVx_PXHTileTypeExpirationParametersProto::descriptor, 3, "customExpireArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PXHHvqReportingParametersProto::descriptor, 7, "minimumDistanceBetweenBurstsMeters", KRVx_PBTypeDouble, 'o'},
      {KRVx_PXHHvqReportingParametersProto::descriptor, 2, "chargedBurstIntervalMs", KRVx_PBTypeInt64, 'o'},
      {KRVx_PXHEmergencyMenuItemParametersProto::descriptor, 1, "menuItemArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PXHImageryViewerParametersProto::descriptor, 16, "galleryIntentTo360Tab", KRVx_PBTypeBool, 'o'},
      {KRVx_PXHOfflineMapsParametersProto::descriptor, 25, "maxOfflineRegionAreaSqkm", KRVx_PBTypeInt64, 'o'},
      {KRVx_PXHPassiveAssistParametersProto::descriptor, 19, "cacheEpoch", KRVx_PBTypeUInt32, 'o'},
  };
  // None of these tables writes a field packed.
  CheckFieldRows(rows, Packing::EveryRow);

  // Names whose snake-case form the runtime would not derive keep the schema's text name.
  CHECK(KRVx_PXHClientParametersRequestInfoProto::descriptor()->fieldWithNumber(1)->textFormatName() ==
        "opengl_es_1x_supported");
  CHECK(KRVx_PXHImageryViewerParametersProto::descriptor()->fieldWithNumber(16)->textFormatName() ==
        "gallery_intent_to_360_tab");
}

// The set holds field numbers. The loop walks every field of the descriptor, so any switch missing
// from the set must default to false.
TEST_CASE("Feature switches read their listed defaults") {
  // The switches that are on unless the servers say otherwise; every other one is off.
  const std::set<uint32_t> onByDefault = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,  12,  13,  14, 15, 16,
                                          17, 18, 19, 22, 23, 24, 25, 27, 32, 34, 37, 39, 56, 62, 113, 125};
  // The message is made before the loop but read only after it, so its generated accessors must
  // agree with the descriptor defaults.
  auto message = KRVx_PXHEnableFeatureParametersProto::message();
  for (const KRVx_PBFieldDescriptor* field : KRVx_PXHEnableFeatureParametersProto::descriptor()->fields()) {
    CAPTURE(field->number());
    CHECK(field->defaultValue().valueBool == (onByDefault.count(field->number()) != 0));
  }
  // Number 2 is in the on set and 55 is not, so the two fields sharing the locationSharing name
  // read true and false.
  CHECK(message->locationSharing());
  CHECK_FALSE(message->locationSharing55());
  CHECK(message->zenrinCarNavSensorRestrictions());
  CHECK_FALSE(message->enableLocalCalendarSkylogLogging());
}

TEST_CASE("Parameter groups read their listed numeric and text defaults") {
  auto navigation = KRVx_PXHNavigationParametersProto::message();
  // The off-road threshold is a fixed32 field, hence the unsigned literal; the next check shows a
  // signed default kept at -1.
  CHECK(navigation->hmmOffRoadLikelihoodThreshold() == 650000u);
  CHECK(navigation->navigationRmiPromoTriggerRerouteCount() == -1);
  CHECK(navigation->hmmStayOnRouteLikelihoodWeight() == 20.0f);
  CHECK(navigation->estimatedBatteryLifeSeconds() == 14400);
  CHECK(KRVx_PXHRegionalZoomMappingProto::message()->maxCameraZoom() == 22);
  CHECK(KRVx_PXHVectorMapsParametersProto::message()->defaultCameraZoom() == 15.0f);
  CHECK(KRVx_PXHVectorMapsParametersProto::message()->pertileDurationInMinutes() == 10080);
  CHECK(KRVx_PXHTileTypeExpirationParametersProto::message()->defaultExpirationSeconds() == 2592000);
  CHECK(KRVx_PXHLoggingParametersProto::message()->eventExpirationMinutes() == 20160);
  CHECK(KRVx_PXHImageryViewerParametersProto::message()->productId() == "pxh.iv");
  CHECK(KRVx_PXHHvqReportingParametersProto::message()->minimumDistanceBetweenBurstsMeters() == 25.0);
  CHECK(KRVx_PXHHvqReportingParametersProto::message()->chargedBurstIntervalMs() == 480000);
  CHECK(KRVx_PXHUserGeneratedContentParametersProto::message()->photoUploadJpegQualityPercent() == -1);
  CHECK(KRVx_PXHOfflineMapsParametersProto::message()->regionSelectMaxZoom() == 12.0f);
  CHECK(KRVx_PXHOfflineMapsParametersProto::message()->maxOfflineRegionAreaSqkm() == 117649);
  CHECK(KRVx_PXHPassiveAssistParametersProto::message()->nextDestinationNotificationSheetDismissalFollowupProbability() ==
        0.1f);
  // A new group reads the enum's Type0 value as its type.
  CHECK(KRVx_PXHParameterGroupProto::message()->type() == KRVx_PXHParameterGroupProto_Type_Type0);

  // URL defaults: the host is ours to choose, the path and query are not.
  auto endsWith = [](const std::string& text, const std::string& tail) {
    // The size comparison comes first, so text shorter than the tail gives false instead of
    // computing a wrapped-around offset.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  };
  CHECK(endsWith(KRVx_PXHServerSettingParametersProto::message()->panoramaReportProblemUrl(), "/imagery"));
  CHECK(endsWith(KRVx_PXHVectorMapsParametersProto::message()->iconBaseUrl(), "/tiles/"));
  CHECK(endsWith(KRVx_PXHClientUrlParametersProto::message()->placeQuestionsLearnMoreUrl(),
                 "/pxh/?p=place_questions"));
  CHECK(endsWith(KRVx_PXHImageryViewerParametersProto::message()->geoPhotoMetadataSingleImageUrl(),
                 "/panometa/si/v1"));
}

TEST_CASE("The server password never shows in text or descriptions") {
  auto response = KRVx_PXHClientParametersResponseProto::message();
  auto group = KRVx_PXHParameterGroupProto::message();
  // The password and the URL are set on the same server-setting group, so the printed output must
  // keep one and hide the other.
  group->serverSetting()->setTwistlePassword("hunter2");
  group->serverSetting()->setPxhServerUrl("https://a.example/");
  // Adding the group to a response checks that redaction still holds when the field is printed
  // inside a nested message.
  response->parameterGroupArray()->addObject(group);
  // Field 5, the password, must be marked sensitive, and field 1, the URL, must not.
  const SensitiveField fields[] = {
      {KRVx_PXHServerSettingParametersProto::descriptor, 5, true},
      {KRVx_PXHServerSettingParametersProto::descriptor, 1, false},
  };
  CheckSensitiveFields(fields);
  // The first list holds text that must not appear, and the second holds text that must. Printed
  // alone, the group shows the field name with a redacted value.
  CheckPrinted(*group->serverSetting(), {}, {"twistle_password: <redacted>"});
  CheckPrinted(*response, {"hunter2"}, {"https://a.example/"});
}

TEST_CASE("The two location sharing switches keep their own numbers and has-bits") {
  // 10 00 is field 2 as a varint holding 0. b8 03 is the varint 0x38 + 3 × 128 = 440 = 55 << 3,
  // field 55 as a varint, followed by 01.
  auto features = KRVx_PXHEnableFeatureParametersProto::parseFromData(PBTestBytes("10 00 b8 03 01"));
  CHECK(features->hasLocationSharing());
  // Field 2 is present but false even though its default is true, so the has-bit and the value are
  // checked separately.
  CHECK_FALSE(features->locationSharing());
  CHECK(features->hasLocationSharing55());
  CHECK(features->locationSharing55());
  // Writing back gives the same five bytes, each field under its own number.
  CHECK(PBTestHex(features->data()) == "10 00 b8 03 01");

  auto only55 = KRVx_PXHEnableFeatureParametersProto::message();
  only55->setLocationSharing55(true);
  // Setting only field 55 leaves field 2 unset, so nothing is written for it despite its default
  // of true.
  CHECK_FALSE(only55->hasLocationSharing());
  CHECK(PBTestHex(only55->data()) == "b8 03 01");
}

TEST_CASE("Parameter group envelopes parse and write back hand-built bytes") {
  struct Case {
    const char* title;
    const char* hex;
    bool typeKnown;
    int32_t type;
  };
  // Case one: 11 is field 2 as a fixed64 over eight little-endian bytes. 2a 03 is field 5 holding
  // the server URL, and 98 06 is 24 + 6 × 128 = 792 = 99 << 3, an unknown varint field. Case two:
  // ba 02 is 314 = 39 << 3 | 2, and ba 03 is 442 = 55 << 3 | 2.
  const Case cases[] = {
      // type 3, a hash, a server-setting group and an unknown field 99.
      {"server settings with unknown field", "08 03 11 01 02 03 04 05 06 07 08 2a 03 0a 01 61 98 06 01", true, 3},
      // type 37 with paint parameters left empty, and a passive-assist group.
      {"paint parameters and passive assist", "08 25 ba 02 00 ba 03 02 08 01", true, 37},
      // The highest valid type, with no matching group field.
      {"type without group", "08 54", true, 84},
      // 85 is not a group type: it goes to the unknown fields.
      {"invalid type", "08 55", false, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.title);
    auto group = KRVx_PXHParameterGroupProto::parseFromData(PBTestBytes(c.hex));
    REQUIRE(group != nullptr);
    // For the rejected 85, hasType is false and type reads 0, while the write-back still
    // reproduces 08 55.
    CHECK(group->hasType() == c.typeKnown);
    CHECK(group->type() == c.type);
    // Each envelope must write back byte for byte, so known fields, the empty paint group and
    // unknown fields all keep their encoding. In these inputs the unknown fields already come
    // last.
    CHECK(PBTestHex(group->data()) == c.hex);
  }
  auto group = KRVx_PXHParameterGroupProto::parseFromData(PBTestBytes(cases[0].hex));
  // The fixed64 bytes 01 through 08 are little-endian, so 01 becomes the lowest byte.
  CHECK(group->hash_p() == 0x0807060504030201ull);
  CHECK(group->serverSetting()->pxhServerUrl() == "a");
  CHECK(group->unknownFields() != nullptr);
  auto paint = KRVx_PXHParameterGroupProto::parseFromData(PBTestBytes(cases[1].hex));
  CHECK(paint->hasPaintParameters());
  CHECK(paint->passiveAssist()->nextDestinationNotificationSheetEnabled());
}

TEST_CASE("Partner apps parameters keep any content as unknown fields") {
  // Three fields in three wire types: 08 is a varint for field 1, 12 is two length-delimited bytes
  // for field 2, and 1d is a fixed32 for field 3.
  const char* hex = "08 01 12 02 68 69 1d 00 00 80 3f";
  // With no declared fields, all three are kept as unknown fields and written back unchanged.
  auto partner = KRVx_PXHPartnerAppsParametersProto::parseFromData(PBTestBytes(hex));
  CHECK(partner->unknownFields() != nullptr);
  CHECK(PBTestHex(partner->data()) == hex);
}

TEST_CASE("Imagery front-end types and ad styles accept only their numbers") {
  // Each row gives a validity function, a number, and whether that number must be accepted. 84 is
  // accepted and -1 refused for parameter group types. Label visibility refuses 2, and tile types
  // refuse 1 but accept 35, so the valid numbers need not form a run from 0.
  const EnumNumber cases[] = {
      {KRVx_TVRRSHImageFrontendType_IsValidValue, 0, true},
      {KRVx_TVRRSHImageFrontendType_IsValidValue, 10, true},
      {KRVx_TVRRSHImageFrontendType_IsValidValue, 11, false},
      {KRVx_PXHAdsParametersProto_PlaceSheetAdStyle_IsValidValue, 2, true},
      {KRVx_PXHAdsParametersProto_PlaceSheetAdStyle_IsValidValue, 3, false},
      {KRVx_PXHParameterGroupProto_Type_IsValidValue, 84, true},
      {KRVx_PXHParameterGroupProto_Type_IsValidValue, -1, false},
      {KRVx_PXHVectorMapsParametersProto_LabelVisibility_IsValidValue, 2, false},
      {KRVx_PXHMapTileProto_TileTypeEnum_IsValidValue, 1, false},
      {KRVx_PXHMapTileProto_TileTypeEnum_IsValidValue, 35, true},
  };
  CheckEnumNumbers(cases);
}

}  // namespace client_parameter_messages_cases
