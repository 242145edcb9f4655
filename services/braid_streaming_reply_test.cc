// A streamed reply keeps what its reader needs of the response even when the reader starts
// after the fetch is over and its fetcher gone, as a busy machine schedules it.

#include "services/braid_streaming_reply.h"

#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/foundation/dispatch_group.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/run_loop.h"
#include "services/braid_connection.h"
#include "tools/braid_server/braid_test_server.h"

TEST_CASE("A reader that starts after its fetcher is gone still sees the response headers") {
  platform::testing::ScratchRoot root;
  braid_server::BraidTestServer server;
  server.start();
  auto service = KRVBRAIDConnection::fetcherServiceWithUserAgent("KRVTest/1.0");
  service->setAllowLocalhostRequest(true);

  std::weak_ptr<KRVx_QXBSessionFetcher> weakFetcher;
  std::shared_ptr<KRVBRAIDStreamingReply> reply;
  std::atomic<bool> read = false;
  std::atomic<bool> fetcherWasGone = false;
  std::optional<platform::HTTPHeaderFields> headers;
  {
    platform::URLRequest request(*platform::URL::fromString(server.batchURL()));
    request.setValueForHTTPHeaderField("application/binary", "Content-Type");
    auto fetcher = service->fetcherWithRequest(request);
    // Not a batch: the server turns it away with a text reply.
    fetcher->setBodyData(platform::Data::fromString("not a batch"));
    fetcher->setCallbackQueue(platform::DispatchQueue::createSerial("test.reply.callbacks"));
    weakFetcher = fetcher;
    reply = std::make_shared<KRVBRAIDStreamingReply>(platform::DispatchGroup::create(), fetcher, 30);
    reply->startWithHandler([&](krvcore::utils::JavaDataInput&, std::optional<platform::Error>,
                                KRVBRAIDStreamingReply& r) {
      // The reader is late: the fetch completes and its fetcher is released meanwhile.
      r.waitForCompletionWithTimeout(20);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!weakFetcher.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
      fetcherWasGone = weakFetcher.expired();
      headers = r.responseHeaders();
      read = true;
    });
  }
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return read.load(); }, 30));
  // Asking the fetcher, as the reader once did, finds nothing: the batch would fail as an
  // unusable reply (error 100).
  CHECK(fetcherWasGone);
  CHECK_FALSE(reply->fetcher());
  REQUIRE(headers);
  CHECK(headers->value("Content-Type").value_or("").starts_with("text/plain"));
}
