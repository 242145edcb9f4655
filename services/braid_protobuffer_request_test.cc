// Protocol-buffer requests: writing and reading their frames inside a batch stream, the errors
// their handlers get, abandoning, the process-wide hooks and the retry policy under manual time.

#include "services/braid_protobuffer_request.h"

#include <doctest/doctest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "fetcher/data_zlib_additions.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/run_loop_test_support.h"
#include "platform/foundation/time_source.h"
#include "platform/net/url_error.h"
#include "proto/messages/client_properties.pb.h"
#include "services/braid_errors.h"
#include "services/braid_request_test_support.h"
#include "services/java_data_pb_support.h"

using krvcore::utils::JavaDataInput;
using krvcore::utils::JavaDataOutput;
using krvcore::utils::PtrDataInputProvider;

namespace {

// Holds the arguments of one handler call, so that a test can check how many calls came and what
// each one carried.
struct Outcome {
  KRVx_PBMessagePtr response;
  std::optional<platform::Error> error;
};

// A request for client properties whose handler records every call.
struct RecordedRequest {
  // The handler captures a pointer to outcomes. A RecordedRequest must therefore stay where it was
  // built and outlive every handler dispatch; the tests keep each one on the stack and pump before
  // it goes.
  RecordedRequest() {
    auto message = KRVx_PXHClientPropertiesRequestProto::message();
    // A recognizable cookie value lets the description test check that field values never show up.
    message->setBrindleQidCookie("SECRET-COOKIE");
    auto* calls = &outcomes;
    request = KRVBRAIDProtobufferRequest::requestWithID(
        62, message, KRVx_PXHClientPropertiesResponseProto::descriptor(),
        platform::DispatchQueue::main(),
        [calls](KRVx_PBMessagePtr response, std::optional<platform::Error> error) {
          calls->push_back({std::move(response), std::move(error)});
        });
  }
  std::vector<Outcome> outcomes;
  std::shared_ptr<KRVBRAIDProtobufferRequest> request;
};

using platform::testing::Pump;

// Responses built from the same cohort compare equal through isEqual, which is how the tests match
// what a handler got.
std::shared_ptr<KRVx_PXHClientPropertiesResponseProto> Response(const std::string& cohort) {
  auto response = KRVx_PXHClientPropertiesResponseProto::message();
  response->setNewCohort(cohort);
  return response;
}

}  // namespace

TEST_CASE("A protocol-buffer request needs a handler queue and never describes its message") {
  // Without a handler queue the factory returns null.
  CHECK(KRVBRAIDProtobufferRequest::requestWithID(
            62, KRVx_PXHClientPropertiesRequestProto::message(),
            KRVx_PXHClientPropertiesResponseProto::descriptor(), nullptr,
            [](KRVx_PBMessagePtr, std::optional<platform::Error>) {}) == nullptr);
  RecordedRequest r;
  const std::string text = r.request->description();
  CHECK(text.find("KRVBRAIDProtobufferRequest") == 0);
  // 15 is the serialized size of the message built in RecordedRequest; the frame written below
  // carries the same count.
  CHECK(text.find("protobuf:KRVx_PXHClientPropertiesRequestProto (15 bytes)") != std::string::npos);
  CHECK(text.find("SECRET") == std::string::npos);
  // No starting interval was set, so the request picked a random one from 1.0 to 2.0 seconds.
  CHECK(r.request->startingRetryInterval() >= 1.0);
  CHECK(r.request->startingRetryInterval() <= 2.0);
  CHECK(r.request->httpTimeout() == 15.0);
  CHECK(r.request->allowsCellularAccess());

  JavaDataOutput out;
  r.request->asyncSerializeRequestData(out, nullptr);
  // A frame is a 4-byte big-endian length followed by the message bytes.
  CHECK(out.data().slice(0, 4) == platform::Data(std::vector<uint8_t>{0, 0, 0, 15}));
  CHECK(out.data().slice(4) == r.request->protobuffer()->data());
}

