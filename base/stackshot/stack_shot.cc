/*
 * Captures raw return addresses when a KRVx_TVCSStackShot is built and turns them into text only
 * on the first backtraceSymbols call. The list is cached under the object's mutex, and description
 * joins that cached list.
 */
#include "base/stackshot/stack_shot.h"

#include <execinfo.h>

#include <cstdlib>

#include "base/string_printf.h"
#include "platform/foundation/text.h"

namespace krvcore {
namespace base {
namespace detail {

std::string SymbolLineOrAddress(const char* line, const void* address) {
  if (line == nullptr || !platform::IsValidUTF8(line)) {
    return krvcore::utils::krvutils::KRVx_StringPrintf("<< %p >>", address);
  }
  return line;
}

std::vector<std::string> SymbolizeFrames(void* const* frames, int32_t count) {
  // Zero frames, which is also what the constructor keeps when backtrace reports none, gets one
  // placeholder line and no call to backtrace_symbols.
  if (count <= 0) return {"Failed to get stack."};
  char** lines = backtrace_symbols(frames, count);
  if (lines == nullptr) return {"Failed to get symbols."};
  std::vector<std::string> symbols;
  symbols.reserve(static_cast<size_t>(count));
  // Each line is checked on its own, so one bad line falls back to its address while the rest keep
  // their text.
  for (int32_t i = 0; i < count; ++i) symbols.push_back(SymbolLineOrAddress(lines[i], frames[i]));
  // backtrace_symbols returns one block holding the array and its texts.
  free(lines);
  return symbols;
}

}  // namespace detail
}  // namespace base
}  // namespace krvcore

KRVx_TVCSStackShot::KRVx_TVCSStackShot() {
  const int count = backtrace(callstack_, kMaxFrames);
  frameCount_ = count > 0 ? count : 0;
}

std::vector<std::string> KRVx_TVCSStackShot::backtraceSymbols() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The lock makes concurrent first callers build the list once; each caller then receives its own
  // copy of it.
  if (!backtraceSymbols_) {
    backtraceSymbols_ = krvcore::base::detail::SymbolizeFrames(callstack_, frameCount_);
  }
  return *backtraceSymbols_;
}

std::string KRVx_TVCSStackShot::description() {
  const std::vector<std::string> symbols = backtraceSymbols();
  std::string text;
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (i > 0) text += '\n';
    text += symbols[i];
  }
  return text;
}
