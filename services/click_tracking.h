#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "services/visual_element.h"

class KRVx_LOGClickTrackingCGI;
class KRVx_EIDEventIdMessage;
class KRVx_EIDClientEventIdMessage;

// Click-tracking codes (VZC) and event ids as usage events carry them.
//
// A VZC is "0" + web-safe base64 of a click-tracking message, or "1" + comma-separated items
// "<letter>:<integer>". A server event id is web-safe base64 of a little-endian 32-bit seconds
// value and three varints (microseconds, low address part, process id); a client event id is a
// server event id, ":" and a counter.

// "0" + unpadded web-safe base64.
std::string KRVEncodeVZC(const KRVx_LOGClickTrackingCGI& message);
std::string KRVMakeVZC(int32_t veType);
// "0" + padded web-safe base64.
std::string KRVOffroadVzc(int32_t veIndex, int32_t veType);
// style 0xFFFFFFFF leaves the style unset.
std::string KRVLocalVzc(int32_t veType, int32_t veIndex, int32_t elementIndex, uint32_t style);

// Null for an empty or malformed code; an unknown leading character is also reported.
std::shared_ptr<KRVx_LOGClickTrackingCGI> KRVDecodeVZC(const std::string& code);
std::shared_ptr<KRVx_EIDEventIdMessage> KRVx_DecodeEventIdMessage(const std::string& text);
std::shared_ptr<KRVx_EIDClientEventIdMessage> KRVx_DecodeClientEventIdMessage(
    const std::string& text);

// Fills ei and vzc from a server visual element and veType from a client one; outputs that do
// not apply stay untouched. True when either applied.
bool KRVGetVisualElementParameters(const KRVVisualElementRoles& object, std::string* ei,
                                   std::string* vzc, int32_t* veType);
template <class T>
bool KRVGetVisualElementParameters(const T* object, std::string* ei, std::string* vzc,
                                   int32_t* veType) {
  return KRVGetVisualElementParameters(KRVVisualElementRoles::of(object), ei, vzc, veType);
}
