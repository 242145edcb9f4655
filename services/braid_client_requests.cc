/*
 * Builds the two requests the connection adds to batches: the client-properties request, assembled
 * from the description, the shared client state and per-connection settings, and the user-cookie
 * request. Both response handlers write back into the shared KRVBRAIDClientState on the main
 * queue. The properties request is delivered on that queue, and the cookie read handler posts its
 * update there. isWaitingForCookies and legalCountry read the same state to tell whether cookies
 * are still missing and which country to report.
 */
#include "services/braid_client_requests.h"

#include <cctype>

#include "platform/foundation/dispatch_queue.h"
#include "proto/messages/client_information.pb.h"
#include "proto/messages/client_properties.pb.h"
#include "services/braid_request_ids.h"
#include "services/device_cellular_info.h"

std::shared_ptr<KRVx_PXHClientPropertiesRequestProto> KRVBRAIDClientRequests::clientPropertiesProto(
    const KRVBRAIDClientPropertiesSettings& settings) {
  // Both pointers are dereferenced without checks, so the settings must carry a description and a
  // state.
  const KRVBRAIDClientDescription& description = *settings.clientDescription;
  const KRVBRAIDClientState& state = *settings.clientState;
  auto proto = KRVx_PXHClientPropertiesRequestProto::message();
  const std::string cohort = state.clientCohort();
  // An empty cohort or legal country leaves the field unset rather than sending an empty string.
  if (!cohort.empty()) proto->setCohort(cohort);
  if (!settings.legalCountry.empty()) proto->setLegalCountry(settings.legalCountry);
  proto->setGzipEnabled(true);
  proto->setSprinterEnabled(true);
  proto->setApplicationName(description.bundleID());
  proto->setVoiceSearchEnabled(settings.voiceSearchEnabled);
  proto->setMapTileCacheType(
      KRVx_PXHClientPropertiesRequestProto_MapTileCacheType_MapTileCacheType1);
  if (description.SDKAppVersion()) proto->setApiApplicationVersion(*description.SDKAppVersion());
  if (description.basedOnPXHVersion())
    proto->setBasedOnPxhVersion(*description.basedOnPXHVersion());
  for (int32_t experiment : settings.experimentIDs)
    proto->experimentIdArray()->addInt32(experiment);

  const uint32_t tokens = description.enabledPXHTokens();
  // This block runs before the suppressUserState return, so the pseudonymous cookie goes out even
  // with user state suppressed. The enabled flag is set even while no cookie is stored yet.
  if (tokens & kKRVBRAIDClientTokenBrindle) {
    proto->setBrindleCookieEnabled(true);
    if (std::optional<std::string> cookie = state.brindleCookie())
      proto->setBrindleQidCookie(*cookie);
  }
  // Everything below, the Crumbet token included, is left out when user state is suppressed.
  if (settings.suppressUserState) return proto;
  if (tokens & kKRVBRAIDClientTokenCrumbet) {
    proto->setCrumbetTokenEnabled(true);
    std::shared_ptr<const KRVx_PXHCrumbetTokenProto> token = state.crumbetToken();
    // The stored token is copied, so the message does not share the state's object. With no token
    // an empty message is sent, which still marks the field present.
    proto->setCrumbetToken(token
                               ? std::static_pointer_cast<KRVx_PXHCrumbetTokenProto>(token->copy())
                               : KRVx_PXHCrumbetTokenProto::message());
  }
  proto->setHasLocationFix(settings.hasLocationFix);
  // The description's integers are cast straight into the enum types, so their values pass through
  // unchecked.
  proto->setScreenPixelDensity(static_cast<KRVx_PXHClientPropertiesRequestProto_ScreenPixelDensity>(
      description.screenDensity()));
  auto pixelDensity = KRVx_PXHClientInformation_PixelDensity::message();
  pixelDensity->setIosScreenScale(
      static_cast<KRVx_PXHClientInformation_PixelDensity_IosScreenScale>(
          description.screenScale()));
  proto->setPixelDensity(pixelDensity);
  proto->setNavigationUsage(
      static_cast<KRVx_PXHClientPropertiesRequestProto_NavigationUsage>(settings.navUsage));
  proto->setOsVersion(description.osVersion());
  proto->setVoiceCellularDevice(settings.hasCellularVoice);
  proto->setDataCellularDevice(settings.hasCellularData);
  return proto;
}

std::shared_ptr<KRVBRAIDProtobufferRequest> KRVBRAIDClientRequests::clientPropertiesRequest(
    const KRVBRAIDClientPropertiesSettings& settings, std::function<void()> afterResponse) {
  // The handler captures the state pointer and the suppression flag, not the settings, which keeps
  // the state alive until the response arrives.
  std::shared_ptr<KRVBRAIDClientState> state = settings.clientState;
  const bool skipUserState = settings.suppressUserState;
  return KRVBRAIDProtobufferRequest::requestWithID(
      kKRVBRAIDRequestIDClientProperties, clientPropertiesProto(settings),
      KRVx_PXHClientPropertiesResponseProto::descriptor(), platform::DispatchQueue::main(),
      [state, skipUserState, afterResponse = std::move(afterResponse)](
          KRVx_PBMessagePtr response, std::optional<platform::Error> error) {
        // A missing response or an error skips the update, but afterResponse still runs afterwards
        // either way.
        if (response && !error) {
          state->updateFromPXHClientPropertiesResponseProto(
              static_cast<const KRVx_PXHClientPropertiesResponseProto&>(*response), skipUserState);
        }
        if (afterResponse) afterResponse();
      });
}

std::shared_ptr<KRVBRAIDBlocksRequest> KRVBRAIDClientRequests::userCookieRequest(
    std::shared_ptr<KRVBRAIDClientState> clientState) {
  return KRVBRAIDBlocksRequest::requestWithID(
      kKRVBRAIDRequestIDUserCookie, nullptr,
      [clientState = std::move(clientState)](krvcore::utils::JavaDataInput& reader) {
        // Reads eight bytes as a signed int64 and reinterprets them as unsigned; any further bytes
        // stay unread. The state changes only once the main queue runs the posted block.
        const uint64_t cookie = static_cast<uint64_t>(reader.ReadLong());
        platform::DispatchQueue::main()->async(
            [clientState, cookie] { clientState->updateUserCookie(cookie); });
        return true;
      });
}

bool KRVBRAIDClientRequests::isWaitingForCookies(const KRVBRAIDClientDescription& description,
                                                 const KRVBRAIDClientState& state) {
  // Zero counts as no cookie, and this check comes first, so zero alone keeps the client waiting
  // whatever the token bits say.
  if (state.userCookie() == 0) return true;
  const uint32_t tokens = description.enabledPXHTokens();
  if ((tokens & kKRVBRAIDClientTokenCrumbet) && !state.crumbetToken()) return true;
  if ((tokens & kKRVBRAIDClientTokenBrindle) && !state.brindleCookie()) return true;
  return false;
}

std::string KRVBRAIDClientRequests::legalCountry(const KRVBRAIDClientState& state) {
  std::string country = state.legalCountry();
  if (!country.empty()) return country;
  // With no stored country, this falls back to the SIM country code, upper-cased ("ch" becomes
  // "CH"). A missing or empty code gives an empty string.
  std::optional<std::string> sim = KRVDeviceCellularInfo::SIMCountryCode();
  if (!sim || sim->empty()) return std::string();
  for (char& c : *sim) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return *sim;
}
