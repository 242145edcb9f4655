#pragma once

// A connection to a local BRAID server, through the real fetcher and URL session (header only:
// included by tests).

#include <doctest/doctest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/system_clock.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/run_loop.h"
#include "proto/messages/client_properties.pb.h"
#include "services/braid_connection.h"
#include "services/braid_errors.h"
#include "services/braid_protobuffer_request.h"
#include "tools/braid_server/braid_test_server.h"

namespace services_test {

// Caller requests carry a client-properties response message (it has a text field and nothing
// else is needed); the server's handlers send the message back, so each response tells which
// request it belongs to.
using Message = KRVx_PXHClientPropertiesResponseProto;

// What each request's handler got; filled on the requests' own queues.
class Outcomes {
 public:
  struct Outcome {
    int calls = 0;
    std::string queue;
    std::string cohort;
    std::optional<platform::Error> error;
  };

  // A request of the id whose message names it, with its handler on a serial queue of its own.
  std::shared_ptr<KRVBRAIDProtobufferRequest> request(int id, const std::string& name) {
    auto message = Message::message();
    message->setNewCohort(name);
    auto queue = platform::DispatchQueue::createSerial("handler-" + name);
    return KRVBRAIDProtobufferRequest::requestWithID(
        id, message, Message::descriptor(), queue,
        // The state outlives a test that gave up early while handlers were still due.
        [state = state_, name](KRVx_PBMessagePtr response, std::optional<platform::Error> error) {
          std::lock_guard lock(state->mutex);
          Outcome& outcome = state->outcomes[name];
          ++outcome.calls;
          outcome.queue = platform::DispatchQueue::currentLabel();
          if (response) outcome.cohort = static_cast<const Message&>(*response).newCohort();
          outcome.error = std::move(error);
        });
  }

  Outcome get(const std::string& name) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->outcomes.find(name);
    return found == state_->outcomes.end() ? Outcome() : found->second;
  }
  size_t count() const {
    std::lock_guard lock(state_->mutex);
    return state_->outcomes.size();
  }
  // Pumps the main run loop (bounded) until n requests have heard.
  bool waitFor(size_t n, double seconds = 20) const {
    return platform::RunLoop::main()->runUntil([&] { return count() >= n; }, seconds);
  }
  int totalCalls() const {
    std::lock_guard lock(state_->mutex);
    int calls = 0;
    for (const auto& [name, outcome] : state_->outcomes) calls += outcome.calls;
    return calls;
  }

 private:
  struct State {
    std::mutex mutex;
    std::map<std::string, Outcome> outcomes;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

struct ConnectionFixture {
  explicit ConnectionFixture(uint64_t cookie = 0) {
    server.start();
    defaults = std::make_shared<platform::UserDefaults>("BRAIDConnectionTest");
    state = std::make_shared<KRVBRAIDClientState>(defaults,
                                                  platform::Data(std::vector<uint8_t>(64, 0x5A)));
    if (cookie != 0) state->updateUserCookie(cookie);
    description = KRVBRAIDClientDescription::create({"de-CH", "en"}, 0, "iOS-AppStore", "2.2.30010",
                                                    "4.27.0");
    service = KRVBRAIDConnection::fetcherServiceWithUserAgent("KRVTest/1.0");
    // Plain HTTP is for the loopback test server only.
    service->setAllowLocalhostRequest(true);
    connection = KRVBRAIDConnection::connectionWithServerURL(
        *platform::URL::fromString(server.batchURL()), description, state, service,
        KRVSystemClock::create());
    for (int id : {50, 75, 108, 7}) server.setMessageHandler(id, Echo);
  }
  ~ConnectionFixture() {
    server.releaseReply();
    connection->waitOnCurrentStreamingConnectionsWithTimeout(20);
  }

  static std::string Echo(const std::string& message) { return message; }

  platform::testing::ScratchRoot root;
  braid_server::BraidTestServer server;
  std::shared_ptr<platform::UserDefaults> defaults;
  std::shared_ptr<KRVBRAIDClientState> state;
  std::shared_ptr<const KRVBRAIDClientDescription> description;
  std::shared_ptr<KRVx_QXBSessionFetcherService> service;
  std::shared_ptr<KRVBRAIDConnection> connection;
};

}  // namespace services_test
