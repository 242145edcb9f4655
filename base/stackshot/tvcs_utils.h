#pragma once

#include <cstdint>
#include <string_view>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

// Small shared answers of the interface-layer library: class errors, the device idiom and the
// visual-element types that usage logs accept.

// The visual-element type that means none.
inline constexpr int32_t KRVx_kTVCSTypeForLoggingNone = -1;

// What a view that takes part in usage logging answers: its visual-element type.
class TVCSClientVisualElement {
 public:
  virtual ~TVCSClientVisualElement() = default;
  virtual int32_t veType() const = 0;
};

// Whether a visual-element type may be stored in a logged event: neither 0 nor none.
bool KRVx_TVCSIsTypeValidForLogging(int32_t type);

// An error in the domain "com.orvane.<name>".
platform::Error KRVx_TVCSMakeClassError(std::string_view name, int64_t code,
                                        platform::Value userInfo = platform::Value::Dictionary());

// Whether the device is a pad. Read once per process, on first use.
bool KRVx_TVCSIsiPadIdiom();
