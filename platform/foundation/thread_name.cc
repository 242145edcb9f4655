#include "platform/foundation/thread_name.h"

#include <pthread.h>

#include <optional>

namespace platform {
namespace {
thread_local std::optional<std::string> t_full_name;
}  // namespace

std::string OSThreadNameFor(const std::string& name) {
  // Stop at an embedded NUL: the OS would stop there anyway, and the rest is not a name.
  std::string text = name.substr(0, name.find('\0'));
  if (text.size() <= kMaxOSThreadNameLength) return text;
  size_t cut = kMaxOSThreadNameLength;
  // Step back over UTF-8 continuation bytes so the OS never sees half a character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

bool SetCurrentThreadName(const std::string& name) {
  t_full_name = name;
  return pthread_setname_np(pthread_self(), OSThreadNameFor(name).c_str()) == 0;
}

std::string CurrentThreadName() {
  if (t_full_name) return *t_full_name;
  char buffer[kMaxOSThreadNameLength + 1] = {};
  if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return {};
  return buffer;
}

}  // namespace platform
