#pragma once

#include <cstdint>

// The request ids of the server protocol (written as 16 bits). Any other non-zero id is a raw
// request of the services' public entry point; 0 marks a request the connection ignores.
enum KRVBRAIDRequestID : int32_t {
  kKRVBRAIDRequestIDBillingPoint = 7,
  kKRVBRAIDRequestIDUserCookie = 15,
  kKRVBRAIDRequestIDServerResource = 39,  // server resources and style tables
  kKRVBRAIDRequestIDPanorama = 40,
  kKRVBRAIDRequestIDReverseGeocode = 50,
  kKRVBRAIDRequestIDClientProperties = 62,
  kKRVBRAIDRequestIDClientParameters = 75,
  kKRVBRAIDRequestIDMapTiles = 108,
  kKRVBRAIDRequestIDPendingUserEvents = 125,
  kKRVBRAIDRequestIDUsageEvents = 145,
};
