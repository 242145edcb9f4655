#pragma once

#include <exception>
#include <string>

namespace platform {

// Names of the exceptions the SDK raises for misuse of its interface. Other subsystems add
// their own names (for example "KRVThreadException"); these are the general ones.
inline constexpr const char kInvalidArgumentException[] = "NSInvalidArgumentException";
inline constexpr const char kRangeException[] = "NSRangeException";
inline constexpr const char kInternalInconsistencyException[] = "NSInternalInconsistencyException";

// Raised when the interface is misused (a bad argument, an index out of range, a call from the
// wrong thread). Expected operational failures are reported as platform::Error instead.
class Exception : public std::exception {
 public:
  Exception(std::string name, std::string reason);

  const std::string& name() const noexcept { return name_; }
  const std::string& reason() const noexcept { return reason_; }

  // The reason, so that an uncaught exception prints something useful.
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  std::string name_;
  std::string reason_;
};

}  // namespace platform
