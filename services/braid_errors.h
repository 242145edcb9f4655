#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/error.h"

// The errors the server connection hands to request handlers, in the class domain of the
// connection ("com.orvane.Maps.KRVBRAIDConnection").
inline constexpr const char kKRVBRAIDConnectionClassName[] = "KRVBRAIDConnection";

enum : int64_t {
  // The reply cannot be used: wrong content type or version, an id mismatch, a stream that ended
  // early, or an earlier request of the batch that failed to read.
  kKRVBRAIDErrorBadResponse = 100,
  // One response frame did not inflate or parse; the cause is the underlying error.
  kKRVBRAIDErrorMessageParse = 101,
};

// userInfo key of the error that caused another one, held as a dictionary of "domain", "code"
// and "userInfo".
inline constexpr const char kKRVUnderlyingErrorKey[] = "NSUnderlyingError";

platform::Error KRVBRAIDMakeError(int64_t code,
                                  const std::optional<platform::Error>& underlying = std::nullopt);
// The error stored under kKRVUnderlyingErrorKey, if any.
std::optional<platform::Error> KRVBRAIDUnderlyingError(const platform::Error& error);
