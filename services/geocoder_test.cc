// The reverse geocoder over a connection that the test answers: the request it sends, the
// addresses it builds, and the errors of every kind of failure.

#include "services/geocoder.h"

#include <doctest/doctest.h>

#include "base/platform_utils.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/url_error.h"
#include "proto/messages/address.pb.h"
#include "proto/messages/geometry.pb.h"
#include "proto/messages/reversegeocode.pb.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_object.h"
#include "services/braid_reply_test_support.h"
#include "services/braid_request_ids.h"

namespace {

// Counts handler calls so each test can prove the handler ran exactly once, and keeps the last
// response and error it received.
struct GeocodeOutcome {
  int calls = 0;
  std::shared_ptr<const KRVReverseGeocodeResponse> response;
  std::optional<platform::Error> error;
};

struct GeocoderFixture {
  // Captures this, so the fixture must outlive every pending request; the CHECK proves that each
  // delivery lands on the main thread.
  KRVGeocoder::CompletionHandler Handler() {
    return [this](std::shared_ptr<const KRVReverseGeocodeResponse> response,
                  std::optional<platform::Error> error) {
      CHECK(platform::RunLoop::isMainThread());
      ++outcome.calls;
      outcome.response = std::move(response);
      outcome.error = std::move(error);
    };
  }
  // Replies to the newest request with the given status and results, then drains the main run loop
  // so the handler has run before Answer returns.
  void Answer(int32_t status,
              std::vector<std::shared_ptr<KRVx_PXHReverseGeocodeResultProto>> results) {
    auto answer = KRVx_PXHReverseGeocodeResponseProto::message();
    answer->setStatus(static_cast<KRVx_PXHReverseGeocodeResponseProto_ResponseStatusEnum>(status));
    auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
    for (auto& result : results) array->addObject(result);
    answer->setReverseGeocodeResultArray(array);
    REQUIRE(connection->answer(connection->sentCount() - 1, *answer));
    platform::RunLoop::main()->runUntilIdle();
  }

  std::shared_ptr<services_test::AnsweringConnection> connection =
      std::make_shared<services_test::AnsweringConnection>();
  // No owner is passed, so the test needs no service graph.
  KRVGeocoder geocoder{connection};
  GeocodeOutcome outcome;
};

// Builds one server result from the given address lines; structured adds a fixed structured
// address that sets no postal code.
std::shared_ptr<KRVx_PXHReverseGeocodeResultProto> Result(std::vector<std::string> lines,
                                                          bool structured) {
  auto result = KRVx_PXHReverseGeocodeResultProto::message();
  auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  for (auto& line : lines) array->addObject(PBBoxedString::make(line));
  result->setAddressLineArray(array);
  if (structured) {
    auto address = KRVx_PXHStructuredAddressProto::message();
    address->setThoroughfare("1 Harbour Road");
    address->setLocality("Portside");
    address->setCountryCode("XX");
    address->setCountryName("Examplia");
    result->setStructuredAddress(address);
  }
  return result;
}

}  // namespace

TEST_CASE("Coordinates go as millionths rounded half away from zero, with at most 7 results") {
  GeocoderFixture f;
  f.geocoder.reverseGeocodeCoordinate({12.3456789, -45.6789012}, f.Handler());
  REQUIRE(f.connection->sentCount() == 1);
  CHECK(f.connection->sent(0)->requestID() == kKRVBRAIDRequestIDReverseGeocode);
  auto message = f.connection->sentMessage<KRVx_PXHReverseGeocodeRequestProto>(0);
  REQUIRE(message);
  // No maxResults was passed, so kDefaultMaxResults applies.
  CHECK(message->maxNumResults() == 7);
  CHECK(message->point()->type() == 5);
  // 12.3456789 and -45.6789012 scale to 12345678.9 and -45678901.2, which round to these values.
  CHECK(message->point()->efficientMapPoint()->latitude() == 12'345'679);
  CHECK(message->point()->efficientMapPoint()->longitude() == -45'678'901);
  // -0.0000005 rounds away from zero to -1, while 0.0000004 rounds to 0.
  CHECK(KRVGeocoder::DegreesToE6(-0.0000005) == -1);
  CHECK(KRVGeocoder::DegreesToE6(0.0000004) == 0);
}

