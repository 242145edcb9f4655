#pragma once

#include <string_view>

#include "platform/foundation/class_registry.h"

// Class and protocol lookup by name, with the internal-library prefix tried first: a name that
// begins with "KRV" (the internal "KRVx_" names included) is looked up as it is; any other name
// first as "KRVx_" + name, then as it is. Only classes that registered themselves can be found,
// and the names come from the system's own static tables, never from servers or files.
// Each answers null when nothing is found; none raises.

// A class or enumeration of that name.
const platform::ClassInfo* KRV_objc_lookUpClass(const char* name);
const platform::ClassInfo* KRV_objc_getClass(const char* name);
const platform::ClassInfo* KRV_NSClassFromString(std::string_view name);

// A protocol of that name.
const platform::ClassInfo* KRV_objc_getProtocol(const char* name);
