#include "base/stackshot/device_token.h"

#include <doctest/doctest.h>

#include <cctype>

#include "platform/foundation/log_sink.h"

namespace {

TEST_CASE("Device tokens hash both texts and the salt without separators") {
  const platform::Data token = KRVx_TVCSComputeUserDeviceToken("ab", "cd");
  REQUIRE(token.size() == 32);
  // SHA-256 of "abcd" followed by the salt, computed independently with sha256sum.
  const std::string expected = "531fdc0d8efccc23156789dcd04d8cdb9962773c091e01f03e0ab1aa92717f76";
  CHECK(KRVx_TVCSComputeClientInstanceId("ab", "cd") == expected);
  // Only the concatenation counts, so moving the split point keeps the token.
  CHECK(KRVx_TVCSComputeUserDeviceToken("a", "bcd") == token);
  CHECK(KRVx_TVCSComputeUserDeviceToken("abcd", nullptr) == token);
  CHECK(KRVx_TVCSComputeUserDeviceToken("abce", "") != token);

  const std::string id = KRVx_TVCSComputeClientInstanceId("user", "device");
  CHECK(id.size() == 64);
  for (char c : id) CHECK((std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')));
}

}  // namespace
