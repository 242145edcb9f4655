#pragma once

#include <string>
#include <vector>

// The shared core's version: recorded in user defaults and compared with the cache stores'
// boundary versions.
std::string KRVCoreSDKVersion();
// The SDK's version: sent to the servers, recorded in user defaults, compared by the update
// check.
std::string KRVSDKVersion();

// The SDK's display name, used in exception and log texts.
std::string KRVMapsSDKName();
// Whether the maps SDK is in the process: a class named "KRVMapView" is registered. Decided
// once, on first use.
bool KRVIsMapsSDK();
// The names of the SDKs in the process (KRVNameForSDKs), the empty string for none. Decided
// once, on first use.
std::string KRVAllSDKName();
// One name: itself; more: all but the last joined by ", ", then " and " and the last; none:
// the empty string.
std::string KRVNameForSDKs(const std::vector<std::string>& names);
