#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/braid_blocks_request.h"
#include "services/braid_client_description.h"
#include "services/braid_client_state.h"
#include "services/braid_protobuffer_request.h"

class KRVx_PXHClientPropertiesRequestProto;

// What the connection knows of itself that goes into the client properties.
struct KRVBRAIDClientPropertiesSettings {
  std::shared_ptr<const KRVBRAIDClientDescription> clientDescription;
  std::shared_ptr<KRVBRAIDClientState> clientState;
  // The connection's legal country (see KRVBRAIDClientRequests::legalCountry).
  std::string legalCountry;
  bool suppressUserState = false;
  bool voiceSearchEnabled = false;
  bool hasLocationFix = false;
  bool hasCellularVoice = false;
  bool hasCellularData = false;
  int32_t navUsage = 0;
  std::vector<int32_t> experimentIDs;
};

// The two requests the connection adds to batches itself: the client properties (62), in
// every batch, and the user cookie (15), while the client has none.
class KRVBRAIDClientRequests {
 public:
  // The client-properties message. With suppressUserState it leaves out everything that
  // identifies the device or the user's state (location fix, screen, navigation, system
  // version, radios, token).
  static std::shared_ptr<KRVx_PXHClientPropertiesRequestProto> clientPropertiesProto(
      const KRVBRAIDClientPropertiesSettings& settings);
  // Request 62. Its handler, on the main queue, takes what the response hands out (skipping
  // the user state when the request was built with it suppressed) and then, response or not,
  // calls afterResponse, through which the connection re-evaluates its cookie gate and starts
  // the requests it held back.
  static std::shared_ptr<KRVBRAIDProtobufferRequest> clientPropertiesRequest(
      const KRVBRAIDClientPropertiesSettings& settings, std::function<void()> afterResponse);
  // Request 15: no payload; the response is the cookie as a big-endian int64, stored on the
  // main queue.
  static std::shared_ptr<KRVBRAIDBlocksRequest> userCookieRequest(
      std::shared_ptr<KRVBRAIDClientState> clientState);

  // The cookie gate: no user cookie, or a token the description enables that the state lacks.
  static bool isWaitingForCookies(const KRVBRAIDClientDescription& description,
                                  const KRVBRAIDClientState& state);
  // The state's legal country; the device has no SIM country to fall back on.
  static std::string legalCountry(const KRVBRAIDClientState& state);
};