TEST_CASE("Addresses come from the server's results with the query's coordinate") {
  GeocoderFixture f;
  f.geocoder.reverseGeocodeCoordinate({51.5, -0.1}, f.Handler(), 3);
  // Two results arrive although 3 were allowed; the response holds exactly what the server sent.
  f.Answer(0, {Result({"1 Harbour Road", "Portside"}, true), Result({"Only line"}, false)});
  REQUIRE(f.outcome.calls == 1);
  CHECK_FALSE(f.outcome.error);
  REQUIRE(f.outcome.response);
  REQUIRE(f.outcome.response->results().size() == 2);
  auto first = f.outcome.response->firstResult();
  // The coordinate comes from the query, since Result sets none.
  CHECK(first->coordinate() == platform::LocationCoordinate2D{51.5, -0.1});
  CHECK(first->addressLine2() == "Portside");
  CHECK(first->thoroughfare() == "1 Harbour Road");
  CHECK(first->country() == "Examplia");
  // Result sets no postal code, so the optional stays empty.
  CHECK_FALSE(first->postalCode());
  // The description lists only the fields that are present, in a fixed order.
  CHECK(first->description() ==
        "KRVAddress {\ncoordinate: (51.500000, -0.100000)\nlines: 1 Harbour Road, Portside\n"
        "thoroughfare: 1 Harbour Road\nlocality: Portside\ncountry: Examplia\n}\n");
  auto second = f.outcome.response->results()[1];
  CHECK(second->addressLine1() == "Only line");
  CHECK_FALSE(second->addressLine2());
  CHECK_FALSE(second->locality());
  // A default address prints with no fields at all.
  CHECK(KRVAddress().description() == "KRVAddress {\n}\n");
}

TEST_CASE("Every failure reaches the handler as an error") {
  GeocoderFixture f;
  SUBCASE("latitude 91: error 1 without a request, asynchronously") {
    f.geocoder.reverseGeocodeCoordinate({91, 0}, f.Handler());
    // Zero calls before the run loop runs proves that the error is posted rather than delivered
    // inside the call.
    CHECK(f.outcome.calls == 0);
    platform::RunLoop::main()->runUntilIdle();
    CHECK(f.connection->sentCount() == 0);
    REQUIRE(f.outcome.error);
    CHECK(KRVIsErrorFromClass(*f.outcome.error, "KRVGeocoder"));
    CHECK(f.outcome.error->code == 1);
  }
  SUBCASE("server statuses 1 and 3 give error 2, an unknown status error 3") {
    struct Row {
      int32_t status;
      int64_t code;
    };
    // Each row pairs a server status with the expected error code; status 2 is unknown to the
    // geocoder.
    for (Row row : {Row{1, 2}, Row{3, 2}, Row{2, 3}}) {
      CAPTURE(row.status);
      GeocodeOutcome fresh;
      // Resets the outcome so that each row's single call is counted on its own; the connection
      // keeps the earlier requests, and Answer targets the newest.
      f.outcome = fresh;
      f.geocoder.reverseGeocodeCoordinate({1, 1}, f.Handler());
      f.Answer(row.status, {Result({"x"}, false)});
      REQUIRE(f.outcome.calls == 1);
      CHECK_FALSE(f.outcome.response);
      REQUIRE(f.outcome.error);
      CHECK(KRVIsErrorFromClass(*f.outcome.error, "KRVGeocoder"));
      CHECK(f.outcome.error->code == row.code);
    }
  }
  SUBCASE("a transport failure is passed on as it is") {
    f.geocoder.reverseGeocodeCoordinate({1, 1}, f.Handler());
    // Fails the newest request with a URL timeout; only the domain is checked, because the error
    // is passed through unchanged.
    f.connection->fail(f.connection->sentCount() - 1,
                       platform::Error(platform::kURLErrorDomain, platform::kURLErrorTimedOut));
    platform::RunLoop::main()->runUntilIdle();
    REQUIRE(f.outcome.error);
    CHECK(f.outcome.error->domain == platform::kURLErrorDomain);
  }
}