TEST_CASE("Reading responses from one batch stream") {
  platform::ScopedLogCapture log;
  // The five requests read in order from one stream, one frame each, as a batch reply hands them
  // out.
  RecordedRequest good, bad, abandoned, after, truncated;
  // Abandoned before its frame arrives, its frame must still be consumed so that the following
  // request reads its own.
  abandoned.request->abandon();
  CHECK(abandoned.request->responseProtoClass() == nullptr);

  JavaDataOutput out;
  krvcore::braid::JavaDataOutputPBSupport(&out).WriteProtocolBuffer(*Response("one"));
  // A negative length marks a gzipped frame of that many bytes, as the frame for after shows
  // below.
  out.WriteInt(-6);
  out.WriteBytes("\x78\x9C\xFF\xFF\xFF\xFF", 6);  // a zlib header, then nothing that inflates
  krvcore::braid::JavaDataOutputPBSupport(&out).WriteProtocolBuffer(*Response("skipped"));
  out.WriteInt(
      -static_cast<int32_t>(KRVx_qxb_dataByGzippingData(Response("four")->data())->size()));
  out.WriteData(*KRVx_qxb_dataByGzippingData(Response("four")->data()));
  // The length claims 100 bytes while only the 4 bytes of the zero follow, so the last read runs
  // out.
  out.WriteInt(100);  // more than the stream holds
  out.WriteInt(0);
  const platform::Data bytes = out.data();
  PtrDataInputProvider provider(bytes.bytes(), bytes.size());
  JavaDataInput input(&provider);
  auto connection = std::make_shared<services_test::RecordingConnection>();

  CHECK(good.request->asyncReadResponse(input, connection));
  // A frame that fails to inflate still returns true. Its bytes were consumed, so the batch can go
  // on, and the failure goes to this request's handler alone.
  CHECK(bad.request->asyncReadResponse(input, connection));
  // The abandoned request skips its frame and returns true without telling anyone.
  CHECK(abandoned.request->asyncReadResponse(input, connection));
  CHECK(after.request->asyncReadResponse(input, connection));
  // False ends the batch, and the request whose frame ran out gets error 100.
  CHECK_FALSE(truncated.request->asyncReadResponse(input, connection));
  // Handlers run on their queue, never on the reader's thread.
  CHECK(good.outcomes.empty());
  Pump();

  REQUIRE(good.outcomes.size() == 1);
  CHECK(good.outcomes[0].response->isEqual(*Response("one")));
  CHECK_FALSE(good.outcomes[0].error.has_value());

  REQUIRE(bad.outcomes.size() == 1);
  CHECK(bad.outcomes[0].response == nullptr);
  REQUIRE(bad.outcomes[0].error.has_value());
  CHECK(bad.outcomes[0].error->domain == "com.orvane.Maps.KRVBRAIDConnection");
  CHECK(bad.outcomes[0].error->code == 101);
  // The inflate failure is wrapped as the underlying cause of the connection's error 101.
  std::optional<platform::Error> cause = KRVBRAIDUnderlyingError(*bad.outcomes[0].error);
  REQUIRE(cause.has_value());
  CHECK(cause->domain == kKRVx_QXBNSDataZlibErrorDomain);

  CHECK(abandoned.outcomes.empty());
  REQUIRE(after.outcomes.size() == 1);
  CHECK(after.outcomes[0].response->isEqual(*Response("four")));

  REQUIRE(truncated.outcomes.size() == 1);
  CHECK(truncated.outcomes[0].error->code == 100);
  // Retry is off by default, so no failure here sends anything again.
  CHECK(connection->sentCount() == 0);
}

TEST_CASE("A frame length without a size ends the batch like a stream that ran out") {
  platform::ScopedLogCapture log;
  RecordedRequest r;
  JavaDataOutput out;
  // INT32_MIN has no positive counterpart, so it cannot be read as the size of a gzipped frame.
  out.WriteInt(INT32_MIN);
  out.WriteInt(0);
  const platform::Data bytes = out.data();
  PtrDataInputProvider provider(bytes.bytes(), bytes.size());
  JavaDataInput input(&provider);
  CHECK_FALSE(r.request->asyncReadResponse(input, nullptr));
  Pump();
  REQUIRE(r.outcomes.size() == 1);
  CHECK(r.outcomes[0].error->code == 100);
}

