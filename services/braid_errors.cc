/*
 * Nests an underlying error inside a connection error by flattening it into a dictionary, and
 * rebuilds that error from the dictionary.
 */
#include "services/braid_errors.h"

#include "base/platform_utils.h"

platform::Error KRVBRAIDMakeError(int64_t code, const std::optional<platform::Error>& underlying) {
  platform::Value::Dictionary info;
  // Without an underlying error, userInfo is an empty dictionary.
  if (underlying) {
    platform::Value::Dictionary cause;
    cause.emplace("domain", platform::Value(underlying->domain));
    cause.emplace("code", platform::Value(underlying->code));
    cause.emplace("userInfo", underlying->userInfo);
    info.emplace(kKRVUnderlyingErrorKey, platform::Value(std::move(cause)));
  }
  return KRVMakeClassError(kKRVBRAIDConnectionClassName, code, platform::Value(std::move(info)));
}

std::optional<platform::Error> KRVBRAIDUnderlyingError(const platform::Error& error) {
  const platform::Value* cause = error.userInfo.find(kKRVUnderlyingErrorKey);
  // A missing or non-dictionary entry means there is no underlying error; inside it, a userInfo
  // that is not a dictionary is left out.
  if (cause == nullptr || !cause->isDictionary()) return std::nullopt;
  platform::Error result((*cause)["domain"].stringValue(), (*cause)["code"].intValue());
  if (const platform::Value* info = cause->find("userInfo"); info && info->isDictionary()) {
    result.userInfo = *info;
  }
  return result;
}
