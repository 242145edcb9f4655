#pragma once

#include <functional>
#include <memory>

class KRVx_QXBSessionFetcher;

// The check for a newer SDK release: the endpoint answers the newest version as plain text, and
// a newer one than this SDK's is logged for the developer. Nothing depends on the result.
class KRVSDKUpdateCheck {
 public:
  static constexpr const char kUpdateURL[] = "https://maps.orvane.com/maps/api/sdk/ios/version";

  // Runs one check on the fetcher (which names the endpoint); done, when given, runs on the
  // fetcher's callback queue once the lines are logged.
  static void checkWithFetcher(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
                               std::function<void()> done = {});
};

// Checks the update endpoint, at most once per process (the service graph calls it at start-up).
void KRVAllSDKCheckForUpdates();
