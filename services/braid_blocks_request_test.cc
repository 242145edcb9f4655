// Blocks requests and the base request: payloads as given, missing handlers, overrides, misuse.

#include "services/braid_blocks_request.h"

#include <doctest/doctest.h>

#include "platform/foundation/exception.h"
#include "proto/messages/location_descriptor.pb.h"
#include "services/braid_request_ids.h"
#include "services/braid_test_support.h"

using krvcore::utils::JavaDataInput;
using krvcore::utils::JavaDataOutput;
using krvcore::utils::PtrDataInputProvider;

TEST_CASE("Blocks requests write, read and fail through their handlers") {
  JavaDataOutput out;
  // Both requests write into the same output. The first appends 1, 2, 3 and the second, built from
  // empty data, adds nothing, so exactly three bytes remain.
  KRVBRAIDBlocksRequest::requestWithID(7, services_test::Bytes({1, 2, 3}), nullptr)
      ->asyncSerializeRequestData(out, nullptr);
  KRVBRAIDBlocksRequest::requestWithID(7, platform::Data(), nullptr)
      ->asyncSerializeRequestData(out, nullptr);
  CHECK(out.data() == services_test::Bytes({1, 2, 3}));

  const platform::Data reply = services_test::Bytes({0, 0, 0, 9});
  PtrDataInputProvider provider(reply.bytes(), reply.size());
  JavaDataInput input(&provider);
  // With no read handler, reading leaves all four reply bytes in the input for the next request to
  // read.
  auto silent = KRVBRAIDBlocksRequest::requestWithID(kKRVBRAIDRequestIDPendingUserEvents, nullptr);
  CHECK(silent->asyncReadResponse(input, nullptr));
  CHECK(input.BytesConsumed() == 0);
  int32_t value = 0;
  // This handler reads the int 0,0,0,9 that the silent request left unread. That gives 9, so it
  // answers true.
  auto reading = KRVBRAIDBlocksRequest::requestWithID(1, nullptr, [&](JavaDataInput& reader) {
    value = reader.ReadInt();
    return value == 9;
  });
  CHECK(reading->asyncReadResponse(input, nullptr));
  CHECK(value == 9);

  silent->asyncRequestFailed(platform::Error("d", 1), nullptr);  // no handler: ignored
  std::optional<platform::Error> failure;
  silent->setAsyncRequestFailedHandler([&](const platform::Error& error) { failure = error; });
  // Once a handler is set, the same error the request was told of reaches it.
  silent->asyncRequestFailed(platform::Error("d", 2), nullptr);
  CHECK(failure == platform::Error("d", 2));
}

TEST_CASE("The base request: overrides by producer and its unimplemented steps") {
  KRVBRAIDConnectionRequest request(75);
  CHECK_FALSE(request.locationDescriptorOverridesByProducer().has_value());
  auto first = KRVx_LOCULocationDescriptor::message();
  first->setProducer(static_cast<KRVx_LOCULocationProducer>(3));
  first->setLoc("first");
  auto second = KRVx_LOCULocationDescriptor::message();
  second->setProducer(static_cast<KRVx_LOCULocationProducer>(3));
  second->setLoc("second");
  // Both overrides share producer 3, so they fill one map entry and the later one, "second",
  // replaces the first.
  request.addLocationDescriptorOverride(first);
  request.addLocationDescriptorOverride(second);
  auto overrides = request.locationDescriptorOverridesByProducer();
  REQUIRE(overrides.has_value());
  CHECK(overrides->size() == 1);
  CHECK(overrides->at(3)->loc() == "second");
  CHECK(request.description().find("id 75") != std::string::npos);

  JavaDataOutput out;
  // The base request's serialize and read steps throw platform::Exception, while its failure step
  // returns without throwing.
  CHECK_THROWS_AS(request.asyncSerializeRequestData(out, nullptr), platform::Exception);
  JavaDataInput input(nullptr);
  CHECK_THROWS_AS(request.asyncReadResponse(input, nullptr), platform::Exception);
  request.asyncRequestFailed(platform::Error("d", 1), nullptr);
}
