// Usage-log and event-log messages: field tables, the defaults the usage-log client relies on,
// enum validity by number, redacted cookies and a user-event file written and read back.

#include <doctest/doctest.h>

#include <string>

#include "proto/messages/clientanalytics.pb.h"
#include "proto/messages/logged_feature.pb.h"
#include "proto/messages/logging_params.pb.h"
#include "proto/messages/message_table_checks.h"
#include "proto/messages/plot_api_log.pb.h"
#include "proto/messages/suggest_logging.pb.h"
#include "proto/messages/user_events.pb.h"
#include "proto/pb_test_bytes.h"

namespace usage_log_messages_cases {

using namespace message_table_checks;

// Each shape row pairs a descriptor accessor with the class name and field count that
// CheckMessageShapes expects from it; a count of 0, as for the suggest log, must match too.
TEST_CASE("Usage-log messages have the fields of their tables") {
  const MessageShape shapes[] = {
      {KRVx_PXHUserEventRequestProto::descriptor, "KRVx_PXHUserEventRequestProto", 3},
      {KRVx_PXHUserEventRequestProto_Event::descriptor, "KRVx_PXHUserEventRequestProto_Event", 7},
      {KRVx_PXHMapsSuggestLog::descriptor, "KRVx_PXHMapsSuggestLog", 0},
      {KRVx_LogEvent::descriptor, "KRVx_LogEvent", 17},
      {KRVx_IosClientInfo::descriptor, "KRVx_IosClientInfo", 8},
      {KRVx_ClientInfo::descriptor, "KRVx_ClientInfo", 4},
      {KRVx_LogRequest::descriptor, "KRVx_LogRequest", 9},
      {KRVx_LogResponse::descriptor, "KRVx_LogResponse", 1},
      {KRVx_PlotApiEvent::descriptor, "KRVx_PlotApiEvent", 11},
      {KRVx_TVRRLoggedFeature::descriptor, "KRVx_TVRRLoggedFeature", 6},
      {KRVx_TVRRLoggingParams::descriptor, "KRVx_TVRRLoggingParams", 16},
  };
  CheckMessageShapes(shapes);
  // Five of the six file roots must hand out an extension registry; only the client-analytics
  // root, checked last, returns null.
  CHECK(KRVx_PXHUserEventsRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_PXHSuggestLoggingRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_PlotApiLogRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_TVRRLoggedFeatureRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_TVRRLoggingParamsRoot::extensionRegistry() != nullptr);
  CHECK(KRVx_ClientanalyticsRoot::extensionRegistry() == nullptr);

  // Each row names a descriptor, a field number, the accessor name, the wire type and a label
  // letter; the 'R' rows are the repeated fields, whose accessors end in Array.
  const FieldRow rows[] = {
      {KRVx_PXHUserEventRequestProto::descriptor, 1, "referenceTimeMs", KRVx_PBTypeUInt64, 'o'},
      {KRVx_PXHUserEventRequestProto::descriptor, 2, "eventArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PXHUserEventRequestProto_Event::descriptor, 2, "timeDelta", KRVx_PBTypeUInt32, 'o'},
      {KRVx_PXHUserEventRequestProto_Event::descriptor, 4, "data_p", KRVx_PBTypeString, 'o'},
      {KRVx_PXHUserEventRequestProto_Event::descriptor, 5, "mapsSuggestLog", KRVx_PBTypeMessage, 'o'},
      {KRVx_LogEvent::descriptor, 6, "sourceExtension", KRVx_PBTypeData, 'o'},
      {KRVx_LogEvent::descriptor, 15, "timezoneOffsetSeconds", KRVx_PBTypeSInt64, 'o'},
      {KRVx_LogEvent::descriptor, 20, "testCodeArray", KRVx_PBTypeInt32, 'R'},
      {KRVx_LogEvent::descriptor, 24, "clientVeJs", KRVx_PBTypeString, 'o'},
      {KRVx_IosClientInfo::descriptor, 8, "languageCode", KRVx_PBTypeString, 'o'},
      {KRVx_ClientInfo::descriptor, 1, "clientType", KRVx_PBTypeEnum, 'o'},
      {KRVx_ClientInfo::descriptor, 7, "remoteHost6", KRVx_PBTypeString, 'o'},
      {KRVx_LogRequest::descriptor, 2, "logSource", KRVx_PBTypeEnum, 'o'},
      {KRVx_LogRequest::descriptor, 5, "serializedLogEventsArray", KRVx_PBTypeData, 'R'},
      {KRVx_LogRequest::descriptor, 14, "logEventDroppedCount", KRVx_PBTypeInt64, 'o'},
      {KRVx_LogResponse::descriptor, 1, "nextRequestWaitMillis", KRVx_PBTypeInt64, 'o'},
      {KRVx_PlotApiEvent::descriptor, 11, "hashedBrindleId", KRVx_PBTypeFixed64, 'o'},
      {KRVx_PlotApiEvent::descriptor, 13, "eventType", KRVx_PBTypeEnum, 'o'},
      {KRVx_TVRRLoggedFeature::descriptor, 2, "appearanceArray", KRVx_PBTypeEnum, 'R'},
      {KRVx_TVRRLoggedFeature::descriptor, 4, "adRef", KRVx_PBTypeMessage, 'o'},
      {KRVx_TVRRLoggingParams::descriptor, 5, "gsL", KRVx_PBTypeString, 'o'},
      {KRVx_TVRRLoggingParams::descriptor, 11, "searchboxStats", KRVx_PBTypeMessage, 'o'},
      {KRVx_TVRRLoggingParams::descriptor, 18, "otherUserActionsArray", KRVx_PBTypeEnum, 'R'},
  };
  CheckFieldRows(rows);
  // Text-format names keep the schema spellings gs_l and data even though the accessors read gsL
  // and data_p.
  CHECK(KRVx_TVRRLoggingParams::descriptor()->fieldWithNumber(5)->textFormatName() == "gs_l");
  CHECK(KRVx_PXHUserEventRequestProto_Event::descriptor()->fieldWithNumber(4)->textFormatName() == "data");
}

TEST_CASE("Usage-log defaults read as listed") {
  // A fresh message reports its declared defaults without any field being set; the offset default
  // here is 180000, not 0.
  CHECK(KRVx_LogEvent::message()->timezoneOffsetSeconds() == 180000);
  auto request = KRVx_LogRequest::message();
  // The log-source default is -1, and the next check confirms that -1 is itself a member of the
  // enum, so the default passes validity.
  CHECK(static_cast<int32_t>(request->logSource()) == -1);
  CHECK(KRVx_LogRequest_LogSource_IsValidValue(-1));
  CHECK(KRVx_LogResponse::message()->nextRequestWaitMillis() == -1);
  auto event = KRVx_PlotApiEvent::message();
  CHECK(event->count() == 1);
  CHECK(static_cast<int32_t>(event->deviceType()) == 0);
  CHECK_FALSE(event->isFirstParty());
  auto feature = KRVx_TVRRLoggedFeature::message();
  // Visibility defaults to 1; 0 would not do, since the enum table below marks 0 invalid for it.
  CHECK(static_cast<int32_t>(feature->visibility()) == 1);
  CHECK_FALSE(feature->isCounterfactual());
  CHECK_FALSE(KRVx_PXHUserEventRequestProto_Event::message()->undroppableLogEvent());
}

TEST_CASE("Usage-log enums are valid by number") {
  // Each row gives a validity function, a number and the expected answer. The log-source numbers
  // have gaps: 257 and 487 are members while 258, 324, 435 and 488 are not, so validity cannot be
  // reduced to a range check.
  const EnumNumber rows[] = {
      {KRVx_LogRequest_LogSource_IsValidValue, -2, false},
      {KRVx_LogRequest_LogSource_IsValidValue, 257, true},
      {KRVx_LogRequest_LogSource_IsValidValue, 258, false},
      {KRVx_LogRequest_LogSource_IsValidValue, 324, false},
      {KRVx_LogRequest_LogSource_IsValidValue, 435, false},
      {KRVx_LogRequest_LogSource_IsValidValue, 487, true},
      {KRVx_LogRequest_LogSource_IsValidValue, 488, false},
      {KRVx_PlotApiEventType_EventName_IsValidValue, 0, true},
      {KRVx_PlotApiEventType_EventName_IsValidValue, 1, false},
      {KRVx_PlotApiEventType_EventName_IsValidValue, 1422, true},
      {KRVx_PlotApiEventType_EventName_IsValidValue, 1501, false},
      {KRVx_PlotApiEventType_EventName_IsValidValue, 2603, true},
      {KRVx_PlotApiEvent_DeviceType_IsValidValue, 4, true},
      {KRVx_PlotApiEvent_DeviceType_IsValidValue, 5, false},
      {KRVx_TVRRLoggedFeature_Appearance_IsValidValue, 0, false},
      {KRVx_TVRRLoggedFeature_Appearance_IsValidValue, 6, true},
      {KRVx_TVRRLoggedFeature_Appearance_IsValidValue, 7, false},
      {KRVx_TVRRLoggedFeature_Appearance_IsValidValue, 31, true},
      {KRVx_TVRRLoggedFeature_Visibility_IsValidValue, 0, false},
      {KRVx_ClientInfo_ClientType_IsValidValue, 10, true},
      {KRVx_ClientInfo_ClientType_IsValidValue, 11, false},
  };
  CheckEnumNumbers(rows);
}

TEST_CASE("Usage-log cookies are redacted") {
  // Field 7 of the log request and field 14 of the plot event are marked sensitive; field 6 of the
  // log request is a control row that must not be.
  const SensitiveField fields[] = {
      {KRVx_LogRequest::descriptor, 7, true},
      {KRVx_PlotApiEvent::descriptor, 14, true},
      {KRVx_LogRequest::descriptor, 6, false},
  };
  CheckSensitiveFields(fields);

  auto request = KRVx_LogRequest::message();
  request->setLogSourceName("maps");
  request->setBrindleCookie("cookie-secret");
  auto event = KRVx_PlotApiEvent::message();
  event->setApplicationName("app");
  event->setBrindleCookie("plot-secret");
  // CheckPrinted takes the strings that must not appear in the printed form and then those that
  // must: the cookie value is hidden behind the redacted marker while the log source name still
  // prints in full.
  CheckPrinted(*request, {"cookie-secret"}, {"brindle_cookie: <redacted>", "log_source_name: \"maps\""});
  CheckPrinted(*event, {"plot-secret"}, {"brindle_cookie: <redacted>"});
  // The cookie still travels on the wire: field 14, length 2, "ck".
  event = KRVx_PlotApiEvent::message();
  event->setBrindleCookie("ck");
  CHECK(PBTestHex(event->data()) == "72 02 63 6b");
}

TEST_CASE("A user-event file parses back into the same events in order") {
  auto file = KRVx_PXHUserEventRequestProto::message();
  for (int i = 0; i < 3; ++i) {
    auto event = KRVx_PXHUserEventRequestProto_Event::message();
    // Each event gets its own type, time delta and data, so a reordering or a swapped field would
    // show in the loop below; only the second event is marked undroppable.
    event->setType(10 + i);
    event->setTimeDelta(static_cast<uint32_t>(100 * i));
    event->setData_p("d" + std::to_string(i));
    if (i == 1) event->setUndroppableLogEvent(true);
    file->eventArray()->addObject(event);
  }
  file->setUploadTimeMs(1234);
  // The request is serialised once and parsed back from those bytes alone.
  auto back = KRVx_PXHUserEventRequestProto::parseFromData(file->data());
  REQUIRE(back->eventArray()->count() == 3);
  for (uint64_t i = 0; i < 3; ++i) {
    CAPTURE(i);
    // The event array hands back generic message pointers, so each element is cast to the event
    // type before its fields are read.
    auto event = std::static_pointer_cast<KRVx_PXHUserEventRequestProto_Event>(back->eventArray()->objectAtIndex(i));
    CHECK(event->type() == static_cast<int32_t>(10 + i));
    CHECK(event->timeDelta() == 100 * i);
    CHECK(event->data_p() == "d" + std::to_string(i));
    // Only index 1 was set undroppable; the other two must read the false default after the round
    // trip.
    CHECK(event->undroppableLogEvent() == (i == 1));
  }
  CHECK(back->uploadTimeMs() == 1234u);
  // isEqual compares the parsed request with the original as a whole, upload time and every event
  // together.
  CHECK(back->isEqual(*file));
}

}  // namespace usage_log_messages_cases
