// The client identity the connection sends: the description, the client-properties message with
// and without user state, the state taken from a response, and the user-cookie request.

#include "services/braid_client_requests.h"

#include <doctest/doctest.h>

#include "platform/foundation/device.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/run_loop.h"
#include "proto/messages/client_properties.pb.h"
#include "services/braid_test_support.h"
#include "services/java_data_pb_support.h"

using krvcore::utils::JavaDataInput;
using krvcore::utils::JavaDataOutput;
using krvcore::utils::PtrDataInputProvider;

namespace {

// Every state in these tests gets the same key, so a state reloaded from the defaults can read
// what an earlier one saved.
platform::Data Key() { return platform::Data(std::vector<uint8_t>(64, 0x42)); }

// Each fixture builds a state on its own UserDefaults suite and a description that enables only
// the pseudonymous cookie and carries SDK and core versions. root is constructed before the
// constructor body runs and destroyed after the members declared below it.
struct Fixture {
  Fixture() {
    defaults = std::make_shared<platform::UserDefaults>("ClientRequestsTest");
    state = std::make_shared<KRVBRAIDClientState>(defaults, Key());
    settings.clientDescription = KRVBRAIDClientDescription::create(
        {"de-CH", "en"}, kKRVBRAIDClientTokenBrindle, "iOS-AppStore", "2.2.30010", "4.27.0");
    settings.clientState = state;
    settings.navUsage = 2;
    settings.hasLocationFix = true;
    settings.hasCellularData = true;
    settings.experimentIDs = {11, 12};
  }
  platform::testing::ScratchRoot root;
  std::shared_ptr<platform::UserDefaults> defaults;
  std::shared_ptr<KRVBRAIDClientState> state;
  KRVBRAIDClientPropertiesSettings settings;
};

// Records, in order, each cookie the state reports to its monitor.
class RecordingMonitor : public KRVBRAIDClientStateBrindleMonitor {
 public:
  void clientState(KRVBRAIDClientState&, const std::optional<std::string>& cookie) override {
    cookies.push_back(cookie);
  }
  std::vector<std::optional<std::string>> cookies;
};

}  // namespace

TEST_CASE("Client descriptions refuse what the server cannot take") {
  // Token bits 3 set both bits and are refused; the next three cases lack a language, have an
  // empty one, or have an empty channel.
  CHECK(KRVBRAIDClientDescription::create({"en"}, 3, "iOS-AppStore") == nullptr);
  CHECK(KRVBRAIDClientDescription::create({}, 2, "iOS-AppStore") == nullptr);
  CHECK(KRVBRAIDClientDescription::create({""}, 2, "iOS-AppStore") == nullptr);
  CHECK(KRVBRAIDClientDescription::create({"en"}, 2, "") == nullptr);
  // The platform ID is read at construction, so the model only has to be set around create; reset
  // restores the device for later tests.
  platform::Device::current()->setModel("iPhone");
  auto plain = KRVBRAIDClientDescription::create({"fr", "en"}, 1, "iOS-AppStore");
  platform::Device::current()->reset();
  REQUIRE(plain);
  CHECK(plain->firstLanguage() == "fr");
  CHECK(plain->platformID() == "ios:iPhone");
  // The expected "11.0" has two parts, so the test device's patch version must be zero.
  CHECK(plain->osVersion() == "11.0");
  CHECK_FALSE(plain->basedOnPXHVersion().has_value());
  auto sdk = KRVBRAIDClientDescription::create({"en"}, 2, "iOS-AppStore", "2.2.30010", "4.27.0");
  REQUIRE(sdk);
  CHECK(sdk->softwareVersion() == "2.2.30010");
  CHECK(sdk->basedOnPXHVersion() == "4.27.0");
  // SDKAppVersion is set whenever an SDK version is given, even if the bundle has no version and
  // it holds an empty string.
  CHECK(sdk->SDKAppVersion().has_value());
}

