#include "base/test_probe.h"

#include <cstdlib>

#include "platform/foundation/test_environment.h"

namespace krvcore {
namespace base {
namespace detail {

bool TextBoolValue(const char* text) {
  if (text == nullptr) return false;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  if (*p == '+' || *p == '-') ++p;
  while (*p == '0') ++p;
  const char c = *p;
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace detail
}  // namespace base
}  // namespace krvcore

bool KRVx_TVCSIsTestbedEnvironment() {
  // Read once; later changes of the environment have no effect.
  static const bool answer =
      platform::IsTestProcess() &&
      krvcore::base::detail::TextBoolValue(std::getenv("TVCS_IS_TEST_ENVIRONMENT"));
  return answer;
}

// Not cached: the mark is set by the test main before anything runs and is never cleared, so
// the answer is already fixed, and caching could freeze a "no" read during static start-up.
bool KRVx_TVCSIsUnitTesting() { return platform::IsTestProcess(); }

bool KRVx_TVCSIsTesting() { return KRVx_TVCSIsTestbedEnvironment() || KRVx_TVCSIsUnitTesting(); }
