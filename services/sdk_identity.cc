/*
 * Returns fixed version and name strings, and detects the maps SDK by looking up a class.
 * KRVAllSDKName builds its sentence once from KRVIsMapsSDK and KRVNameForSDKs, so both cached
 * statics keep their first answer for the whole process.
 */
#include "services/sdk_identity.h"

#include "base/class_lookup.h"

std::string KRVCoreSDKVersion() { return "4.27.0"; }

std::string KRVSDKVersion() { return "2.2.30010"; }

std::string KRVMapsSDKName() { return "Orvane Maps SDK for iOS"; }

bool KRVIsMapsSDK() {
  // The closed class registry: only classes the SDK itself registered can answer.
  static const bool isMapsSDK = KRV_NSClassFromString("KRVMapView") != nullptr;
  return isMapsSDK;
}

std::string KRVAllSDKName() {
  static const std::string name = [] {
    std::vector<std::string> names;
    if (KRVIsMapsSDK()) names.push_back(KRVMapsSDKName());
    return KRVNameForSDKs(names);
  }();
  return name;
}

std::string KRVNameForSDKs(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string joined = names.front();
  for (size_t i = 1; i < names.size(); ++i) {
    // With three names, i=1 appends ", " and i=2 (the last) appends " and ", which gives "A, B and
    // C".
    joined += i + 1 == names.size() ? " and " : ", ";
    joined += names[i];
  }
  return joined;
}
