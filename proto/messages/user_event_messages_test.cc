// User event messages: field tables, enum validity by number, the defaults of click tracking
// and location descriptors, and hand-built event and reply bytes.

#include <doctest/doctest.h>

#include <string>

#include "proto/messages/click_tracking_cgi.pb.h"
#include "proto/messages/data_element.pb.h"
#include "proto/messages/eventid.pb.h"
#include "proto/messages/graft.pb.h"
#include "proto/messages/location_descriptor.pb.h"
#include "proto/messages/message_table_checks.h"
#include "proto/messages/p_x_h_user_event3.pb.h"
#include "proto/messages/rumbow_directions.pb.h"
#include "proto/messages/searchbox_stats.pb.h"
#include "proto/messages/user_action_enum.pb.h"
#include "proto/messages/user_event3.pb.h"
#include "proto/messages/user_event3_enums.pb.h"
#include "proto/messages/user_event3_request.pb.h"
#include "proto/messages/visual_element_lite.pb.h"
#include "proto/pb_test_bytes.h"

namespace user_event_messages_cases {

using namespace message_table_checks;

TEST_CASE("User event messages have the fields of their tables") {
  // The response proto's count of 0 matters below: with no declared fields, everything a reply
  // carries is unknown to it.
  const MessageShape shapes[] = {
      {KRVx_PXHUserEvent3::descriptor, "KRVx_PXHUserEvent3", 9},
      {KRVx_PXHPrefetchUpgrade::descriptor, "KRVx_PXHPrefetchUpgrade", 2},
      {KRVx_PXHPersonalizationEventProto::descriptor, "KRVx_PXHPersonalizationEventProto", 9},
      {KRVx_PXHViewportUpdate::descriptor, "KRVx_PXHViewportUpdate", 3},
      {KRVx_PXHUserEvent3RequestProto::descriptor, "KRVx_PXHUserEvent3RequestProto", 2},
      {KRVx_PXHUserEvent3ResponseProto::descriptor, "KRVx_PXHUserEvent3ResponseProto", 0},
      {KRVx_LOGPXHLoggedUserEvent3::descriptor, "KRVx_LOGPXHLoggedUserEvent3", 13},
      {KRVx_LOGPXHUserInteraction::descriptor, "KRVx_LOGPXHUserInteraction", 8},
      {KRVx_LOGPXHUserInteraction_Params::descriptor, "KRVx_LOGPXHUserInteraction_Params", 2},
      {KRVx_LOGPXHVisualElement::descriptor, "KRVx_LOGPXHVisualElement", 2},
      {KRVx_LOGPXHVisualElementImpressions::descriptor, "KRVx_LOGPXHVisualElementImpressions", 2},
      {KRVx_LOGPXHVisualElementImpressions_Impression::descriptor,
       "KRVx_LOGPXHVisualElementImpressions_Impression", 4},
      {KRVx_LOGPXHAppEvent::descriptor, "KRVx_LOGPXHAppEvent", 4},
      {KRVx_LOGPXHAppEvent_ExternalAppInvocationParams::descriptor,
       "KRVx_LOGPXHAppEvent_ExternalAppInvocationParams", 5},
      {KRVx_LOGPXHAppEvent_NewVersionParams::descriptor, "KRVx_LOGPXHAppEvent_NewVersionParams", 2},
      {KRVx_LOGPXHAppEvent_UserPreferences::descriptor, "KRVx_LOGPXHAppEvent_UserPreferences", 20},
      {KRVx_LOGPXHDeviceState::descriptor, "KRVx_LOGPXHDeviceState", 4},
      {KRVx_LOGPXHBatteryState::descriptor, "KRVx_LOGPXHBatteryState", 4},
      {KRVx_LOGPXHNetworkState::descriptor, "KRVx_LOGPXHNetworkState", 11},
      {KRVx_LOGPXHDiskState::descriptor, "KRVx_LOGPXHDiskState", 1},
      {KRVx_LOGPXHDynamicReroutingEvent::descriptor, "KRVx_LOGPXHDynamicReroutingEvent", 2},
      {KRVx_LOGPXHNavigationSession::descriptor, "KRVx_LOGPXHNavigationSession", 44},
      {KRVx_LOGPXHPageActivatedEvent::descriptor, "KRVx_LOGPXHPageActivatedEvent", 2},
      {KRVx_LOGPXHPlaceSheetParams::descriptor, "KRVx_LOGPXHPlaceSheetParams", 4},
      {KRVx_LOGPXHAdParams::descriptor, "KRVx_LOGPXHAdParams", 3},
      {KRVx_LOCULatLng::descriptor, "KRVx_LOCULatLng", 2},
      {KRVx_LOCUFeatureIdProto::descriptor, "KRVx_LOCUFeatureIdProto", 2},
      {KRVx_LOCULocationDescriptor::descriptor, "KRVx_LOCULocationDescriptor", 15},
      {KRVx_EIDEventIdMessage::descriptor, "KRVx_EIDEventIdMessage", 3},
      {KRVx_EIDClientEventIdMessage::descriptor, "KRVx_EIDClientEventIdMessage", 2},
      {KRVx_LOGClickTrackingCGI::descriptor, "KRVx_LOGClickTrackingCGI", 14},
      {KRVx_LOGDataElement::descriptor, "KRVx_LOGDataElement", 1},
      {KRVx_LOGVisualElementTreeRef::descriptor, "KRVx_LOGVisualElementTreeRef", 5},
      {KRVx_LOGVisualElementLiteProto::descriptor, "KRVx_LOGVisualElementLiteProto", 8},
      {KRVx_LOGSBSearchboxStats::descriptor, "KRVx_LOGSBSearchboxStats", 42},
      {KRVx_PXHDCompactPolylineProto::descriptor, "KRVx_PXHDCompactPolylineProto", 3},
  };
  CheckMessageShapes(shapes);
  // Roots that import others build a registry from them; the leaves have none.
  CHECK(KRVx_PXHUserEvent3Root::extensionRegistry() != nullptr);
  CHECK(KRVx_PXHUserEvent3RequestRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_LOGPXHUserEvent3Root::extensionRegistry() != nullptr);
  CHECK(KRVx_LOGClickTrackingCgiRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_LOGDataElementRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_LOGGraftRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_LOGVisualElementLiteRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_PXHDRumbowDirectionsRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_LOCULocationDescriptorRoot::extensionRegistry() == nullptr);
  CHECK(KRVx_EIDEventidRoot::extensionRegistry() == nullptr);
  CHECK(KRVx_LOGSBSearchboxStatsRoot::extensionRegistry() == nullptr);

  // Field numbers 232 and 260 on the visual-element rows need two-byte tags, unlike the rest; the
  // event id is the only message here whose rows carry the 'r' label.
  const FieldRow rows[] = {
      {KRVx_PXHUserEvent3::descriptor, 1, "locationDescriptorArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PXHUserEvent3::descriptor, 4, "loggedUe3", KRVx_PBTypeMessage, 'o'},
      {KRVx_PXHUserEvent3::descriptor, 20, "viewportUpdate", KRVx_PBTypeMessage, 'o'},
      {KRVx_PXHPersonalizationEventProto::descriptor, 6, "location", KRVx_PBTypeMessage, 'o'},
      {KRVx_PXHViewportUpdate::descriptor, 3, "loggedFeatureArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PXHUserEvent3RequestProto::descriptor, 2, "clientSendTimestampMs", KRVx_PBTypeInt64, 'o'},
      {KRVx_LOGPXHLoggedUserEvent3::descriptor, 1, "realTimestampMs", KRVx_PBTypeInt64, 'o'},
      {KRVx_LOGPXHLoggedUserEvent3::descriptor, 22, "pageActivatedEvent", KRVx_PBTypeMessage, 'o'},
      {KRVx_LOGPXHLoggedUserEvent3::descriptor, 25, "expiredEventCount", KRVx_PBTypeInt32, 'o'},
      {KRVx_LOGPXHUserInteraction::descriptor, 1, "action", KRVx_PBTypeEnum, 'o'},
      {KRVx_LOGPXHUserInteraction::descriptor, 17, "featureFprint", KRVx_PBTypeInt64, 'o'},
      {KRVx_LOGPXHAppEvent_NewVersionParams::descriptor, 2, "new_p", KRVx_PBTypeString, 'o'},
      {KRVx_LOGPXHAppEvent_UserPreferences::descriptor, 11, "orvaneApplicationAppleStoreIdArray",
       KRVx_PBTypeString, 'R'},
      {KRVx_LOGPXHAppEvent_UserPreferences::descriptor, 22, "navigationAudioState", KRVx_PBTypeEnum, 'o'},
      {KRVx_LOGPXHBatteryState::descriptor, 6, "appConsumedMas", KRVx_PBTypeDouble, 'o'},
      {KRVx_LOGPXHNetworkState::descriptor, 13, "requestOutCompressed", KRVx_PBTypeInt32, 'o'},
      {KRVx_LOGPXHNavigationSession::descriptor, 14, "zoom", KRVx_PBTypeFloat, 'o'},
      {KRVx_LOGPXHNavigationSession::descriptor, 19, "ttsEngine", KRVx_PBTypeString, 'o'},
      {KRVx_LOGPXHNavigationSession::descriptor, 57, "navRating", KRVx_PBTypeInt32, 'o'},
      {KRVx_LOGPXHPlaceSheetParams::descriptor, 5, "initialExpansionState", KRVx_PBTypeEnum, 'o'},
      {KRVx_LOCULatLng::descriptor, 1, "latitudeE7", KRVx_PBTypeSFixed32, 'o'},
      {KRVx_LOCUFeatureIdProto::descriptor, 1, "cellId", KRVx_PBTypeFixed64, 'o'},
      {KRVx_LOCULocationDescriptor::descriptor, 7, "radius", KRVx_PBTypeFloat, 'o'},
      {KRVx_LOCULocationDescriptor::descriptor, 16, "mid", KRVx_PBTypeUInt64, 'o'},
      {KRVx_EIDEventIdMessage::descriptor, 1, "timeUsec", KRVx_PBTypeInt64, 'r'},
      {KRVx_EIDEventIdMessage::descriptor, 2, "serverIp", KRVx_PBTypeFixed32, 'r'},
      {KRVx_LOGClickTrackingCGI::descriptor, 12, "resultFprint", KRVx_PBTypeFixed64, 'o'},
      {KRVx_LOGClickTrackingCGI::descriptor, 13, "veEventId", KRVx_PBTypeMessage, 'o'},
      {KRVx_LOGVisualElementTreeRef::descriptor, 3, "clientEvent", KRVx_PBTypeMessage, 'o'},
      {KRVx_LOGVisualElementLiteProto::descriptor, 4, "containsElementsArray", KRVx_PBTypeInt32, 'R'},
      {KRVx_LOGVisualElementLiteProto::descriptor, 232, "dataElement", KRVx_PBTypeMessage, 'o'},
      {KRVx_LOGVisualElementLiteProto::descriptor, 260, "midArray", KRVx_PBTypeString, 'R'},
      {KRVx_LOGSBSearchboxStats::descriptor, 21, "compressedRoundTripHistogram", KRVx_PBTypeString, 'o'},
      {KRVx_LOGSBSearchboxStats::descriptor, 54, "currentBrowsableCategory", KRVx_PBTypeUInt32, 'o'},
      {KRVx_PXHDCompactPolylineProto::descriptor, 2, "longitudeE7DiffArray", KRVx_PBTypeSInt32, 'R'},
  };
  // This table is checked without a packing argument, and its repeated scalar rows, such as the
  // polyline's longitude differences, carry 'R'.
  CheckFieldRows(rows);
  // Text-format names keep the schema's spelling exactly: field 9 of the preferences prints as
  // deprecated_1 with an underscore, field 3 of click tracking as deprecated1 without one.
  CHECK(KRVx_LOGPXHAppEvent_UserPreferences::descriptor()->fieldWithNumber(9)->textFormatName() ==
        "deprecated_1");
  CHECK(KRVx_LOGClickTrackingCGI::descriptor()->fieldWithNumber(3)->textFormatName() == "deprecated1");
}

TEST_CASE("User event enums are valid by number") {
  // Each row tests a number at or just past an edge of an enum. The location producer accepts -1
  // but not -2, and 65 but not 66; the action enum rejects 0 and 21 while accepting 20.
  const EnumNumber rows[] = {
      {KRVx_LOCULocationProducer_IsValidValue, -2, false},
      {KRVx_LOCULocationProducer_IsValidValue, -1, true},
      {KRVx_LOCULocationProducer_IsValidValue, 65, true},
      {KRVx_LOCULocationProducer_IsValidValue, 66, false},
      {KRVx_PXHAction_IsValidValue, 0, false},
      {KRVx_PXHAction_IsValidValue, 20, true},
      {KRVx_PXHAction_IsValidValue, 21, false},
      {KRVx_LOGUserAction_IsValidValue, 38, true},
      {KRVx_LOGUserAction_IsValidValue, 39, false},
      {KRVx_PXHAppCheckpoint_IsValidValue, 29, true},
      {KRVx_PXHAppCheckpoint_IsValidValue, 30, false},
      {KRVx_PXHExternalInvocationType_IsValidValue, 48, true},
      {KRVx_PXHExternalInvocationType_IsValidValue, 49, false},
      {KRVx_LOGPXHNavigationAudioState_IsValidValue, 2, true},
      {KRVx_LOGPXHNavigationAudioState_IsValidValue, 3, false},
      {KRVx_PXHPrefetchUpgrade_Type_IsValidValue, 7, true},
      {KRVx_PXHPrefetchUpgrade_Type_IsValidValue, 8, false},
      {KRVx_PXHPersonalizationEventProto_Type_IsValidValue, 5, true},
      {KRVx_PXHPersonalizationEventProto_Type_IsValidValue, 6, false},
      {KRVx_LOGPXHPlaceSheetParams_PlaceSheetAnimationDirection_IsValidValue, 3, false},
      {KRVx_LOGPXHPlaceSheetParams_PlaceSheetExpansionState_IsValidValue, 3, true},
      {KRVx_LOGVisualElementLiteProto_Visibility_IsValidValue, 4, false},
  };
  CheckEnumNumbers(rows);
}

// These are the values a message made with message() reports before anything is set or parsed.
TEST_CASE("User event defaults read as listed") {
  // Six click-tracking index fields default to -1, so an unset index reads differently from the
  // first position 0; the deprecated counter and the URL flag keep zero defaults.
  auto cgi = KRVx_LOGClickTrackingCGI::message();
  CHECK(cgi->veIndex() == -1);
  CHECK(cgi->elementIndex() == -1);
  CHECK(cgi->resultIndex() == -1);
  CHECK(cgi->resultGroupElementIndex() == -1);
  CHECK(cgi->nonArchivalVeIndex() == -1);
  CHECK(cgi->flickbayVeCounter() == -1);
  CHECK(cgi->deprecated1() == 0);
  CHECK_FALSE(cgi->doNotLogUrl());
  auto location = KRVx_LOCULocationDescriptor::message();
  CHECK(location->confidence() == 100);
  CHECK(static_cast<int32_t>(location->producer()) == 0);
  CHECK(static_cast<int32_t>(location->historicalProducer()) == 0);
  // The visual-element index and the impression UI type follow the same -1 default as the
  // click-tracking indexes.
  CHECK(KRVx_LOGVisualElementLiteProto::message()->elementIndex() == -1);
  CHECK(KRVx_LOGPXHVisualElementImpressions_Impression::message()->uiType() == -1);
}

// Each record is parsed from bytes written by hand, so these checks pin down the wire tags as well
// as the accessors.
TEST_CASE("User event records read hand-built bytes") {
  // A click-tracking record setting only its type: field 2 = 5.
  auto cgi = KRVx_LOGClickTrackingCGI::parseFromData(PBTestBytes("10 05"));
  // Only field 2 is on the wire; veIndex, absent from the bytes, still reads its -1 default.
  CHECK(cgi->veType() == 5);
  CHECK(cgi->veIndex() == -1);
  // Re-serialising writes back just the two bytes, so defaults that were never set are not
  // emitted.
  CHECK(PBTestHex(cgi->data()) == "10 05");

  // An event id: time 1 (varint), server ip and process id as fixed32.
  auto eid = KRVx_EIDEventIdMessage::parseFromData(PBTestBytes("08 01 15 04 03 02 01 1d 0a 00 00 00"));
  CHECK(eid->timeUsec() == 1);
  CHECK(eid->serverIp() == 0x01020304u);
  CHECK(eid->processId() == 10u);

  // A location at sfixed32 -1 / 2 with a packed polyline of zig-zag differences -1, 1.
  auto latlng = KRVx_LOCULatLng::parseFromData(PBTestBytes("0d ff ff ff ff 15 02 00 00 00"));
  CHECK(latlng->latitudeE7() == -1);
  CHECK(latlng->longitudeE7() == 2);
  // In the polyline bytes, 0a 02 is field 1 with a two-byte packed payload holding the two zig-zag
  // values, and 20 07 is field 4 as a varint of 7.
  auto polyline = KRVx_PXHDCompactPolylineProto::parseFromData(PBTestBytes("0a 02 01 02 20 07"));
  REQUIRE(polyline->latitudeE7DiffArray_Count() == 2);
  CHECK(polyline->simplificationWorldUnits() == 7);
  // The round trip returns the identical six bytes, so the differences go out again in the packed
  // form they came in.
  CHECK(PBTestHex(polyline->data()) == "0a 02 01 02 20 07");

  // The deprecated real timestamp stays readable and writable.
  auto logged = KRVx_LOGPXHLoggedUserEvent3::message();
  // 300 needs two varint bytes: its low seven bits 0x2c gain the continuation bit to become 0xac,
  // and 300 >> 7 leaves 0x02.
  logged->setRealTimestampMs(300);
  CHECK(PBTestHex(logged->data()) == "08 ac 02");
  CHECK(KRVx_LOGPXHLoggedUserEvent3::parseFromData(logged->data())->realTimestampMs() == 300);

  // Any content of a user-event reply ends up in its unknown fields.
  auto reply = KRVx_PXHUserEvent3ResponseProto::parseFromData(PBTestBytes("08 01 12 01 61"));
  // parseFromData must still return a message when every field in the input is unknown.
  REQUIRE(reply != nullptr);
  // Both entries, field 1 as varint 1 and field 2 as the one-byte string, land among the unknown
  // fields and are written back byte for byte.
  CHECK(reply->unknownFields() != nullptr);
  CHECK(PBTestHex(reply->data()) == "08 01 12 01 61");
}

TEST_CASE("A user event request carries its events in order") {
  // Two events are built with distinct timestamps and ids; the checks read back the second one to
  // see that order and contents survive.
  auto request = KRVx_PXHUserEvent3RequestProto::message();
  for (int i = 0; i < 2; ++i) {
    auto event = KRVx_PXHUserEvent3::message();
    event->setRawClientTimestampMs(1000 + i);
    event->setClientEventId("id" + std::to_string(i));
    // Calling appEvent() through loggedUe3() on a fresh event reaches sub-messages that were never
    // set; setting the checkpoint there is enough for both levels to be serialised, as the
    // read-back below shows.
    event->loggedUe3()->appEvent()->setAppCheckpoint(KRVx_PXHAppCheckpoint(3));
    request->eventArray()->addObject(event);
  }
  request->setClientSendTimestampMs(2000);
  auto back = KRVx_PXHUserEvent3RequestProto::parseFromData(request->data());
  REQUIRE(back->eventArray()->count() == 2);
  // Index 1 is the second event added, with timestamp 1000 + 1 and id "id1".
  auto second = std::static_pointer_cast<KRVx_PXHUserEvent3>(back->eventArray()->objectAtIndex(1));
  CHECK(second->rawClientTimestampMs() == 1001);
  CHECK(second->clientEventId() == "id1");
  CHECK(static_cast<int32_t>(second->loggedUe3()->appEvent()->appCheckpoint()) == 3);
  CHECK(back->clientSendTimestampMs() == 2000);
  // isEqual then confirms the parsed request matches the one built, send timestamp included.
  CHECK(back->isEqual(*request));
}

}  // namespace user_event_messages_cases
