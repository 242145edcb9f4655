#pragma once

// Test support (included by tests only): a loopback server with a session and a recording
// delegate, torn down in order.

#include <doctest/doctest.h>

#include "platform/net/net_test_support.h"

namespace platform::testing {

struct SessionFixture {
  SessionFixture() { server.start(); }
  // The session's last owner is the block of its delegate queue that reports the invalidation;
  // the fixture waits until that block and what it held are gone, so that no session is still
  // being torn down (curl and OpenSSL state freed on a worker) while the server stops or the
  // process exits.
  ~SessionFixture() {
    if (!session) return;
    std::weak_ptr<URLSession> released = session;
    session->invalidateAndCancel();
    session.reset();
    CHECK(RunLoop::main()->runUntil([&] { return released.expired(); }, 10));
    for (const auto& queue : delegateQueues) queue->sync([] {});
  }

  std::shared_ptr<URLSession> makeSession(URLSessionConfiguration configuration = {}) {
    delegateQueues.push_back(DispatchQueue::createSerial("test.URLSession.delegate"));
    session = URLSession::sessionWithConfiguration(std::move(configuration), delegate,
                                                   delegateQueues.back());
    return session;
  }

  // Runs one task to its completion.
  void run(const std::shared_ptr<URLSessionTask>& task) {
    task->resume();
    REQUIRE(delegate->waitForCompletions());
  }

  ScratchRoot root;
  LoopbackServer server;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<URLSession> session;
  std::vector<std::shared_ptr<DispatchQueue>> delegateQueues;
};

inline URLRequest requestWithMethod(URL url, std::string method) {
  URLRequest request(std::move(url));
  request.httpMethod = std::move(method);
  return request;
}

}  // namespace platform::testing
