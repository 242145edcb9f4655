// The streamed reply against a loopback server through the real fetcher: a reader that starts
// late, after the whole reply is in and the fetcher has been let go.

#include "services/braid_streaming_reply.h"

#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/dispatch_group.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/net_test_support.h"

TEST_CASE("A reader that starts after the fetch is over still sees the response headers") {
  platform::testing::LoopbackServer server;
  server.server().Post("/vqd/mmap", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string("\x00\x18pong", 6), "application/binary");
  });
  server.start();

  auto fetcher = KRVx_QXBSessionFetcher::fetcherWithURL(server.url("/vqd/mmap"));
  fetcher->setAllowLocalhostRequest(true);
  fetcher->setCallbackQueue(platform::DispatchQueue::createSerial("reply-callbacks"));
  fetcher->setBodyData(platform::Data::fromString("ping"));
  auto reply = std::make_shared<KRVBRAIDStreamingReply>(
      std::make_shared<platform::DispatchGroup>(), fetcher, 30);

  // The reader holds back until the fetch has completed and the fetcher is gone, the order a
  // loaded machine may choose; what it needs of the response must not have gone with it.
  std::atomic<bool> fetcherGone{false};
  std::optional<std::string> contentType;
  std::optional<platform::Error> readerError;
  int16_t version = 0;
  std::string rest;
  std::atomic<bool> readerDone{false};
  reply->startWithHandler([&](krvcore::utils::JavaDataInput& input,
                              std::optional<platform::Error> error, KRVBRAIDStreamingReply& r) {
    struct Done {
      std::atomic<bool>& flag;
      ~Done() { flag = true; }
    } done{readerDone};
    readerError = std::move(error);
    if (readerError || !r.waitForCompletionWithTimeout(10)) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r.fetcher() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    fetcherGone = !r.fetcher();
    if (auto headers = r.responseHeaders()) contentType = headers->value("Content-Type");
    version = input.ReadShort();
    rest.resize(4);
    input.ReadBytes(rest.data(), rest.size());
  });
  // From here on only the fetch itself keeps the fetcher.
  fetcher.reset();
  // The fetcher's own session delivers on the main queue.
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return readerDone.load(); }, 20));

  if (readerError) FAIL(readerError->domain << " " << readerError->code);
  REQUIRE(fetcherGone);
  CHECK(contentType == "application/binary");
  CHECK(version == 24);
  CHECK(rest == "pong");
}
