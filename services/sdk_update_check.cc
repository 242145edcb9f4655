#include "services/sdk_update_check.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/text.h"
#include "services/krv_version.h"
#include "services/sdk_identity.h"

namespace {

// The body as text without surrounding white space and new lines; nullopt unless UTF-8.
std::optional<std::string> TrimmedText(const platform::Data& body) {
  std::string_view text = body.stringView();
  if (!platform::IsValidUTF8(text)) return std::nullopt;
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::string();
  const size_t last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

void KRVSDKUpdateCheck::checkWithFetcher(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
                                         std::function<void()> done) {
  if (fetcher == nullptr) return;
  fetcher->beginFetchWithCompletionHandler(
      [done = std::move(done)](std::optional<platform::Data> body,
                               std::optional<platform::Error> error) {
        const KRVVersion current = KRVVersion::versionWithString(KRVSDKVersion());
        platform::LogSink::Log(KRVAllSDKName() + " version: " + current.stringValue());
        if (!error && body) {
          std::optional<std::string> text = TrimmedText(*body);
          const KRVVersion newest = KRVVersion::versionWithString(text);
          if (current.compare(newest) == KRVComparisonResult::Ascending) {
            platform::LogSink::Log("New version of " + KRVAllSDKName() +
                                   " available: " + newest.stringValue());
          }
        }
        if (done) done();
      });
}

std::string KRVSDKUpdateCheck::updateURLForServerURL(
    const std::optional<platform::URL>& replacedServerURL) {
  if (!replacedServerURL) return kUpdateURL;
  auto url = platform::URL::fromString(kUpdatePath, *replacedServerURL);
  return url ? url->absoluteString() : std::string();
}

void KRVAllSDKCheckForUpdates(const std::optional<platform::URL>& replacedServerURL) {
  // Tests never reach the real endpoint: in a test process the check runs only against the
  // fetcher's testing hook, and a graph built without one simply skips it.
  if (platform::IsTestProcess() && !KRVx_QXBSessionFetcher::hasGlobalTestBlock()) return;
  static std::once_flag once;
  std::call_once(once, [&replacedServerURL] {
    const std::string url = KRVSDKUpdateCheck::updateURLForServerURL(replacedServerURL);
    auto fetcher = KRVx_QXBSessionFetcher::fetcherWithURLString(url);
    if (!fetcher) return;
    // A replaced server may be a plain-HTTP one on loopback; the fetcher still refuses plain
    // HTTP to any other host.
    if (replacedServerURL) fetcher->setAllowLocalhostRequest(true);
    KRVSDKUpdateCheck::checkWithFetcher(fetcher);
  });
}