TEST_CASE("The client-properties message with and without user state") {
  Fixture f;
  f.state->setBrindleCookie("qid-cookie");
  f.settings.legalCountry = "CH";
  auto full = KRVBRAIDClientRequests::clientPropertiesProto(f.settings);
  // A fresh state has no cohort, so the field stays absent.
  CHECK_FALSE(full->hasCohort());
  CHECK(full->legalCountry() == "CH");
  CHECK(full->gzipEnabled());
  CHECK(full->sprinterEnabled());
  // voiceSearchEnabled is false in these settings but is always written, so only its presence is
  // checked.
  CHECK(full->hasVoiceSearchEnabled());
  CHECK(full->mapTileCacheType() == 1);
  CHECK(full->basedOnPxhVersion() == "4.27.0");
  CHECK(full->experimentIdArray_Count() == 2);
  CHECK(full->brindleCookieEnabled());
  CHECK(full->brindleQidCookie() == "qid-cookie");
  // The description enables only the pseudonymous cookie, so no Crumbet fields appear.
  CHECK_FALSE(full->hasCrumbetTokenEnabled());
  CHECK(full->hasLocationFix());
  CHECK(full->navigationUsage() == 2);
  CHECK(full->osVersion() == f.settings.clientDescription->osVersion());
  CHECK(full->hasPixelDensity());
  CHECK(full->dataCellularDevice());
  CHECK_FALSE(full->voiceCellularDevice());
  // The text form never shows the pseudonymous cookie.
  CHECK(full->description().find("qid-cookie") == std::string::npos);

  f.settings.suppressUserState = true;
  auto suppressed = KRVBRAIDClientRequests::clientPropertiesProto(f.settings);
  // The cookie survives suppression because it is written before the early return.
  CHECK(suppressed->brindleQidCookie() == "qid-cookie");
  // Each field written after the early return must be absent.
  for (bool present : {suppressed->hasHasLocationFix(), suppressed->hasScreenPixelDensity(),
                       suppressed->hasPixelDensity(), suppressed->hasNavigationUsage(),
                       suppressed->hasOsVersion(), suppressed->hasVoiceCellularDevice(),
                       suppressed->hasDataCellularDevice(), suppressed->hasCrumbetToken()}) {
    CHECK_FALSE(present);
  }

  // Bit 1 with no stored token still sends a token field, holding an empty message of size zero.
  SUBCASE("the token travels, empty while there is none") {
    f.settings.suppressUserState = false;
    f.settings.clientDescription = KRVBRAIDClientDescription::create({"en"}, 1, "iOS-AppStore");
    auto withToken = KRVBRAIDClientRequests::clientPropertiesProto(f.settings);
    CHECK(withToken->crumbetTokenEnabled());
    CHECK(withToken->hasCrumbetToken());
    CHECK(withToken->crumbetToken()->serializedSize() == 0);
  }
}

