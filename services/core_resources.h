#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class Bundle;
}
class KRVResources;

// The keys of the core string table ("KRVCore"), by string id from 0.
inline constexpr const char* kKRVCoreStringTable[] = {
    "ApiMyLocationButtonAccessibilityLabel",  // 0
    "ApiOutdatedWarning",                     // 1
    "KerblineOverlayReportProblem",           // 2
    "ApiMapCompassButtonAccessibilityLabel",  // 3
    "ApiBackToList",                          // 4
    "MapCopyrightsOrvaneOnly",                // 5
    "MapCopyrightsFull",                      // 6
    "AboutOrvaneMapsCopyrightLabel",          // 7
    "ApiDialogAcknowledgeAction",             // 8
    "MapCopyrightsMapDataOnly",               // 9
    "MapCopyrightsImageryOnly",               // 10
};
inline constexpr const char kKRVCoreStringTableName[] = "KRVCore";
inline constexpr const char kKRVCoreResourcesBundleName[] = "KRVCoreResources";
inline constexpr const char kKRVCoreResourcesBundleIdentifier[] =
    "com.orvane.Maps.KRVCoreResources";
inline constexpr uint64_t kKRVCoreResourcesImageCacheSize = 5;

// The process's core resources, made on first use from "KRVCoreResources.bundle" beside the
// SDK's code, or inside the "OrvaneMaps.bundle" there. Null while no such bundle is found (a
// later call tries again).
std::shared_ptr<KRVResources> KRVCoreResources();

// Makes the core resources from the "KRVCoreResources.bundle" inside the given bundle, unless
// they exist already.
void KRVx_InitializeKRVCoreResourcesRelativeToBundle(const std::shared_ptr<platform::Bundle>& bundle);
