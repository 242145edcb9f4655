#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/value.h"

namespace platform {

// userInfo key of the human-readable description of an error.
inline constexpr const char kLocalizedDescriptionKey[] = "NSLocalizedDescription";
// userInfo key of a URL (as a string) that the error concerns.
inline constexpr const char kURLErrorFailingURLStringKey[] = "NSErrorFailingURLStringKey";

// An expected operational failure, passed around as std::optional<platform::Error>. Errors are
// values: copy them freely between threads.
struct Error {
  Error() = default;
  Error(std::string domain, int64_t code, Value userInfo = Value::Dictionary());
  // An error whose userInfo carries only a localised description.
  static Error withDescription(std::string domain, int64_t code, std::string description);

  std::string domain;
  int64_t code = 0;
  // Always a dictionary.
  Value userInfo = Value::Dictionary();

  // The description in userInfo, or a generic text naming the domain and code.
  std::string localizedDescription() const;
  // "Error Domain=<domain> Code=<code> \"<localised description>\"", for logs.
  std::string description() const;

  bool operator==(const Error& other) const = default;
};

}  // namespace platform