TEST_CASE("Response hooks see every outcome unless bypassed; the first under a key wins") {
  // Hooks are process-wide, so the test starts from none and removes its own before returning. The
  // hooks capture locals by reference and must not outlive them.
  KRVBRAIDProtobufferRequest::removeAllResponseHooks();
  int firstCalls = 0;
  KRVBRAIDProtobufferRequest::addResponseHookWithID(
      "replace", [&](KRVBRAIDProtobufferRequest&, KRVx_PBMessagePtr* response,
                     std::optional<platform::Error>* error) {
        ++firstCalls;
        if (*error) {
          *error = std::nullopt;
          *response = Response("from hook");
        }
      });
  int secondCalls = 0;
  // Same key as above, so this registration is ignored.
  KRVBRAIDProtobufferRequest::addResponseHookWithID(
      "replace", [&](KRVBRAIDProtobufferRequest&, KRVx_PBMessagePtr*,
                     std::optional<platform::Error>*) { ++secondCalls; });

  RecordedRequest hooked, bypassing;
  // A bypassing request gets the failure as it came, and the hook is not called for it; that is
  // why firstCalls ends at 1.
  bypassing.request->setBypassResponseHooks(true);
  const platform::Error failure = platform::MakeURLError(platform::kURLErrorCannotConnectToHost);
  hooked.request->asyncRequestFailed(failure, nullptr);
  bypassing.request->asyncRequestFailed(failure, nullptr);
  Pump();
  KRVBRAIDProtobufferRequest::removeResponseHookWithID("replace");

  CHECK(firstCalls == 1);
  CHECK(secondCalls == 0);
  REQUIRE(hooked.outcomes.size() == 1);
  CHECK_FALSE(hooked.outcomes[0].error.has_value());
  CHECK(hooked.outcomes[0].response->isEqual(*Response("from hook")));
  REQUIRE(bypassing.outcomes.size() == 1);
  CHECK(bypassing.outcomes[0].error == failure);
}

