/*
 * Checks Error's default userInfo, its two description forms and value equality, and that
 * Exception's what() gives the reason while name() is reached by casting back to Exception.
 */
#include "platform/foundation/error.h"

#include <doctest/doctest.h>

#include "platform/foundation/exception.h"

namespace platform {
namespace {

TEST_CASE("Error describes itself and compares by value") {
  // No userInfo is passed, so the default dictionary is used and the description falls back to the
  // generic text.
  Error plain("com.orvane.Maps.KRVBraidConnection", 100);
  CHECK(plain.userInfo.isDictionary());
  CHECK(plain.description() ==
        "Error Domain=com.orvane.Maps.KRVBraidConnection Code=100 \"The operation couldn't be "
        "completed. (com.orvane.Maps.KRVBraidConnection error 100.)\"");

  Error described = Error::withDescription("d", 101, "message parse error");
  CHECK(described.localizedDescription() == "message parse error");
  CHECK(described.description() == "Error Domain=d Code=101 \"message parse error\"");
  // Equality compares domain, code and userInfo, so two errors built the same way are equal.
  CHECK(described == Error::withDescription("d", 101, "message parse error"));
  // Only the code differs here, which is enough to make them unequal.
  CHECK(described != Error::withDescription("d", 100, "message parse error"));

  // userInfo is a dictionary whatever the caller passes.
  CHECK(Error("d", 1, Value(5)).userInfo.isDictionary());
}

TEST_CASE("Exception carries a name and a reason") {
  try {
    throw Exception("KRVThreadException", "The API method must be called from the main thread");
  } catch (const std::exception& e) {
    CHECK(std::string(e.what()) == "The API method must be called from the main thread");
    const auto* exception = dynamic_cast<const Exception*>(&e);
    REQUIRE(exception);
    CHECK(exception->name() == "KRVThreadException");
  }
}

}  // namespace
}  // namespace platform
