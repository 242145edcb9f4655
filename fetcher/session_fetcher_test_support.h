/*
 * Test helpers that record what a fetch delivered, sign requests with numbered tokens and capture
 * the fetcher's notifications. FetchResult hands out a completion handler that writes into the
 * result itself, and its wait pumps the main run loop until that handler has run or the time is
 * up. NumberedTokenAuthorizer counts authorisations, primes and stops in atomics so a test can
 * check them. NotificationRecorder observes five fetcher notifications about one object for as
 * long as it lives. Both classes capture this in callbacks, so each must outlive the fetch or
 * notifications it watches.
 */
#pragma once

// Test support (included by tests only): what a fetch delivered, an authorizer that signs with
// numbered tokens, and a recorder of the fetcher notifications.

#include <doctest/doctest.h>

#include <atomic>
#include <string>
#include <vector>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/net_test_support.h"

namespace fetcher_testing {

// The completion of one fetch, filled on the callback queue (the main queue).
struct FetchResult {
  bool done = false;
  int calls = 0;
  std::optional<platform::Data> data;
  std::optional<platform::Error> error;

  KRVx_QXBSessionFetcher::CompletionHandler handler() {
    // Each call overwrites data and error, so only the last delivery remains; calls lets a test
    // check that the handler ran exactly once.
    return [this](std::optional<platform::Data> d, std::optional<platform::Error> e) {
      done = true;
      ++calls;
      data = std::move(d);
      error = std::move(e);
    };
  }
  bool wait(double seconds = 10) {
    // Runs the main run loop rather than blocking, since the handler is delivered on the main
    // queue.
    return platform::RunLoop::main()->runUntil([this] { return done; }, seconds);
  }
  std::string text() const { return data ? data->toString() : std::string("<nil>"); }
};

// Signs with "Bearer token<N>", N counting the authorisations; primeForRefresh drops the token.
class NumberedTokenAuthorizer : public QXBFetcherAuthorizationProtocol {
 public:
  void authorizeRequest(platform::URLRequest request, Finished finished) override {
    // The count rises before the failure check, so refused authorisations are numbered too: a
    // failure then a success signs "Bearer token2".
    int number = ++authorizations;
    if (failWith) {
      finished(request, failWith);
      return;
    }
    request.setValueForHTTPHeaderField("Bearer token" + std::to_string(number), "Authorization");
    finished(request, std::nullopt);
  }
  void stopAuthorization() override {}
  void stopAuthorizationForRequest(const platform::URLRequest&) override { ++stops; }
  bool isAuthorizingRequest(const platform::URLRequest&) override { return false; }
  bool isAuthorizedRequest(const platform::URLRequest& request) override {
    return request.valueForHTTPHeaderField("Authorization").has_value();
  }
  std::string userEmail() override { return "tester@example.com"; }
  // Always asks for a refresh; primes counts how often the fetcher did so.
  std::optional<bool> primeForRefresh() override {
    ++primes;
    return true;
  }

  std::atomic<int> authorizations{0};
  std::atomic<int> primes{0};
  std::atomic<int> stops{0};
  std::optional<platform::Error> failWith;
};

// Names of the fetcher notifications about one object, in the order posted.
class NotificationRecorder {
 public:
  explicit NotificationRecorder(const void* object) {
    for (const char* name :
         {KRVx_kQXBSessionFetcherStartedNotification, KRVx_kQXBSessionFetcherStoppedNotification,
          KRVx_kQXBSessionFetcherRetryDelayStartedNotification,
          KRVx_kQXBSessionFetcherRetryDelayStoppedNotification,
          KRVx_kQXBSessionFetcherCompletionInvokedNotification}) {
      tokens_.push_back(platform::NotificationCenter::defaultCenter()->addObserver(
          std::string(name), object, nullptr, [this](const platform::Notification& notification) {
            std::string name = notification.name;
            // "kQXBSessionFetcherStartedNotification" → "Started".
            name = name.substr(18, name.size() - 18 - 12);
            names.push_back(name);
            userInfos.push_back(notification.userInfo);
          }));
    }
  }
  ~NotificationRecorder() {
    for (auto token : tokens_) platform::NotificationCenter::defaultCenter()->removeObserver(token);
  }
  std::string text() const {
    std::string joined;
    // Joins in posting order, for example "Started, Stopped".
    for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
  }

  std::vector<std::string> names;
  std::vector<platform::Value> userInfos;

 private:
  std::vector<platform::NotificationObserverToken> tokens_;
};

// Pumps the main run loop until any condition holds, like FetchResult::wait.
inline bool PumpUntil(const std::function<bool()>& condition, double seconds = 10) {
  return platform::RunLoop::main()->runUntil(condition, seconds);
}

}  // namespace fetcher_testing