TEST_CASE("A client-properties response updates the state, then the connection hears of it") {
  Fixture f;
  auto monitor = std::make_shared<RecordingMonitor>();
  f.state->setBrindleMonitor(monitor);
  auto response = KRVx_PXHClientPropertiesResponseProto::message();
  response->setNewCohort("cohort-7");
  response->setNewLegalCountry("DE");
  response->setNewBrindleQidCookie("new-qid");
  auto token = KRVx_PXHCrumbetTokenProto::message();
  token->setQid("token-qid");
  response->setCrumbetToken(token);

  // Both passes use the same state. The suppressed pass takes the country and cookie but no cohort
  // or token, and the second pass adds those two.
  for (bool suppressed : {true, false}) {
    CAPTURE(suppressed);
    f.settings.suppressUserState = suppressed;
    int after = 0;
    auto request = KRVBRAIDClientRequests::clientPropertiesRequest(f.settings, [&] { ++after; });
    CHECK(request->requestID() == 62);
    JavaDataOutput reply;
    // The reply holds the response encoded the way the protobuffer support writes it, and the
    // request reads it back.
    krvcore::braid::JavaDataOutputPBSupport(&reply).WriteProtocolBuffer(*response);
    const platform::Data bytes = reply.data();
    PtrDataInputProvider provider(bytes.bytes(), bytes.size());
    JavaDataInput input(&provider);
    CHECK(request->asyncReadResponse(input, nullptr));
    // The handler runs on the main queue, so the queue is drained before the state is checked.
    platform::RunLoop::main()->runUntilIdle();
    CHECK(after == 1);
    CHECK(f.state->legalCountry() == "DE");
    CHECK(f.state->brindleCookie() == "new-qid");
    CHECK(f.state->clientCohort() == (suppressed ? "" : "cohort-7"));
    CHECK((f.state->crumbetToken() != nullptr) == !suppressed);
  }
  // Each pass handed out a new cookie, so the monitor heard of it twice.
  CHECK(monitor->cookies.size() == 2);
  // Everything survives a restart through the defaults.
  KRVBRAIDClientState reloaded(f.defaults, Key());
  CHECK(reloaded.clientCohort() == "cohort-7");
  CHECK(reloaded.crumbetToken()->qid() == "token-qid");
  // The reloaded state holds "DE", so the SIM fallback is never reached.
  f.settings.legalCountry = KRVBRAIDClientRequests::legalCountry(reloaded);
  CHECK(KRVBRAIDClientRequests::clientPropertiesProto(f.settings)->legalCountry() == "DE");

  SUBCASE("a failed request changes nothing but still reaches the connection") {
    int after = 0;
    auto request = KRVBRAIDClientRequests::clientPropertiesRequest(f.settings, [&] { ++after; });
    // Even after a failure, after reaches 1 once the main queue is drained.
    request->asyncRequestFailed(platform::Error("d", 1), nullptr);
    platform::RunLoop::main()->runUntilIdle();
    CHECK(after == 1);
  }

  SUBCASE("dropping the token options forgets what the server handed out") {
    // Zero token bits clear both the cookie and the token, in memory and in the defaults.
    f.state->synchronizeToClientTokenOptions(0);
    CHECK_FALSE(f.state->brindleCookie().has_value());
    CHECK(f.state->crumbetToken() == nullptr);
    CHECK_FALSE(f.defaults->objectForKey(KRVBRAIDClientState::kBrindleCookieKey).has_value());
  }
}

TEST_CASE("The user-cookie request and the cookie gate") {
  Fixture f;
  auto description = f.settings.clientDescription;
  // A fresh state has user cookie 0, so the gate is closed.
  CHECK(KRVBRAIDClientRequests::isWaitingForCookies(*description, *f.state));
  auto request = KRVBRAIDClientRequests::userCookieRequest(f.state);
  CHECK(request->requestID() == 15);
  JavaDataOutput body;
  request->asyncSerializeRequestData(body, nullptr);
  // The cookie request sends no payload.
  CHECK(body.size() == 0);

  // The first eight bytes are the big-endian value 0x3039, which is 12345; the trailing ninth byte
  // must be left unread.
  const platform::Data reply = services_test::Bytes({0, 0, 0, 0, 0, 0, 0x30, 0x39, 0xAA});
  PtrDataInputProvider provider(reply.bytes(), reply.size());
  JavaDataInput input(&provider);
  CHECK(request->asyncReadResponse(input, nullptr));
  CHECK(input.BytesConsumed() == 8);
  CHECK(f.state->userCookie() == 0);  // stored on the main queue
  // Running the main queue applies the posted cookie update.
  platform::RunLoop::main()->runUntilIdle();
  CHECK(f.state->userCookie() == 12345);
  // The description enables the pseudonymous cookie, which is still missing.
  CHECK(KRVBRAIDClientRequests::isWaitingForCookies(*description, *f.state));
  // Only the pseudonymous cookie bit is enabled, so storing that cookie next to the user cookie
  // opens the gate.
  f.state->setBrindleCookie("qid");
  CHECK_FALSE(KRVBRAIDClientRequests::isWaitingForCookies(*description, *f.state));
}