TEST_CASE("Retries wait, double, and end in exactly one handler call") {
  // Time moves only when the test advances it, so each retry fires exactly when the test says.
  platform::ManualTimeScope time;
  const platform::Error unavailable("com.orvane.HTTPStatus", 503);
  auto connection = std::make_shared<services_test::RecordingConnection>();

  SUBCASE("two retries, then the third failure reaches the handler") {
    RecordedRequest r;
    r.request->setRetryEnabled(true);
    // Set explicitly so the waits are known: 1.5 × 2^0 = 1.5 s before the first retry and 1.5 ×
    // 2^1 = 3.0 s before the second.
    r.request->setStartingRetryInterval(1.5);
    for (unsigned attempt = 0; attempt < 2; ++attempt) {
      r.request->asyncRequestFailed(unavailable, connection);
      Pump();
      CHECK(r.outcomes.empty());
      // retryCount goes up when the retry is decided, before its wait runs out.
      CHECK(r.request->retryCount() == attempt + 1);
      const double wait = 1.5 * (attempt == 0 ? 1 : 2);
      // Nothing is sent 0.01 s short of the wait, and the retry has gone out 0.02 s later. Time
      // accumulates: the second failure comes at 1.51 s and its retry at 4.51 s.
      time.advanceSeconds(wait - 0.01);
      Pump();
      CHECK(connection->sentCount() == attempt);
      time.advanceSeconds(0.02);
      Pump();
      CHECK(connection->sentCount() == attempt + 1);
    }
    // Two retries use up the default maxRetries of 2, so no further wait is planned.
    CHECK(r.request->nextRetryInterval() == 0);
    r.request->asyncRequestFailed(unavailable, connection);
    Pump();
    REQUIRE(r.outcomes.size() == 1);
    CHECK(r.outcomes[0].error == unavailable);
    // The answer was given: nothing can make the request answer again.
    r.request->asyncRequestFailed(unavailable, connection);
    Pump();
    CHECK(r.outcomes.size() == 1);
  }

  SUBCASE("a retry block decides while retries are left, and only then") {
    RecordedRequest r;
    r.request->setRetryEnabled(true);
    std::vector<bool> suggestions;
    // The block is told what the request would do on its own and has the last word.
    r.request->setRetryBlock([&](bool suggested, const platform::Error&) {
      suggestions.push_back(suggested);
      return false;
    });
    r.request->asyncRequestFailed(unavailable, connection);
    Pump();
    // A 503 with retries left suggests a retry, and the block's false hands the error to the
    // handler at once.
    CHECK(suggestions == std::vector<bool>{true});
    CHECK(r.outcomes.size() == 1);

    RecordedRequest exhausted;
    exhausted.request->setRetryEnabled(true);
    // With no retries left the block is never asked.
    exhausted.request->setMaxRetries(0);
    bool asked = false;
    // Sets asked and returns true, so any call would show either way.
    exhausted.request->setRetryBlock([&](bool, const platform::Error&) { return asked = true; });
    exhausted.request->asyncRequestFailed(unavailable, connection);
    Pump();
    CHECK_FALSE(asked);
    CHECK(exhausted.outcomes.size() == 1);
  }

  SUBCASE("errors that are not retryable go straight to the handler") {
    RecordedRequest r;
    r.request->setRetryEnabled(true);
    // 500 is not in the retryable list.
    r.request->asyncRequestFailed(platform::Error("com.orvane.HTTPStatus", 500), connection);
    Pump();
    CHECK(r.outcomes.size() == 1);
    CHECK(connection->sentCount() == 0);
  }

  SUBCASE("a retry whose connection went away still answers the handler") {
    RecordedRequest r;
    r.request->setRetryEnabled(true);
    r.request->setStartingRetryInterval(1.0);
    r.request->asyncRequestFailed(unavailable, connection);
    Pump();
    CHECK(r.outcomes.empty());
    // The request holds the connection only weakly while it waits, so once the last strong
    // reference goes the retry has nowhere to go.
    connection.reset();
    // The wait is 1.0 × 2^0 = 1.0 s, and 1.01 s passes it.
    time.advanceSeconds(1.01);
    Pump();
    // The handler gets the error that caused the retry.
    REQUIRE(r.outcomes.size() == 1);
    CHECK(r.outcomes[0].error == unavailable);
  }

  SUBCASE("an abandoned request waiting for its retry is not sent again") {
    RecordedRequest r;
    r.request->setRetryEnabled(true);
    r.request->asyncRequestFailed(unavailable, connection);
    Pump();
    r.request->abandon();
    // The starting interval is random from 1.0 to 2.0 s, so 2.01 s passes any first wait.
    time.advanceSeconds(2.01);
    Pump();
    // Abandoning drops the handler, which a retry needs, and nothing is reported either.
    CHECK(connection->sentCount() == 0);
    CHECK(r.outcomes.empty());
  }
}

TEST_CASE("Retryable errors") {
  struct Row {
    platform::Error error;
    bool retryable;
  };
  // -1009 is a URL error outside the two retryable ones, and the connection's own error 100 is not
  // retryable.
  const Row rows[] = {
      {{"com.orvane.HTTPStatus", 408}, true},
      {{"com.orvane.HTTPStatus", 502}, true},
      {{"com.orvane.HTTPStatus", 503}, true},
      {{"com.orvane.HTTPStatus", 504}, true},
      {{"com.orvane.HTTPStatus", 500}, false},
      {{"com.orvane.HTTPStatus", 404}, false},
      {{platform::kURLErrorDomain, platform::kURLErrorTimedOut}, true},
      {{platform::kURLErrorDomain, platform::kURLErrorNetworkConnectionLost}, true},
      {{platform::kURLErrorDomain, -1009}, false},
      {{"com.orvane.Maps.KRVBRAIDConnection", 100}, false},
  };
  for (const Row& row : rows) {
    // CAPTURE adds the error's description to the message of a failing check.
    CAPTURE(row.error.description());
    CHECK(KRVBRAIDProtobufferRequest::isRetryableError(row.error) == row.retryable);
  }
}
