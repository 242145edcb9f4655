#pragma once

// Test support (included by tests only): nothing a test process fetches leaves the machine.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/url.h"

namespace services_testing {

// Fetches to 127.0.0.1 go through; any other (the once-per-process update check) is answered
// here with the body "0", and `answered`, when given, hears of it. Undo with
// `KRVx_QXBSessionFetcher::setGlobalTestBlock(nullptr)`.
inline void KeepFetchesOnLoopback(std::function<void()> answered = nullptr) {
  KRVx_QXBSessionFetcher::setGlobalTestBlock(
      [answered = std::move(answered)](const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
                                       KRVx_QXBSessionFetcher::TestResponse respond) {
        const platform::URL url = *fetcher->request()->url;
        if (url.host() == "127.0.0.1") {
          respond(std::nullopt, std::nullopt, std::nullopt);
          return;
        }
        if (answered) answered();
        respond(platform::HTTPURLResponse(url, 200, {}), platform::Data::fromString("0"),
                std::nullopt);
      });
}

}  // namespace services_testing
