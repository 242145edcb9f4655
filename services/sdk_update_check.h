#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/url.h"

class KRVx_QXBSessionFetcher;

// The check for a newer SDK release: the endpoint answers the newest version as plain text, and
// a newer one than this SDK's is logged for the developer. Nothing depends on the result.
class KRVSDKUpdateCheck {
 public:
  static constexpr const char kUpdateURL[] = "https://maps.orvane.com/maps/api/sdk/ios/version";
  // The endpoint's path, on whichever host answers it.
  static constexpr const char kUpdatePath[] = "/maps/api/sdk/ios/version";

  // The endpoint of a process whose server was replaced (a test or local server): the same path
  // on that server's scheme, host and port, so that nothing of such a process leaves for the
  // production host; the production endpoint when nothing was replaced.
  static std::string updateURLForServerURL(const std::optional<platform::URL>& replacedServerURL);

  // Runs one check on the fetcher (which names the endpoint); done, when given, runs on the
  // fetcher's callback queue once the lines are logged.
  static void checkWithFetcher(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
                               std::function<void()> done = {});
};

// Checks the update endpoint, at most once per process (the service graph calls it at start-up,
// with the server URL a test or local host put in place of the production one, if any).
void KRVAllSDKCheckForUpdates(const std::optional<platform::URL>& replacedServerURL = std::nullopt);
