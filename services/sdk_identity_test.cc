#include "services/sdk_identity.h"

#include <doctest/doctest.h>

#include "services/krv_version.h"

TEST_CASE("SDK names join as a sentence") {
  CHECK(KRVNameForSDKs({}) == "");
  CHECK(KRVNameForSDKs({"A"}) == "A");
  CHECK(KRVNameForSDKs({"A", "B"}) == "A and B");
  CHECK(KRVNameForSDKs({"A", "B", "C"}) == "A, B and C");
  CHECK(KRVMapsSDKName() == "Orvane Maps SDK for iOS");
  CHECK(KRVSDKVersion() == "2.2.30010");
  CHECK(KRVCoreSDKVersion() == "4.27.0");
  // No map view class is registered in this program, so no SDK is present here.
  CHECK_FALSE(KRVIsMapsSDK());
  CHECK(KRVAllSDKName() == "");
}
