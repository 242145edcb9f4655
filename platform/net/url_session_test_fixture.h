#pragma once

// Test support (included by tests only): a loopback server with a session and a recording
// delegate, torn down in order.

#include <doctest/doctest.h>

#include "platform/net/net_test_support.h"

namespace platform::testing {

struct SessionFixture {
  SessionFixture() { server.start(); }
  ~SessionFixture() {
    if (session) session->invalidateAndCancel();
  }

  std::shared_ptr<URLSession> makeSession(URLSessionConfiguration configuration = {}) {
    session = URLSession::sessionWithConfiguration(std::move(configuration), delegate);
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
};

inline URLRequest requestWithMethod(URL url, std::string method) {
  URLRequest request(std::move(url));
  request.httpMethod = std::move(method);
  return request;
}

}  // namespace platform::testing
