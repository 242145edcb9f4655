#include "base/location_authorization.h"

#include <doctest/doctest.h>

#include <memory>
#include <optional>

#include "base/device_utils.h"
#include "platform/foundation/run_loop.h"

namespace {

// Asks for the status and pumps the main run loop until the handler has answered.
struct Answer {
  int64_t status = -1;
  bool on_main = false;
};

std::optional<Answer> AskStatus() {
  // Shared with the handler, so a late answer after a time-out writes into live memory.
  auto answer = std::make_shared<std::optional<Answer>>();
  KRVx_GetCLAuthorizationStatusWithHandler([answer](int64_t status) {
    *answer = Answer{status, platform::RunLoop::isMainThread()};
  });
  platform::RunLoop::main()->runUntil([&] { return answer->has_value(); }, 10.0);
  return *answer;
}

TEST_CASE("Location authorisation answers on the main queue") {
  KRVLocationAuthorization::reset();
  struct Case {
    bool enabled;
    int64_t status;
    int64_t expected;
  };
  const Case cases[] = {
      {true, kKRVLocationAuthorizationNotDetermined, kKRVLocationAuthorizationNotDetermined},
      {true, kKRVLocationAuthorizationAlways, kKRVLocationAuthorizationAlways},
      {true, kKRVLocationAuthorizationWhenInUse, kKRVLocationAuthorizationWhenInUse},
      {true, kKRVLocationAuthorizationRestricted, kKRVLocationAuthorizationRestricted},
      // With location services off the application counts as denied, whatever it was granted.
      {false, kKRVLocationAuthorizationAlways, kKRVLocationAuthorizationDenied},
  };
  for (const Case& c : cases) {
    CAPTURE(c.status);
    KRVLocationAuthorization::setLocationServicesEnabled(c.enabled);
    KRVLocationAuthorization::setAuthorizationStatus(c.status);
    const auto answer = AskStatus();
    REQUIRE(answer.has_value());
    CHECK(answer->status == c.expected);
    CHECK(answer->on_main);
  }
  KRVLocationAuthorization::reset();
}

TEST_CASE("Location authorisation statuses that allow location") {
  CHECK(KRVx_IsLocationServiceStatusAvailable(kKRVLocationAuthorizationAlways));
  CHECK(KRVx_IsLocationServiceStatusAvailable(kKRVLocationAuthorizationWhenInUse) ==
        KRVIsIOS8OrLater());
  for (int64_t status : {kKRVLocationAuthorizationNotDetermined,
                         kKRVLocationAuthorizationRestricted, kKRVLocationAuthorizationDenied}) {
    CHECK_FALSE(KRVx_IsLocationServiceStatusAvailable(status));
  }
}

}  // namespace
