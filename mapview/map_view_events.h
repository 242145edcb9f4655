/*
 * Names each usage event of the public map as a constant that pairs a short code with a number,
 * and hands one event to the API event recorder through KRVRecordSDKEvent. A call site picks one
 * constant, so the code and the number always travel together and cannot be mismatched. The
 * constants are inline constexpr, so every file that includes this header sees the same objects
 * and no definition is needed anywhere else.
 */
#pragma once

#include "mapview/api_event_sink.h"

// A usage event of the public map: counted by its short code and by its number.
struct KRVSDKEvent {
  // Not owned. Every constant below points at a string literal, which lasts for the whole program.
  // An event built elsewhere must keep its own string alive.
  const char* code;
  int number;
};

// Splits the pair into KRVRecordAPIEvent's two arguments, so a caller passes one constant instead
// of a code and a number that could drift apart.
inline void KRVRecordSDKEvent(const KRVSDKEvent& event) {
  KRVRecordAPIEvent(event.code, event.number);
}

// The numbers rise down the list, and each constant's code and number differ from every other's. A
// new event needs a fresh code and a fresh number.
inline constexpr KRVSDKEvent kKRVSDKEventMapCreated{"mc", 100};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetZoomLimit{"mz", 101};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetFramerate{"mfr", 103};
inline constexpr KRVSDKEvent kKRVSDKEventMapAddMarker{"ma", 200};
inline constexpr KRVSDKEvent kKRVSDKEventMapRemoveMarker{"mr", 201};
inline constexpr KRVSDKEvent kKRVSDKEventMarkerWasDragged{"mdw", 208};
// Each info-window action (click, long click, close) has two constants, one with and one without a
// listener, and their numbers are adjacent.
inline constexpr KRVSDKEvent kKRVSDKEventMarkerInfoWindowClickWithListener{"micwl", 217};
inline constexpr KRVSDKEvent kKRVSDKEventMarkerInfoWindowClickWithoutListener{"micwol", 218};
inline constexpr KRVSDKEvent kKRVSDKEventMarkerInfoWindowLongClickWithListener{"milcwl", 223};
inline constexpr KRVSDKEvent kKRVSDKEventMarkerInfoWindowLongClickWithoutListener{"milcwol", 224};
inline constexpr KRVSDKEvent kKRVSDKEventMarkerInfoWindowCloseWithListener{"midwl", 225};
inline constexpr KRVSDKEvent kKRVSDKEventMarkerInfoWindowCloseWithoutListener{"midwol", 226};
inline constexpr KRVSDKEvent kKRVSDKEventMapAddPolyline{"la", 300};
inline constexpr KRVSDKEvent kKRVSDKEventMapRemovePolyline{"lr", 301};
inline constexpr KRVSDKEvent kKRVSDKEventMapAddPolygon{"sa", 400};
inline constexpr KRVSDKEvent kKRVSDKEventMapRemovePolygon{"sr", 401};
inline constexpr KRVSDKEvent kKRVSDKEventMapAddGroundOverlay{"ga", 600};
inline constexpr KRVSDKEvent kKRVSDKEventMapRemoveGroundOverlay{"gr", 601};
inline constexpr KRVSDKEvent kKRVSDKEventMapAddTileOverlay{"ta", 700};
inline constexpr KRVSDKEvent kKRVSDKEventTileOverlayRemove{"tr", 702};
inline constexpr KRVSDKEvent kKRVSDKEventMapAnimateCamera{"ca", 900};
inline constexpr KRVSDKEvent kKRVSDKEventMapMoveCamera{"cm", 903};
inline constexpr KRVSDKEvent kKRVSDKEventCameraLatLngDeveloperClamp{"Clld", 1014};
inline constexpr KRVSDKEvent kKRVSDKEventMapClear{"oc", 1100};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetMapType{"ot", 1101};
// Disabled and enabled states are separate constants, each with its own code and number, rather
// than one event carrying a flag.
inline constexpr KRVSDKEvent kKRVSDKEventMapSetTrafficDisabled{"oTd", 1102};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetTrafficEnabled{"oT", 1103};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetMyLocationDisabled{"omd", 1106};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetMyLocationEnabled{"om", 1107};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetBuildingsDisabled{"obd", 1108};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetBuildingsEnabled{"ob", 1109};
inline constexpr KRVSDKEvent kKRVSDKEventMapGetMyLocation{"Lg", 1201};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetOnBubbleClickListener{"eb", 1300};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetOnBubbleLongClickListener{"ebl", 1311};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetOnBubbleCloseListener{"ebd", 1312};
inline constexpr KRVSDKEvent kKRVSDKEventMapGetProjection{"pg", 1600};
inline constexpr KRVSDKEvent kKRVSDKEventMapEnableIndoor{"ie", 1800};
inline constexpr KRVSDKEvent kKRVSDKEventMapDisableIndoor{"id", 1801};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetVisibleRegion{"vr", 2200};
inline constexpr KRVSDKEvent kKRVSDKEventMapSetStyle{"ss", 2600};
// A null style is recorded as an event of its own, distinct from the set-style event.
inline constexpr KRVSDKEvent kKRVSDKEventMapSetStyleNull{"ssn", 2603};
