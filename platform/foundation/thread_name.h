#pragma once

#include <string>

namespace platform {

// The longest name, in bytes, that the operating system keeps for a thread.
inline constexpr size_t kMaxOSThreadNameLength = 15;

// Names the calling thread. The operating system refuses names longer than 15 bytes, so it is
// handed the longest prefix that fits without splitting a UTF-8 character; the full name stays
// readable through CurrentThreadName() for logs and queue labels. Answers whether the
// operating system accepted the (possibly shortened) name.
bool SetCurrentThreadName(const std::string& name);

// The full name last given to the calling thread, or the operating system's name for a thread
// never named here.
std::string CurrentThreadName();

// The name the operating system is handed for `name`.
std::string OSThreadNameFor(const std::string& name);

}  // namespace platform
